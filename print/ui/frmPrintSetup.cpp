/*
 * Lets the user edit the stored print settings and the printer's orientation beside a small sketch
 * of the page. Showing the dialog fills the controls from the options; after that the controls
 * hold the working values, and layoutFromControls reads them for the preview as well as for
 * storing. Options and printer are written in applySettings, which the print and OK buttons run
 * before they close the dialog; cancelling leaves both as they were. The slots for width, height
 * and proportions share the flag updating_ with loadSettings, so that a value set by code does not
 * trigger another recalculation.
 */
#include "print/ui/frmPrintSetup.h"

#include "common/ChildSignals.h"
#include "config/Options.h"
#include "print/PrintOptionsBridge.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace pixmira {

namespace {

// A millimetre edit: digits only, with up and down buttons. Left empty it
// counts as 0 (instead of failing when the settings are stored).
class MillimetreEdit : public QSpinBox {
public:
    MillimetreEdit(int maximum, QWidget* parent) : QSpinBox(parent)
    {
        setRange(0, maximum);
        setAlignment(Qt::AlignRight);
        setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    }
    // Qt calls this when editing ends, or interpretText() runs, on text that does not validate.
    // Turning an empty text into "0" makes value() become 0 instead of staying at the last valid
    // number; 0 is acceptable because the range starts there.
    void fixup(QString& input) const override
    {
        if (input.trimmed().isEmpty())
            input = QStringLiteral("0");
        else
            QSpinBox::fixup(input);
    }
};

// Sheet sizes of the sketch in widget pixels. Both leave room for the 3 pixel shadow inside the
// 156 pixel panel: the portrait sheet starts 9 pixels from the top and its shadow ends at 149.
constexpr QSize kPortraitPage(105, 137);
constexpr QSize kLandscapePage(135, 105);

} // namespace

// The page shape with the picture's place on it, redrawn when the mode or
// the orientation changes.
class PrintPreviewPanel : public QFrame {
public:
    explicit PrintPreviewPanel(QWidget* parent) : QFrame(parent)
    {
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        // setState reads width() and height(), the first time while the dialog is still being
        // built, so the size has to be settled before a layout has run.
        setFixedSize(156, 156);
    }

    // Works out both rectangles in panel coordinates and keeps them for paintEvent. It is a
    // sketch, not pictureRect() in small: margins are ignored and a fixed inset of 7 pixels is
    // used. Example: a 4000 x 3000 picture fitted to a portrait page without header lines gets w =
    // 105 - 15 = 90 and h = 67.5 rounded to 68, placed at (25 + 7, 9 + 7).
    void setState(const PrintLayoutSettings& layout, bool landscape, int pictureWidth, int pictureHeight)
    {
        const QSize page = landscape ? kLandscapePage : kPortraitPage;
        pageRect = QRect(QPoint((width() - page.width()) / 2, (height() - page.height()) / 2), page);
        headerLines = int(layout.imageName) + int(layout.dateTime);
        // Height over width, so that a width times this gives the height. Without a picture size a
        // 4:3 shape stands in, which also avoids dividing by zero.
        const double pictureRatio = pictureWidth > 0 && pictureHeight > 0 ? double(pictureHeight) / pictureWidth : 0.75;
        const int top = 7 + headerLines * 5;
        int w = 0;
        int h = 0;
        switch (layout.mode) {
        case PrintMode::FitToPage:
            w = page.width() - 15;
            h = qRound(w * pictureRatio);
            break;
        case PrintMode::OriginalSize:
            // A fixed width whatever the picture's pixel count: in this mode the sketch shows the
            // shape, not the real size on paper.
            w = 65;
            h = qRound(w * pictureRatio);
            break;
        case PrintMode::CustomSize: {
            // The custom size drawn to the scale of an A4 sheet.
            const double mmW = landscape ? 297 : 210;
            const double mmH = landscape ? 210 : 297;
            // On a portrait sheet 100 x 150 mm becomes 105 * 100 / 210 = 50 by 137 * 150 / 297 =
            // 69 pixels.
            w = qRound(page.width() * layout.printWidth / mmW);
            h = qRound(page.height() * layout.printHeight / mmH);
            break;
        }
        }
        // Whatever the size, the shape stays on the sheet.
        const int maxH = page.height() - top - 7;
        if (h > maxH && h > 0) {
            // Shrinking the height takes the width along to keep the picture's shape; a custom
            // size has its own proportions and is just cut off. Example: a 3000 x 4000 picture
            // fitted to a landscape page starts as 120 x 160, and with 91 pixels of height left it
            // becomes 68 x 91.
            if (layout.mode != PrintMode::CustomSize)
                w = qRound(w * double(maxH) / h);
            h = maxH;
        }
        w = std::clamp(w, 0, page.width() - 14);
        const int left = layout.mode == PrintMode::FitToPage ? (page.width() - w) / 2 : 7;
        pictureRect = QRect(pageRect.left() + left, pageRect.top() + top, w, std::max(h, 0));
        update();
    }

