/*
 * Builds the settings dialog and moves values between its controls and TOptions. Showing it runs
 * Refresh, which loads the controls from the options and the panel; OkClicked writes them back,
 * lets the live-image page store its own state and has the panel apply the camera type, while
 * CancelClicked writes no options. Saving to a profile or restoring the defaults acts without
 * waiting for OK. The buttons for these and for OK go through the panel's RunWhenIdle, so that
 * they do not meet a running camera sequence. The panel must have created its live video and
 * capture control before this dialog.
 */
#include "capture/ui/frmSetup.h"

#include "capture/ui/frmVistalControl.h"
#include "common/ChildSignals.h"
#include "common/ui/AppMessages.h"
#include "common/ui/DialogStandIn.h"
#include "common/ui/Icons.h"
#include "config/Options.h"
#include "video/LiveVideo.h"
#include "video/ui/LiveVideoSettingsPage.h"
#include "video/ui/VideoCapture.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace pixmira {

namespace {

// The models offered; VX-H is left out of the list.
constexpr int kListedModels = 7;

QLabel* boldLabel(const QString& text)
{
    auto* label = new QLabel(text);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

} // namespace

TfrmSetup::TfrmSetup(TfrmVistalControl& panel, TOptions& options, QWidget* parent)
    : QDialog(parent), panel_(panel), options_(options)
{
    setObjectName(QStringLiteral("TfrmSetup"));
    setWindowTitle(tr("Settings"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    pages = new QTabWidget;
    layout->addWidget(pages);

    // Profiles.
    tbSetup = new QWidget;
    tbSetup->setObjectName(QStringLiteral("tbSetup"));
    auto* profiles = new QVBoxLayout(tbSetup);
    profiles->addWidget(boldLabel(tr("Profile")));
    profiles->addWidget(new QLabel(tr("Save current settings to profile:")));
    SaveProfileToolBar = new QToolBar;
    SaveProfileToolBar->setObjectName(QStringLiteral("ToolBar1"));
    SaveProfileToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    SaveProfileToolBar->setIconSize(QSize(32, 32));
    const char* names[] = {"btnStandard", "btnMicro", "btnMacro", "btnUser"};
    const char* icons[] = {"profile-standard", "profile-microscope", "profile-macro", "profile-user"};
    // Only marked for translation here; the tr call in the loop looks the words up.
    const char* texts[] = {QT_TR_NOOP("Standard"), QT_TR_NOOP("Microscope"), QT_TR_NOOP("Macro"), QT_TR_NOOP("Custom")};
    QToolButton** buttons[] = {&btnStandard, &btnMicro, &btnMacro, &btnUser};
    // The tag is the index into the four parallel arrays and also the profile number given to
    // SaveToProfile: tag 1 makes btnMicro, labelled Microscope, which saves to Profiles[1].
    for (int tag = 0; tag < 4; ++tag) {
        auto* button = new QToolButton;
        button->setObjectName(QLatin1String(names[tag]));
        button->setProperty("Tag", tag);
        button->setIcon(appIcon(QLatin1String(icons[tag])));
        button->setText(tr(texts[tag]));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(32, 32));
        // The profiles and the settings they copy belong to the panel: no
        // sequence may run meanwhile.
        connect(button, &QToolButton::clicked, this, [this, tag] {
            panel_.RunWhenIdle(QStringLiteral("save profile"), [this, tag] { SaveToProfile(tag); });
        });
        SaveProfileToolBar->addWidget(button);
        *buttons[tag] = button;
    }
    profiles->addWidget(SaveProfileToolBar);
    auto* restoreRow = new QHBoxLayout;
    restoreRow->addWidget(new QLabel(tr("Default profile settings:")));
    btnRestore = new QPushButton(tr("Restore"));
    btnRestore->setObjectName(QStringLiteral("btnRestore"));
    connect(btnRestore, &QPushButton::clicked, this,
            [this] { panel_.RunWhenIdle(QStringLiteral("restore profiles"), [this] { RestoreProfiles(); }); });
    restoreRow->addWidget(btnRestore);
    restoreRow->addStretch(1);
    profiles->addLayout(restoreRow);
    pnlLiveImage = new QWidget;
    pnlLiveImage->setObjectName(QStringLiteral("pnlLiveImage"));
    auto* liveRow = new QHBoxLayout(pnlLiveImage);
    liveRow->setContentsMargins(0, 0, 0, 0);
    liveRow->addWidget(new QLabel(tr("Live image device")));
    btnSetupTV = new QPushButton(tr("Settings..."));
    btnSetupTV->setObjectName(QStringLiteral("btnSetupTV"));
    liveRow->addWidget(btnSetupTV);
    liveRow->addStretch(1);
    pnlLiveImage->hide();
    profiles->addWidget(pnlLiveImage);
    profiles->addStretch(1);
    pages->addTab(tbSetup, tr("Profiles"));

    // Camera.
    tbCamera = new QWidget;
    tbCamera->setObjectName(QStringLiteral("tbCamera"));
    auto* camera = new QVBoxLayout(tbCamera);
    camera->addWidget(new QLabel(tr("Camera type:")));
    clbCameras = new QListWidget;
    clbCameras->setObjectName(QStringLiteral("clbCameras"));
    for (int model = 0; model < kListedModels; ++model) {
        auto* item = new QListWidgetItem(QStringLiteral("Vistal ") + QLatin1String(CameraModelNames[model].data()));
        // Checkable but not selectable: the check mark is the choice, and the row number is the
        // value stored as CameraType.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        clbCameras->addItem(item);
    }
    // Connected after the list is filled, so filling it does not reach cameraItemChanged.
    connect(clbCameras, &QListWidget::itemChanged, this, &TfrmSetup::cameraItemChanged);
    camera->addWidget(clbCameras);
    cbPicOnCard = new QCheckBox(tr("Keep the image on memory card"));
    cbPicOnCard->setObjectName(QStringLiteral("cbPicOnCard"));
    camera->addWidget(cbPicOnCard);
    pages->addTab(tbCamera, tr("Camera"));

    // Folders.
    tbFolders = new QWidget;
    tbFolders->setObjectName(QStringLiteral("tbFolders"));
    auto* folders = new QGridLayout(tbFolders);
    eFolder = new QLineEdit;
    eFolder->setObjectName(QStringLiteral("eFolder"));
    btnSelectFolder = new QPushButton(QStringLiteral("..."));
    btnSelectFolder->setObjectName(QStringLiteral("btnSelectFolder"));
    eResultFolder = new QLineEdit;
    eResultFolder->setObjectName(QStringLiteral("eResultFolder"));
    // The user can change the result folder only through the button beside it; the image folder
    // above can also be typed.
    eResultFolder->setReadOnly(true);
    btnSelectResultFolder = new QPushButton(QStringLiteral("..."));
    btnSelectResultFolder->setObjectName(QStringLiteral("btnSelectResultFolder"));
    eTimerFolder = new QLineEdit;
    eTimerFolder->setObjectName(QStringLiteral("eTimerFolder"));
    eTimerFolder->setReadOnly(true);
    eTimerFolder->hide(); // kept as it is; no command of the program uses it
    folders->addWidget(new QLabel(tr("Folder for saving images")), 0, 0, 1, 2);
    folders->addWidget(eFolder, 1, 0);
    folders->addWidget(btnSelectFolder, 1, 1);
    folders->addWidget(new QLabel(tr("Folder for saving results")), 2, 0, 1, 2);
    folders->addWidget(eResultFolder, 3, 0);
    folders->addWidget(btnSelectResultFolder, 3, 1);
    folders->addWidget(eTimerFolder, 4, 0);
    lblRestartNote = new QLabel(tr("Changes will take affect at next start of the program."));
    lblRestartNote->setObjectName(QStringLiteral("Label8"));
    lblRestartNote->setWordWrap(true);
    folders->addWidget(lblRestartNote, 5, 0, 1, 2);
    folders->setRowStretch(6, 1);
    // An empty answer means that nothing was chosen and leaves the field as it was. The option
    // itself changes only on OK.
    connect(btnSelectFolder, &QPushButton::clicked, this, [this] {
        const QString folder = chooseFolder(eFolder->text());
        if (!folder.isEmpty())
            eFolder->setText(folder);
    });
    connect(btnSelectResultFolder, &QPushButton::clicked, this, [this] {
        const QString folder = chooseFolder(eResultFolder->text());
        if (!folder.isEmpty())
            eResultFolder->setText(folder);
    });
    pages->addTab(tbFolders, tr("Folders"));

    // Live image: the capture device's page, shown only with live video.
    livePage = new TLiveVideoSettingsPage(panel_.liveVideo(), *panel_.Cap);
    livePage->setObjectName(QStringLiteral("tsLiveImage"));
    livePage->SetGraphConfigDialog(panel_.graphConfigDialog());
    tsLiveImage = livePage;
    pages->addTab(tsLiveImage, TLiveVideoSettingsPage::Title());
    // The tab is found by its widget, not by a fixed number. It stays hidden until
    // ShowLiveVideoPage offers it.
    pages->setTabVisible(pages->indexOf(tsLiveImage), false);
    connect(livePage, &TLiveVideoSettingsPage::LayoutRequested, &panel_, &TfrmVistalControl::pnlVideoResize);
    connect(btnSetupTV, &QPushButton::clicked, livePage, &TLiveVideoSettingsPage::AdvancedClick);

    auto* bottom = new QHBoxLayout;
    btnWizard = new QPushButton(tr("Wizard"));
    btnWizard->setObjectName(QStringLiteral("btnWizard"));
    btnOk = new QPushButton(tr("&Ok"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(tr("&Cancel"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    bottom->addWidget(btnWizard);
    bottom->addStretch(1);
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);
    // OK changes options a running capture reads: it waits for the end.
    connect(btnOk, &QPushButton::clicked, this,
            [this] { panel_.RunWhenIdle(QStringLiteral("settings OK"), [this] { OkClicked(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSetup::CancelClicked);
    connect(btnWizard, &QPushButton::clicked, this, &TfrmSetup::StartWizard);
    resize(460, 360);
}

TfrmSetup::~TfrmSetup()
{
    disconnectChildSignals(this);
}

// The dialog is reused, so each showing returns to the first page and reloads the controls; edits
// left behind by Cancel disappear here.
void TfrmSetup::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    pages->setCurrentIndex(0);
    Refresh();
}

void TfrmSetup::Refresh()
{
    cbPicOnCard->setChecked(options_.PicOnCard);
    eFolder->setText(QString::fromStdString(options_.SaveFolder));
    eResultFolder->setText(QString::fromStdString(options_.SaveResultFolder));
    eTimerFolder->setText(QString::fromStdString(options_.SaveTimerFolder));
    const bool connected = panel_.panel().Connected;
    // Without a connection SaveToProfile would return at once, so its buttons are disabled;
    // restoring is held back as well.
    btnRestore->setEnabled(connected);
    SaveProfileToolBar->setEnabled(connected);
    // setCheckState emits itemChanged; the flag keeps cameraItemChanged out while the rows are set
    // from the option.
    checking_ = true;
    // A CameraType of 2 checks the third row; a number without a row, such as 7, checks none.
    for (int i = 0; i < clbCameras->count(); ++i)
        clbCameras->item(i)->setCheckState(i == options_.CameraType ? Qt::Checked : Qt::Unchecked);
    checking_ = false;
}

// One model at a time: a click leaves only the clicked item checked.
void TfrmSetup::cameraItemChanged(QListWidgetItem* item)
{
    // Unchecking a row is let through, so the list may end with no row checked. Checking row 2
    // while row 5 is checked unchecks row 5; the flag stops that change from being handled here
    // again.
    if (checking_ || item->checkState() != Qt::Checked)
        return;
    checking_ = true;
    for (int i = 0; i < clbCameras->count(); ++i)
        if (clbCameras->item(i) != item)
            clbCameras->item(i)->setCheckState(Qt::Unchecked);
    checking_ = false;
}

void TfrmSetup::OkClicked()
{
    // The options are written first, so that the page and the panel called below find the new
    // values.
    options_.PicOnCard = cbPicOnCard->isChecked();
    options_.SaveFolder = eFolder->text().toStdString();
    options_.SaveResultFolder = eResultFolder->text().toStdString();
    options_.SaveTimerFolder = eTimerFolder->text().toStdString();
    // If no row is checked, the loop leaves CameraType as it was, which also preserves a stored
    // type that has no row in the list.
    for (int i = clbCameras->count() - 1; i >= 0; --i)
        if (clbCameras->item(i)->checkState() == Qt::Checked) {
            options_.CameraType = i;
            break;
        }
    if (!panel_.liveVideo().NoVideo())
        livePage->Accept();     // stores the live-image state; the panel lays its video out again
    panel_.ApplyCameraType(-1); // runs at once: no sequence runs now
    close();
    panel_.raise();
    panel_.activateWindow();
}

void TfrmSetup::CancelClicked()
{
    // No option is written back. The live-image page is told separately, and only when there is
    // live video, because it keeps its own state.
    close();
    if (!panel_.liveVideo().NoVideo())
        livePage->Cancel();
}

void TfrmSetup::ShowLiveVideoPage(bool shown)
{
    pages->setTabVisible(pages->indexOf(tsLiveImage), shown);
    btnSetupTV->setEnabled(shown);
}

void TfrmSetup::SaveToProfile(int tag)
{
    TCameraPanel& panel = panel_.panel();
    // The buttons are disabled while no camera is connected, but this work may have waited behind
    // a sequence, so the connection is tested again here; the range test guards the index below.
    if (!panel.Connected || tag < 0 || tag >= kProfileCount)
        return;
    const QString name = QString::fromStdString(panel.Profiles[static_cast<std::size_t>(tag)]->Name);
    if (AskAppQuestion(this, tr("Do you want to save current settings to profile %1?").arg(name), QMessageBox::Yes) !=
        QMessageBox::Yes)
        return;
    panel.SaveSettingsToProfile(tag);
    // Publishes the panel's state, so that the panel window can show the result of the save.
    panel_.ControlsChanged();
    ShowAppMessage(tr("Settings saved succesfully."), AppMessageKind::Information, this);
}

void TfrmSetup::RestoreProfiles()
{
    if (AskAppQuestion(this, tr("You are about to restore default profile settings.\n\rDo you want to "
                                "proceed?")) != QMessageBox::Yes)
        return;
    TCameraPanel& panel = panel_.panel();
    // Only the profiles 0 to 2 get their defaults back; number 3, the Custom one, keeps what the
    // user saved.
    for (int i = 0; i < 3; ++i)
        panel.Profiles[static_cast<std::size_t>(i)]->RestoreDefaults();
    ShowAppMessage(tr("Default settings restored."), AppMessageKind::Information, this);
}

QString TfrmSetup::chooseFolder(const QString& start)
{
    if (TDialogStandIn* standIn = DialogStandIn())
        if (const auto answer = standIn->Folder(start))
            return *answer;
    return QFileDialog::getExistingDirectory(this, tr("Select folder"), start, QFileDialog::ShowDirsOnly);
}

// The set-up wizard of the program's folder, told with "PM" that the running
// program started it: it asks the program to read its options again at the end.
void TfrmSetup::StartWizard()
{
    // The wizard may use the capture device itself.
    panel_.Cap->Graph().TearDownGraph();
    // The environment variable names another program to start; unset or empty, the one beside the
    // application is used.
    QString wizard = qEnvironmentVariable("PIXMIRA_SETUP_PROGRAM");
    if (wizard.isEmpty())
        wizard = QCoreApplication::applicationDirPath() + QStringLiteral("/pixmira-setup");
    // Started detached, so the wizard goes on if this program ends. Only a failure to start is
    // reported here.
    if (!QProcess::startDetached(wizard, {QStringLiteral("PM")}))
        ShowAppMessage(tr("The set-up wizard %1 could not be started.").arg(wizard), AppMessageKind::Error, this);
}

// Raises the dialog only when the panel itself took the activation and no modal dialog is open, as
// raising it then could cover a message waiting for an answer.
void TfrmSetup::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // It stays above the panel; any other window (the advanced dialog it
    // opened, a device's own dialog) may come above it.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() &&
        !QApplication::activeModalWidget() && QApplication::activeWindow() == &panel_)
        raise();
}

void TfrmSetup::keyPressEvent(QKeyEvent* event)
{
    // Without a help handler F1 goes on to QDialog like the other keys.
    if (event->key() == Qt::Key_F1 && panel_.OnHelp) {
        panel_.OnHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace pixmira
