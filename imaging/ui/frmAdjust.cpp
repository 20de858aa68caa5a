/*
 * Builds the adjust dialog and keeps its right-hand preview in step with five pairs of slider and
 * up-down. The up-downs hold the values that are read back: a slider change is first copied to its
 * up-down, then updatePreview recomputes adjusted_ from original_, which only setSample replaces.
 * Without a sample, updatePreview does nothing. OK merely announces itself through a signal, and
 * the receiver fetches the numbers with values(). CutAdjustSample stands apart from the dialog and
 * shares only its sample size.
 */
#include "imaging/ui/frmAdjust.h"

#include "common/ChildSignals.h"
#include "imaging/core/QImageView.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

namespace pixmira {

// An up-down with its read-only edit: the value changes by the arrows, the
// keyboard or the slider, never by typing.
class UpDown : public QSpinBox {
public:
    explicit UpDown(QWidget* parent) : QSpinBox(parent)
    {
        // Only the inner edit is made read-only; setReadOnly() on the spin box itself would also
        // switch off stepping by arrows and keys.
        lineEdit()->setReadOnly(true);
        // Must equal the slider range in makeRow, or one control would clamp a value the other
        // accepts and the pair would drift apart.
        setRange(-255, 255);
        setAlignment(Qt::AlignRight);
        setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("-0000")) + 34);
    }
    // lineEdit() is protected in Qt's spin box; this opens it to makeRow, which names the edit.
    QLineEdit* editor() const { return lineEdit(); }
};

// A sunken 180 x 140 panel showing a sample picture at one screen pixel per
// picture pixel, centred.
class SampleView : public QFrame {
public:
    explicit SampleView(QWidget* parent) : QFrame(parent)
    {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(1);
        // Read after the frame style and line width are set, because both determine frameWidth().
        // With a 1-pixel frame the widget becomes 182 x 142, which leaves exactly 180 x 140
        // inside.
        const int frame = 2 * frameWidth();
        setFixedSize(TfrmAdjust::kSampleWidth + frame, TfrmAdjust::kSampleHeight + frame);
    }
    // Keeps the pointer without owning the picture, so the picture must outlive its use here.
    // Whoever later changes its pixels has to call update(), as nothing here notices.
    void setBitmap(const Bitmap24* bitmap)
    {
        bitmap_ = bitmap;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QFrame::paintEvent(event);
        QPainter p(this);
        const QRect area = contentsRect();
        p.fillRect(area, palette().color(QPalette::Dark));
        // With no picture or an empty one, the panel stays a plain dark area.
        if (!bitmap_ || bitmap_->empty())
            return;
        const QImage image = wrapAsQImage(bitmap_->view());
        // A sample 100 wide in the 180 wide area starts 40 pixels in. One 200 wide starts at -10
        // and loses 10 pixels on each side to the clip below, which also keeps it off the frame.
        const QPoint topLeft(area.left() + (area.width() - image.width()) / 2,
                             area.top() + (area.height() - image.height()) / 2);
        p.setClipRect(area);
        p.drawImage(topLeft, image);
    }

private:
    const Bitmap24* bitmap_ = nullptr;
};

TfrmAdjust::TfrmAdjust(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmAdjust"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet1, QString());
    PageControl1->addTab(TabSheet2, QString());

    auto* grid1 = new QGridLayout(TabSheet1);
    auto* grid2 = new QGridLayout(TabSheet2);
    brightness_ = makeRow(TabSheet1, "Brightness", QColor());
    contrast_ = makeRow(TabSheet1, "Contrast", QColor());
    // These names only form object names (lblHue, tbHue, udHue, eHue for the red row). The caption
    // the user sees is set in retranslateUi.
    red_ = makeRow(TabSheet2, "Hue", QColor(220, 30, 30));
    green_ = makeRow(TabSheet2, "Saturation", QColor(30, 170, 50));
    blue_ = makeRow(TabSheet2, "Luminance", QColor(40, 70, 230));
    int row = 0;
    for (const Row* r : {&brightness_, &contrast_}) {
        grid1->addWidget(r->caption, row, 0);
        grid1->addWidget(r->slider, row, 1);
        grid1->addWidget(r->upDown, row, 2);
        ++row;
    }
    // row is now one past the last used row; giving that empty row the stretch keeps the controls
    // at the top when the other page is taller.
    grid1->setRowStretch(row, 1);
    row = 0;
    for (const Row* r : {&red_, &green_, &blue_}) {
        grid2->addWidget(r->caption, row, 0);
        grid2->addWidget(r->slider, row, 1);
        grid2->addWidget(r->upDown, row, 2);
        ++row;
    }
    grid2->setRowStretch(row, 1);
    for (QGridLayout* g : {grid1, grid2}) {
        g->setColumnStretch(1, 1);
        g->setVerticalSpacing(14);
        g->setContentsMargins(12, 14, 12, 10);
    }

    imOrig = new SampleView(this);
    imOrig->setObjectName(QStringLiteral("imOrig"));
    imDest = new SampleView(this);
    imDest->setObjectName(QStringLiteral("imDest"));
    imOrig->setBitmap(&original_);
    imDest->setBitmap(&adjusted_);
    auto* previews = new QHBoxLayout;
    previews->addWidget(imOrig);
    previews->addStretch(1);
    previews->addWidget(imDest);

    auto* buttons = new QDialogButtonBox(this);
    btnOk = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    btnCancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &TfrmAdjust::okClicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addSpacing(4);
    layout->addLayout(previews);
    layout->addSpacing(6);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(394);

    // Has to come after all rows, tabs and buttons exist, since it dereferences each of them;
    // until here they carry no text.
    retranslateUi();
}