    // Set by setState, in panel coordinates; the dialog's preview accessors hand them out
    // unchanged.
    QRect pageRect;
    QRect pictureRect;
    int headerLines = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QFrame::paintEvent(event);
        QPainter p(this);
        p.fillRect(contentsRect(), palette().color(QPalette::Mid));
        // Drawn before the sheet, which covers it except for a strip at the right and bottom.
        p.fillRect(pageRect.translated(3, 3), QColor(0, 0, 0, 60)); // shadow
        p.fillRect(pageRect, Qt::white);
        p.setPen(QColor(120, 120, 120));
        // A one pixel outline reaches one pixel past the rectangle's width and height, so it is
        // shrunk to stay on the filled area.
        p.drawRect(pageRect.adjusted(0, 0, -1, -1));
        for (int i = 0; i < headerLines; ++i) {
            // The lengths go by position, not by which of the two header lines is switched on.
            const int lineWidth = i == 0 ? 40 : 52;
            p.fillRect(pageRect.center().x() - lineWidth / 2, pageRect.top() + 3 + i * 5, lineWidth, 2,
                       QColor(70, 70, 70));
        }
        // Empty when a custom width or height is 0; the sheet is then drawn without a picture.
        if (!pictureRect.isEmpty()) {
            p.fillRect(pictureRect, QColor(160, 160, 160));
            p.setPen(QColor(110, 110, 110));
            p.drawRect(pictureRect.adjusted(0, 0, -1, -1));
        }
    }
};

