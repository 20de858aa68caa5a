/*
 * Lists the configuration dialogs that the capture control's graph offers and opens the one
 * chosen. Each showing refills the list; the selection switches the "Show dialog" button, and the
 * button or a double click passes the kind stored in the row to the control's ShowDialog. OK,
 * Cancel and Esc all end in finish(), which starts the preview and closes the window, and
 * closeEvent then reports Closed once per showing. capture_ may be null: the list is then empty
 * and the preview is left alone.
 */
#include "video/ui/frmGraphConfig.h"

#include "common/ChildSignals.h"
#include "video/ui/VideoCapture.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace pixmira {

TfrmGraphConfig::TfrmGraphConfig(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmGraphConfig"));
    setModal(false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    Label3 = new QLabel(this);
    QFont bold = Label3->font();
    bold.setBold(true);
    Label3->setFont(bold);
    lbDialogs = new QListWidget(this);
    lbDialogs->setObjectName(QStringLiteral("lbDialogs"));
    lbDialogs->setMinimumHeight(120);
    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // Being the default button, OK also answers Enter in the dialog.
    btnOk->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnSetup = new QPushButton(this);
    btnSetup->setObjectName(QStringLiteral("btnSetup"));
    Label1 = new QLabel(this);
    Label1->setFont(bold);
    Label2 = new QLabel(QStringLiteral("\u2022"), this);
    Label4 = new QLabel(this);
    Label6 = new QLabel(QStringLiteral("\u2022"), this);
    Label5 = new QLabel(this);
    for (QLabel* label : {Label4, Label5})
        label->setWordWrap(true);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addSpacing(12);
    buttons->addWidget(btnSetup);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(lbDialogs, 1);
    top->addLayout(buttons);
    auto* notes = new QGridLayout;
    notes->addWidget(Label2, 0, 0, Qt::AlignTop);
    notes->addWidget(Label4, 0, 1);
    notes->addWidget(Label6, 1, 0, Qt::AlignTop);
    notes->addWidget(Label5, 1, 1);
    notes->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label3);
    layout->addLayout(top);
    layout->addSpacing(6);
    layout->addWidget(Label1);
    layout->addLayout(notes);

    // The slot takes no argument and reads the current item itself, so the double click and the
    // button share one path.
    connect(lbDialogs, &QListWidget::itemDoubleClicked, this, &TfrmGraphConfig::btnSetupClick);
    connect(btnSetup, &QPushButton::clicked, this, &TfrmGraphConfig::btnSetupClick);
    connect(lbDialogs, &QListWidget::itemSelectionChanged, this, &TfrmGraphConfig::updateShowButton);
    // OK and Cancel do the same: this window holds no changes of its own that could be stored or
    // dropped.
    connect(btnOk, &QPushButton::clicked, this, &TfrmGraphConfig::finish);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmGraphConfig::finish);
    // The labels and buttons above were made without their texts; these are set in one place,
    // which a language change runs again.
    retranslateUi();
    resize(430, 320);
}

TfrmGraphConfig::~TfrmGraphConfig()
{
    // The child widgets are deleted later, by the base class destructor, when this class's part is
    // already gone; their signals must not reach its slots then.
    disconnectChildSignals(this);
}

namespace {

// GraphDialogNames, for translation.
const char* const kDialogTitles[kGraphDialogCount] = {
    QT_TRANSLATE_NOOP("pixmira::TfrmGraphConfig", "Video Format"),
    QT_TRANSLATE_NOOP("pixmira::TfrmGraphConfig", "Video Source"),
    QT_TRANSLATE_NOOP("pixmira::TfrmGraphConfig", "Video Display"),
    QT_TRANSLATE_NOOP("pixmira::TfrmGraphConfig", "Video Capture Filter"),
    QT_TRANSLATE_NOOP("pixmira::TfrmGraphConfig", "Video Crossbar"),
    QT_TRANSLATE_NOOP("pixmira::TfrmGraphConfig", "TV Tuner"),
    QT_TRANSLATE_NOOP("pixmira::TfrmGraphConfig", "Audio Capture Filter"),
    QT_TRANSLATE_NOOP("pixmira::TfrmGraphConfig", "Audio Crossbar"),
    QT_TRANSLATE_NOOP("pixmira::TfrmGraphConfig", "TV Audio"),
    QT_TRANSLATE_NOOP("pixmira::TfrmGraphConfig", "Video Capture Pin"),
    QT_TRANSLATE_NOOP("pixmira::TfrmGraphConfig", "Video Preview Pin"),
    QT_TRANSLATE_NOOP("pixmira::TfrmGraphConfig", "Audio Capture Pin"),
    QT_TRANSLATE_NOOP("pixmira::TfrmGraphConfig", "Video Compressor"),
    QT_TRANSLATE_NOOP("pixmira::TfrmGraphConfig", "Audio Compressor"),
};

} // namespace