TfrmAdjust::~TfrmAdjust()
{
    // Done in the body, while the members still exist: the base class deletes the child widgets
    // only after original_, adjusted_ and the rows are gone.
    disconnectChildSignals(this);
}

// Creates one caption, slider and up-down, names and links them. The Row returned holds plain
// pointers; the widgets belong to their Qt parents, and the caller still has to place them in a
// grid.
TfrmAdjust::Row TfrmAdjust::makeRow(QWidget* page, const char* name, const QColor& mark)
{
    Row row;
    // The caption: the name, after a small colour mark on the channel rows.
    row.caption = new QWidget(page);
    auto* h = new QHBoxLayout(row.caption);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    // A default-constructed QColor is invalid, which is how the brightness and contrast rows ask
    // for no mark.
    if (mark.isValid()) {
        QPixmap swatch(12, 12);
        swatch.fill(mark);
        QPainter p(&swatch);
        p.setPen(QColor(60, 60, 60));
        // A one-pixel outline reaches one pixel beyond the given size, so 11 covers pixels 0 to 11
        // of the 12-pixel swatch.
        p.drawRect(0, 0, 11, 11);
        // Painting must end before the pixmap is handed to the label, as the painter would
        // otherwise still be active on it.
        p.end();
        auto* markLabel = new QLabel(row.caption);
        markLabel->setPixmap(swatch);
        h->addWidget(markLabel);
    }
    row.label = new QLabel(row.caption);
    h->addWidget(row.label);
    h->addStretch(1);
    row.caption->setMinimumWidth(90);
    row.slider = new QSlider(Qt::Horizontal, page);
    row.slider->setRange(-255, 255);
    row.slider->setTickInterval(15);
    row.slider->setTickPosition(QSlider::TicksBelow);
    row.slider->setPageStep(15);
    row.slider->setMinimumWidth(180);
    row.upDown = new UpDown(page);

    const QString n = QLatin1String(name);
    row.label->setObjectName(QStringLiteral("lbl") + n);
    row.slider->setObjectName(QStringLiteral("tb") + n);
    row.upDown->setObjectName(QStringLiteral("ud") + n);
    row.upDown->editor()->setObjectName(QStringLiteral("e") + n);

    // Slider moved: the up-down follows, then the preview. Up-down changed:
    // the slider follows (which recomputes the preview).
    QSlider* slider = row.slider;
    UpDown* upDown = row.upDown;
    // The two connections form a loop that stops because setValue() emits nothing for an unchanged
    // value. Dragging to 40 sets the up-down to 40, its signal sets the slider to the 40 it
    // already has, and the preview is computed once. The up-down must be set before updatePreview,
    // which reads the up-downs. The pointer is captured rather than row, a local that is gone when
    // the signal fires.
    connect(slider, &QSlider::valueChanged, this, [this, upDown](int value) {
        upDown->setValue(value);
        updatePreview();
    });
    connect(upDown, &QSpinBox::valueChanged, slider, &QSlider::setValue);
    return row;
}

void TfrmAdjust::retranslateUi()
{
    setWindowTitle(tr("Adjust"));
    PageControl1->setTabText(0, tr("Brightness/Contrast"));
    PageControl1->setTabText(1, tr("Red/Green/Blue"));
    brightness_.label->setText(tr("Brightness"));
    contrast_.label->setText(tr("Contrast"));
    red_.label->setText(tr("Red"));
    green_.label->setText(tr("Green"));
    blue_.label->setText(tr("Blue"));
    btnOk->setText(tr("&Ok"));
    btnCancel->setText(tr("&Cancel"));
}