TfrmPrintSetup::TfrmPrintSetup(TOptions& options, QPrinter* printer, QWidget* parent)
    : QDialog(parent), options_(options), printer_(printer)
{
    setObjectName(QStringLiteral("TfrmPrintSetup"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);

    lblSelectZoom = new QLabel(this);
    cbSelectZoom = new QComboBox(this);
    // Empty items fix the indices 0, 1 and 2 so that retranslateUi can fill in their texts. Their
    // order is relied on by loadSettings, layoutFromControls and updateControls, which compare
    // plain index numbers.
    cbSelectZoom->addItems({QString(), QString(), QString()});
    cbSelectZoom->setObjectName(QStringLiteral("cbSelectZoom"));
    lblSelectZoom->setBuddy(cbSelectZoom);

    gbOrientation = new QGroupBox(this);
    rbPortrait = new QRadioButton(gbOrientation);
    rbLanscape = new QRadioButton(gbOrientation);
    rbPortrait->setObjectName(QStringLiteral("rbPortrait"));
    rbLanscape->setObjectName(QStringLiteral("rbLanscape"));
    rbPortrait->setChecked(true);
    auto* orientationLayout = new QVBoxLayout(gbOrientation);
    orientationLayout->addWidget(rbPortrait);
    orientationLayout->addWidget(rbLanscape);

    gbInformation = new QGroupBox(this);
    cbImageName = new QCheckBox(gbInformation);
    cbDateTime = new QCheckBox(gbInformation);
    cbImageName->setObjectName(QStringLiteral("cbImageName"));
    cbDateTime->setObjectName(QStringLiteral("cbDateTime"));
    auto* infoLayout = new QVBoxLayout(gbInformation);
    infoLayout->addWidget(cbImageName);
    infoLayout->addWidget(cbDateTime);

    // Collects the unit labels in a list, so that retranslateUi can reach them without a member
    // for each.
    auto mmLabel = [this](QWidget* box) {
        auto* l = new QLabel(box);
        mmLabels_ << l;
        return l;
    };

    gbMargins = new QGroupBox(this);
    gbMargins->setObjectName(QStringLiteral("gbMargins"));
    lblTop = new QLabel(gbMargins);
    lblLeft = new QLabel(gbMargins);
    lblRight = new QLabel(gbMargins);
    lblBottom = new QLabel(gbMargins);
    eTop = new MillimetreEdit(100, gbMargins);
    eLeft = new MillimetreEdit(100, gbMargins);
    eRight = new MillimetreEdit(100, gbMargins);
    eBottom = new MillimetreEdit(100, gbMargins);
    auto* marginGrid = new QGridLayout(gbMargins);
    int row = 0;
    for (auto [label, edit, name] :
         {std::tuple{lblTop, eTop, "eTop"}, std::tuple{lblLeft, eLeft, "eLeft"}, std::tuple{lblRight, eRight, "eRight"},
          std::tuple{lblBottom, eBottom, "eBottom"}}) {
        edit->setObjectName(QLatin1String(name));
        label->setBuddy(edit);
        marginGrid->addWidget(label, row, 0);
        marginGrid->addWidget(edit, row, 1);
        marginGrid->addWidget(mmLabel(gbMargins), row, 2);
        ++row;
    }
    marginGrid->setColumnStretch(1, 1);

    gbCustomSize = new QGroupBox(this);
    gbCustomSize->setObjectName(QStringLiteral("gbCustomSize"));
    lblWidth = new QLabel(gbCustomSize);
    lblHeight = new QLabel(gbCustomSize);
    eWidth = new MillimetreEdit(1000, gbCustomSize);
    eHeight = new MillimetreEdit(1000, gbCustomSize);
    eWidth->setObjectName(QStringLiteral("eWidth"));
    eHeight->setObjectName(QStringLiteral("eHeight"));
    lblWidth->setBuddy(eWidth);
    lblHeight->setBuddy(eHeight);
    cbAspectRatio = new QCheckBox(gbCustomSize);
    cbAspectRatio->setObjectName(QStringLiteral("cbAspectRatio"));
    cbAspectRatio->setChecked(true);
    auto* customGrid = new QGridLayout(gbCustomSize);
    customGrid->addWidget(lblWidth, 0, 0);
    customGrid->addWidget(eWidth, 0, 1);
    customGrid->addWidget(mmLabel(gbCustomSize), 0, 2);
    customGrid->addWidget(lblHeight, 1, 0);
    customGrid->addWidget(eHeight, 1, 1);
    customGrid->addWidget(mmLabel(gbCustomSize), 1, 2);
    customGrid->addWidget(cbAspectRatio, 2, 0, 1, 3);
    customGrid->setColumnStretch(1, 1);
    customGrid->setRowStretch(3, 1);

    pnlPreview = new PrintPreviewPanel(this);
    pnlPreview->setObjectName(QStringLiteral("pnlPreview"));

    Button1 = new QPushButton(this);
    Button3 = new QPushButton(this);
    Button2 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button3->setObjectName(QStringLiteral("Button3"));
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3->setDefault(true);

    // Layout: mode on top; orientation and information beside the preview;
    // margins beside the custom size; buttons at the bottom.
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(lblSelectZoom);
    modeRow->addWidget(cbSelectZoom, 1);
    auto* leftColumn = new QVBoxLayout;
    leftColumn->addWidget(gbOrientation);
    leftColumn->addWidget(gbInformation);
    leftColumn->addStretch(1);
    auto* topRow = new QHBoxLayout;
    topRow->addLayout(leftColumn, 1);
    topRow->addWidget(pnlPreview, 0, Qt::AlignTop);
    auto* middleRow = new QHBoxLayout;
    middleRow->addWidget(gbMargins, 1);
    middleRow->addWidget(gbCustomSize, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addStretch(1);
    buttons->addWidget(Button3);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(modeRow);
    layout->addLayout(topRow);
    layout->addLayout(middleRow);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(363);

    // The signals are connected after the controls have their initial states, so building the
    // dialog does not run the slots. Margin edits need no connection, because the preview does not
    // show margins.
    connect(cbSelectZoom, &QComboBox::currentIndexChanged, this, &TfrmPrintSetup::updateControls);
    // Both radio buttons share one parent and exclude each other, so a change of orientation
    // toggles this one in either direction.
    connect(rbLanscape, &QRadioButton::toggled, this, &TfrmPrintSetup::updateControls);
    for (QCheckBox* c : {cbImageName, cbDateTime})
        connect(c, &QCheckBox::toggled, this, &TfrmPrintSetup::updateControls);
    connect(eWidth, &QSpinBox::valueChanged, this, &TfrmPrintSetup::widthChanged);
    connect(eHeight, &QSpinBox::valueChanged, this, &TfrmPrintSetup::heightChanged);
    connect(cbAspectRatio, &QCheckBox::toggled, this, &TfrmPrintSetup::aspectToggled);
    // Hides the dialog without accept(), so accepted() and finished() are not emitted and OnApply
    // is the signal for this path. The settings are stored first, so that its receivers find the
    // new values.
    connect(Button1, &QPushButton::clicked, this, [this] {
        applySettings();
        hide();
        setResult(QDialog::Accepted);
        emit OnApply();
    });
    connect(Button3, &QPushButton::clicked, this, [this] {
        applySettings();
        accept();
    });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    retranslateUi();
    updateControls();
}

TfrmPrintSetup::~TfrmPrintSetup()
{
    // The child widgets are deleted later by the base class, when this class's members are already
    // gone; their signals must not reach its slots by then.
    disconnectChildSignals(this);
}

// Sets texts and no values, so it can run again at a language change: setItemText keeps the
// selected mode.
void TfrmPrintSetup::retranslateUi()
{
    setWindowTitle(tr("Print setup"));
    lblSelectZoom->setText(tr("Image print mode"));
    cbSelectZoom->setItemText(0, tr("Fit to page"));
    cbSelectZoom->setItemText(1, tr("Original size"));
    cbSelectZoom->setItemText(2, tr("Custom size"));
    gbOrientation->setTitle(tr("Page orientation"));
    rbPortrait->setText(tr("Portrait"));
    rbLanscape->setText(tr("Landscape"));
    gbMargins->setTitle(tr("Margins"));
    lblTop->setText(tr("Top:"));
    lblLeft->setText(tr("Left:"));
    lblRight->setText(tr("Right:"));
    lblBottom->setText(tr("Bottom:"));
    gbInformation->setTitle(tr("Information"));
    cbImageName->setText(tr("Image name"));
    cbDateTime->setText(tr("Date and time"));
    gbCustomSize->setTitle(tr("Custom size"));
    lblWidth->setText(tr("Width"));
    lblHeight->setText(tr("Height"));
    cbAspectRatio->setText(tr("Constrain proportions"));
    for (QLabel* l : mmLabels_)
        l->setText(tr("mm"));
    Button1->setText(tr("Print..."));
    Button3->setText(tr("Ok"));
    Button2->setText(tr("Cancel"));
}

void TfrmPrintSetup::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

void TfrmPrintSetup::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        // Returning without the base class keeps the event accepted, so F1 does not travel on to
        // the parent widget.
        emit helpRequested();
        return;
    }
    QDialog::keyPressEvent(event);
}