QString TfrmGraphConfig::DialogTitle(TGraphDialog kind)
{
    // The enum value doubles as the index into the title table, so a new kind needs its title at
    // the same position. A value outside the table gives an empty string.
    const int index = static_cast<int>(kind);
    if (index < 0 || index >= kGraphDialogCount)
        return QString();
    // The table above follows the graph's own names.
    Q_ASSERT(qstrcmp(kDialogTitles[index], GraphDialogNames[index]) == 0);
    return tr(kDialogTitles[index]);
}

void TfrmGraphConfig::retranslateUi()
{
    setWindowTitle(tr("Advanced settings"));
    Label3->setText(tr("Settings"));
    btnOk->setText(tr("OK"));
    btnCancel->setText(tr("Cancel"));
    btnSetup->setText(tr("Show dialog"));
    Label1->setText(tr("Recommended settings for KESTREL VISTAL cameras:"));
    // The line break and indent belong to the source text that translations are looked up by, so
    // they are replaced only after tr(). A translation without that exact sequence passes
    // unchanged.
    Label4->setText(tr("In Video Capture Filter dialog select video format \r\n      (for VISTAL cameras select PAL-B)")
                        .replace(QLatin1String("\r\n      "), QLatin1String("\n")));
    Label5->setText(tr("In Video Crossbar dialog select video source \r\n      (Composite In)")
                        .replace(QLatin1String("\r\n      "), QLatin1String("\n")));
}

void TfrmGraphConfig::fillList()
{
    // The list owns its items, so clearing it deletes them too.
    lbDialogs->clear();
    if (capture_ == nullptr)
        return;
    const auto offered = capture_->Graph().AvailableDialogs();
    // Going through the kinds in order keeps the rows in the order of the title table.
    for (int kind = 0; kind < kGraphDialogCount; ++kind) {
        if (offered.count(static_cast<TGraphDialog>(kind)) == 0)
            continue;
        auto* item = new QListWidgetItem(DialogTitle(static_cast<TGraphDialog>(kind)), lbDialogs);
        // Kinds that are not offered get no row, so the row number can't serve as the kind. With
        // only kinds 0 and 3 offered, row 1 carries 3.
        item->setData(Qt::UserRole, kind);
    }
}

void TfrmGraphConfig::showEvent(QShowEvent* event)
{
    // Arms closeEvent again, so that this showing too ends with one Closed signal.
    closing_ = false;
    fillList();
    // The refill has dropped the former choice, so the button is brought into line with the new
    // list.
    updateShowButton();
    QDialog::showEvent(event);
    // Centred on the screen, as designed.
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

// "Show dialog" does nothing without a chosen dialog: it says so by being
// off until one is chosen.
void TfrmGraphConfig::updateShowButton()
{
    // A list can keep a current item that is no longer selected, so both are checked.
    const QListWidgetItem* item = lbDialogs->currentItem();
    btnSetup->setEnabled(item != nullptr && item->isSelected());
}

void TfrmGraphConfig::btnSetupClick()
{
    // Repeats the button's condition, because a double click arrives without going through the
    // button.
    QListWidgetItem* item = lbDialogs->currentItem();
    if (capture_ == nullptr || lbDialogs->count() == 0 || item == nullptr || !item->isSelected())
        return;
    // ShowDialog runs the device's dialog modally and returns after it has closed; only then does
    // this window come forward again. It does so too when no dialog could be opened.
    capture_->ShowDialog(static_cast<TGraphDialog>(item->data(Qt::UserRole).toInt()));
    raise();
    activateWindow();
}

void TfrmGraphConfig::finish()
{
    // The preview is started before the window closes, so listeners of Closed run after that call.
    if (capture_ != nullptr)
        capture_->Graph().StartPreview();
    close();
}

void TfrmGraphConfig::closeEvent(QCloseEvent* event)
{
    QDialog::closeEvent(event);
    // The base class may refuse the close, so its verdict is read first. closing_ is set before
    // the signal goes out, so a listener that closes the window again causes no second Closed.
    if (event->isAccepted() && !closing_) {
        closing_ = true;
        emit Closed();
    }
}

// activeWindow() is null while another program has the focus, so the window is raised only when
// the focus went to another window of this application. Raising changes the stacking order and is
// not meant to take the focus back.
void TfrmGraphConfig::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    // It stays above the windows that opened it, but never above a dialog
    // that it opened itself.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() &&
        QApplication::activeModalWidget() == nullptr && QApplication::activeWindow() != nullptr)
        raise();
    QDialog::changeEvent(event);
}

void TfrmGraphConfig::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        emit HelpRequested();
        return;
    }
    // Handled here because QDialog's own Esc would reject the dialog without passing through
    // finish(), and the preview would not be started.
    if (event->key() == Qt::Key_Escape) {
        finish();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace pixmira