void TfrmAdjust::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

void TfrmAdjust::keyPressEvent(QKeyEvent* event)
{
    // F1 stops here; other keys go on to QDialog, which among other things closes the dialog on
    // Escape.
    if (event->key() == Qt::Key_F1) {
        emit helpRequested();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmAdjust::setSample(const Bitmap24& sample)
{
    original_ = sample;
    // Gives adjusted_ the new size at once; for an empty sample this copy is also what clears it,
    // because updatePreview then returns early.
    adjusted_ = sample;
    imOrig->update();
    updatePreview();
}

void TfrmAdjust::selectPage(int page)
{
    // Out-of-range pages go to the nearest one: -1 gives 0, 5 gives 1.
    PageControl1->setCurrentIndex(std::clamp(page, 0, 1));
}

int TfrmAdjust::currentPage() const
{
    return PageControl1->currentIndex();
}

AdjustValues TfrmAdjust::values() const
{
    AdjustValues v;
    v.brightness = brightness_.upDown->value();
    v.contrast = contrast_.upDown->value();
    v.red = red_.upDown->value();
    v.green = green_.upDown->value();
    v.blue = blue_.upDown->value();
    return v;
}

void TfrmAdjust::setValues(const AdjustValues& v)
{
    // Each value that differs from the current one already recomputes the preview through its
    // slider, with the later rows still at their old values.
    brightness_.upDown->setValue(v.brightness);
    contrast_.upDown->setValue(v.contrast);
    red_.upDown->setValue(v.red);
    green_.upDown->setValue(v.green);
    blue_.upDown->setValue(v.blue);
    // Needed when no value changed and so no signal fired; it also guarantees a last pass with all
    // five values in place.
    updatePreview();
}

void TfrmAdjust::showEvent(QShowEvent* event)
{
    // Every use starts from the unaltered sample.
    setValues({});
    QDialog::showEvent(event);
}

void TfrmAdjust::updatePreview()
{
    if (original_.empty())
        return;
    // After setSample the sizes agree, so slider moves reuse the existing buffer.
    if (adjusted_.width() != original_.width() || adjusted_.height() != original_.height())
        adjusted_.resize(original_.width(), original_.height());
    const AdjustValues v = values();
    // The same two steps as on the whole picture; a 180 x 140 sample takes
    // well under a millisecond, so the preview follows the slider directly.
    ShiftColours(adjusted_.view(), original_.view(), v.blue, v.green, v.red, v.brightness);
    // Works in place on the shifted colours. Since the step before always starts from original_,
    // adjustments do not pile up: moving a slider to 50 and back to 0 leaves no trace of the 50.
    ApplyContrast(adjusted_.view(), adjusted_.view(), v.contrast);
    imDest->update();
    emit previewChanged();
}

void TfrmAdjust::okClicked()
{
    // Directly connected receivers have finished when accept() hides the dialog. The values
    // outlast the hiding and are cleared by the next show.
    emit OnApply();
    accept();
}

Bitmap24 CutAdjustSample(ConstPixelView picture)
{
    if (picture.empty())
        return {};
    // For a picture 100 x 1000, left is 50 - 90 = -40 and top is 500 - 70 = 430. Clamping gives
    // columns 0 to 99 and rows 430 to 569, a sample of 100 x 140.
    const int left = picture.width / 2 - TfrmAdjust::kSampleWidth / 2;
    const int top = picture.height / 2 - TfrmAdjust::kSampleHeight / 2;
    const int x0 = std::max(left, 0);
    const int y0 = std::max(top, 0);
    // The right edge is counted from the unclamped left; counting from x0 would shift the
    // rectangle instead of cutting it.
    const int x1 = std::min(left + TfrmAdjust::kSampleWidth, picture.width);
    const int y1 = std::min(top + TfrmAdjust::kSampleHeight, picture.height);
    Bitmap24 sample(x1 - x0, y1 - y0);
    // Copied row by row, because the rows of the cut-out are not adjacent in the wider picture;
    // picture row y0 becomes sample row 0.
    for (int y = y0; y < y1; ++y)
        std::memcpy(sample.row(y - y0), picture.pixel(x0, y), static_cast<std::size_t>(x1 - x0) * kBytesPerPixel);
    return sample;
}

} // namespace pixmira