// A custom size already entered is not recomputed here; the new proportion applies from the next
// edit of width or height, or when the proportions box is ticked.
void TfrmPrintSetup::setPictureSize(int width, int height)
{
    pictureWidth_ = width;
    pictureHeight_ = height;
    updateControls();
}

void TfrmPrintSetup::showEvent(QShowEvent* event)
{
    if (firstShow_) {
        cbSelectZoom->setCurrentIndex(0);
        firstShow_ = false;
    }
    // Reloading on show drops edits left in the controls by a cancelled round.
    loadSettings();
    QDialog::showEvent(event);
}

void TfrmPrintSetup::loadSettings()
{
    const PrintLayoutSettings s = printLayoutFrom(options_);
    // The stored custom size is shown as stored, not recomputed from the
    // proportion while the fields are filled.
    updating_ = true;
    cbImageName->setChecked(s.imageName);
    cbDateTime->setChecked(s.dateTime);
    cbSelectZoom->setCurrentIndex(s.mode == PrintMode::FitToPage ? 0 : s.mode == PrintMode::OriginalSize ? 1 : 2);
    // The spin boxes limit what they are given: a stored margin of 150 shows as 100, and 100 is
    // what the next applySettings stores.
    eLeft->setValue(s.marginLeft);
    eTop->setValue(s.marginTop);
    eRight->setValue(s.marginRight);
    eBottom->setValue(s.marginBottom);
    eWidth->setValue(s.printWidth);
    eHeight->setValue(s.printHeight);
    cbAspectRatio->setChecked(s.aspect);
    updating_ = false;
    // Slots that ran during the filling saw half-loaded values; this call draws the preview from
    // the full set.
    updateControls();
}

PrintLayoutSettings TfrmPrintSetup::layoutFromControls() const
{
    PrintLayoutSettings s;
    switch (cbSelectZoom->currentIndex()) {
    case 0:
        s.mode = PrintMode::FitToPage;
        break;
    case 2:
        s.mode = PrintMode::CustomSize;
        break;
    // Covers index 1 as well as -1, which a combo box reports when nothing is selected.
    default:
        s.mode = PrintMode::OriginalSize;
        break;
    }
    s.imageName = cbImageName->isChecked();
    s.dateTime = cbDateTime->isChecked();
    s.marginLeft = eLeft->value();
    s.marginTop = eTop->value();
    s.marginRight = eRight->value();
    s.marginBottom = eBottom->value();
    s.printWidth = eWidth->value();
    s.printHeight = eHeight->value();
    s.aspect = cbAspectRatio->isChecked();
    return s;
}

QPageLayout::Orientation TfrmPrintSetup::orientation() const
{
    return rbLanscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait;
}

// The edits are interpreted before the values are read, since this can still change them: an
// emptied width becomes 0, and with constrained proportions and a known picture size widthChanged
// then sets the height to 0 too.
void TfrmPrintSetup::applySettings()
{
    // Text still being typed counts as entered.
    for (QSpinBox* e : {eTop, eLeft, eRight, eBottom, eWidth, eHeight})
        e->interpretText();
    storePrintLayout(options_, layoutFromControls());
    // Without a printer the settings are still stored; the orientation, which is not among them,
    // then goes nowhere.
    if (printer_)
        printer_->setPageOrientation(orientation());
}

// Common last step of the slots. It can run twice for one edit, as setting the partner field runs
// that field's slot too; it just derives the state again from the controls.
void TfrmPrintSetup::updateControls()
{
    const bool custom = cbSelectZoom->currentIndex() == 2;
    gbCustomSize->setEnabled(custom);
    pnlPreview->setState(layoutFromControls(), rbLanscape->isChecked(), pictureWidth_, pictureHeight_);
}

// Makes the height follow the width. Setting the height runs heightChanged at once, and updating_
// stops it from calculating back from a rounded number: for a 4000 x 3000 picture a width of 102
// gives a height of 76.5, rounded to 76, which would turn the typed 102 into 101.
void TfrmPrintSetup::widthChanged(int width)
{
    if (!updating_ && cbAspectRatio->isChecked() && pictureWidth_ > 0) {
        updating_ = true;
        // The edit's maximum applies to the result: a 1000 x 4000 picture at width 400 asks for
        // 1600 and gets 1000, while the width stays 400.
        eHeight->setValue(proportionalSize(width, pictureHeight_, pictureWidth_));
        updating_ = false;
    }
    updateControls();
}

void TfrmPrintSetup::heightChanged(int height)
{
    // Here the picture's height is the divisor, so it is the one that must be positive.
    if (!updating_ && cbAspectRatio->isChecked() && pictureHeight_ > 0) {
        updating_ = true;
        eWidth->setValue(proportionalSize(height, pictureWidth_, pictureHeight_));
        updating_ = false;
    }
    updateControls();
}

// Ticking the box keeps the width and adapts the height: 100 x 100 mm becomes 100 x 75 for a 4000
// x 3000 picture. Unticking changes neither, and during loadSettings the flag keeps the stored
// pair.
void TfrmPrintSetup::aspectToggled(bool checked)
{
    if (checked && !updating_ && pictureWidth_ > 0) {
        updating_ = true;
        eHeight->setValue(proportionalSize(eWidth->value(), pictureHeight_, pictureWidth_));
        updating_ = false;
    }
    updateControls();
}

// Relative to the preview panel, not to the dialog, and as of the last setState.
QRect TfrmPrintSetup::previewPageRect() const
{
    return pnlPreview->pageRect;
}
QRect TfrmPrintSetup::previewPictureRect() const
{
    return pnlPreview->pictureRect;
}

} // namespace pixmira
