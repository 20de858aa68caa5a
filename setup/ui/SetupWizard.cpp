/*
 * Builds the three wizard pages, fills them from the stored choices and writes the choices back on
 * Finish. The page classes only create controls; TfrmSetupWizard reads and sets those controls
 * directly through their public pointers. Its constructor registers the pages first and fills them
 * afterwards, and accept() collects the values, saves them through applySetupChoices and then
 * starts the program if that applies. A failed save leaves the wizard open with the user's entries
 * intact.
 */
#include "setup/ui/SetupWizard.h"

#include "common/AtomicFile.h"
#include "config/Options.h"
#include "setup/SetupActions.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QVBoxLayout>
#include <algorithm>

namespace pixmira {

namespace {

QString fromPath(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

TCameraPage::TCameraPage(QWidget* parent)
    : QWizardPage(parent), cbCameraModel(new QComboBox(this)), cbLanguage(new QComboBox(this))
{
    setTitle(tr("Camera"));
    setSubTitle(tr("Choose the model of the camera that is connected to the microscope."));
    cbCameraModel->setObjectName("cbCameraModel");
    // The items keep the order of CameraModelNames, so the index of the combo box is the
    // CameraType that is stored. Sorting or filtering the list would break that match.
    for (const std::string_view name : CameraModelNames)
        cbCameraModel->addItem(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    auto* layout = new QFormLayout(this);
    layout->addRow(tr("Camera model:"), cbCameraModel);
    // Each language by its own name.
    cbLanguage->setObjectName("cbLanguage");
    // The visible text is translated but the item data is what gets stored; the empty data stands
    // for following the desktop. This item must stay first, because the wizard falls back to index
    // 0 for a language it does not find.
    cbLanguage->addItem(tr("As the desktop"), QString());
    cbLanguage->addItem(QStringLiteral("English"), QStringLiteral("en"));
    cbLanguage->addItem(QStringLiteral("Čeština"), QStringLiteral("cs"));
    layout->addRow(tr("Language of the program:"), cbLanguage);
    registerField("cameraType", cbCameraModel);
}

TFoldersPage::TFoldersPage(QWidget* parent)
    : QWizardPage(parent), eSaveFolder(new QLineEdit(this)), eSaveTimerFolder(new QLineEdit(this)),
      eSaveResultFolder(new QLineEdit(this))
{
    setTitle(tr("Folders"));
    setSubTitle(tr("Choose where pictures, timed sequences and measurement results are saved."));
    eSaveFolder->setObjectName("eSaveFolder");
    eSaveTimerFolder->setObjectName("eSaveTimerFolder");
    eSaveResultFolder->setObjectName("eSaveResultFolder");
    auto* grid = new QGridLayout(this);
    btnBrowseSaveFolder = addFolderRow(grid, 0, tr("Pictures:"), eSaveFolder);
    btnBrowseSaveTimerFolder = addFolderRow(grid, 1, tr("Timed sequences:"), eSaveTimerFolder);
    btnBrowseSaveResultFolder = addFolderRow(grid, 2, tr("Measurement results:"), eSaveResultFolder);
    btnBrowseSaveFolder->setObjectName("btnBrowseSaveFolder");
    btnBrowseSaveTimerFolder->setObjectName("btnBrowseSaveTimerFolder");
    btnBrowseSaveResultFolder->setObjectName("btnBrowseSaveResultFolder");
    // The empty row below the three folders takes up the spare height, which keeps the folder rows
    // together at the top.
    grid->setRowStretch(3, 1);
    // Mandatory: Next stays disabled while a folder is empty.
    registerField("saveFolder*", eSaveFolder);
    registerField("saveTimerFolder*", eSaveTimerFolder);
    registerField("saveResultFolder*", eSaveResultFolder);
}

// Adds caption, edit and button in one grid row and returns the button, so that the caller can
// name it. The click handler captures the edit, so each button changes only its own folder.
QPushButton* TFoldersPage::addFolderRow(QGridLayout* grid, int row, const QString& label, QLineEdit* edit)
{
    auto* caption = new QLabel(label, this);
    caption->setBuddy(edit);
    auto* browse = new QPushButton(tr("Browse..."), this);
    grid->addWidget(caption, row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(browse, row, 2);
    connect(browse, &QPushButton::clicked, this, [this, edit] {
        // The start folder is the chosen one, or the nearest existing parent.
        QString start = edit->text();
        // Climbs until a folder exists: with /data/pics/2024 typed and only /data present, it
        // tries /data/pics and then opens at /data. The break ends the loop when a path is its own
        // parent, which would otherwise repeat forever.
        while (!start.isEmpty() && !QFileInfo(start).isDir()) {
            const QString parentFolder = QFileInfo(start).path();
            if (parentFolder == start)
                break;
            start = parentFolder;
        }
        const QString chosen = QFileDialog::getExistingDirectory(
            this, tr("Choose a folder"), start, QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        // A cancelled dialog returns an empty text, and the folder entered before is then kept.
        if (!chosen.isEmpty())
            edit->setText(QDir::toNativeSeparators(chosen));
    });
    return browse;
}

TFinishPage::TFinishPage(const QString& configFile, QWidget* parent)
    : QWizardPage(parent), cbStartProgram(new QCheckBox(tr("Start Pixmira now"), this))
{
    setTitle(tr("Ready"));
    setSubTitle(tr("The settings are written to %1, and folders that do not exist yet are created.").arg(configFile));
    cbStartProgram->setObjectName("cbStartProgram");
    cbStartProgram->setChecked(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cbStartProgram);
    layout->addStretch();
}

// The parameters are moved into the members, so the finish page's path is built from folder_ and
// not from the emptied folder. This relies on folder_ being declared before finish_ in the class,
// since members are initialised in declaration order.
TfrmSetupWizard::TfrmSetupWizard(std::filesystem::path folder, bool startedByProgram, QString programPath,
                                 QWidget* parent)
    : QWizard(parent), folder_(std::move(folder)), startedByProgram_(startedByProgram),
      programPath_(std::move(programPath)), camera_(new TCameraPage(this)), folders_(new TFoldersPage(this)),
      finish_(new TFinishPage(fromPath((folder_ / "config.xml").string()), this))
{
    setObjectName("frmSetupWizard");
    setWindowTitle(tr("Pixmira PRO - Setup"));
    setWizardStyle(QWizard::ModernStyle);
    // QWizard starts at the lowest page id and by default goes on to the next higher one, so the
    // order of the PageId values is the order of the pages.
    setPage(CameraPageId, camera_);
    setPage(FoldersPageId, folders_);
    setPage(FinishPageId, finish_);

    const SetupChoices current = currentSetupChoices(folder_);
    camera_->cbCameraModel->setCurrentIndex(current.CameraType);
    // findData gives -1 for a language that is not in the list, and max turns that into 0, "As the
    // desktop". A stored "cs" gives index 2.
    camera_->cbLanguage->setCurrentIndex(
        std::max(0, camera_->cbLanguage->findData(QString::fromStdString(current.Language))));
    // The folders are filled in only after the pages registered their mandatory fields. Qt counts
    // such a field as filled when it differs from its initial value, so a text set before
    // registration would leave Next disabled until the user changed it.
    folders_->eSaveFolder->setText(fromPath(current.SaveFolder));
    folders_->eSaveTimerFolder->setText(fromPath(current.SaveTimerFolder));
    folders_->eSaveResultFolder->setText(fromPath(current.SaveResultFolder));

    const bool programThere = !programPath_.isEmpty() && QFileInfo(programPath_).isExecutable();
    // With startedByProgram_ the box is hidden but may stay checked. That has no effect, because
    // accept() tests startedByProgram_ before it looks at the box.
    finish_->cbStartProgram->setVisible(programThere && !startedByProgram_);
    if (!programThere)
        finish_->cbStartProgram->setChecked(false);
}

// Runs when the user presses Finish. The base class's accept(), which closes the wizard, is called
// only after a successful save.
void TfrmSetupWizard::accept()
{
    SetupChoices choices;
    choices.CameraType = camera_->cbCameraModel->currentIndex();
    choices.Language = camera_->cbLanguage->currentData().toString().toStdString();
    choices.SaveFolder = folders_->eSaveFolder->text().trimmed().toStdString();
    choices.SaveTimerFolder = folders_->eSaveTimerFolder->text().trimmed().toStdString();
    choices.SaveResultFolder = folders_->eSaveResultFolder->text().trimmed().toStdString();
    try {
        applySetupChoices(folder_, choices);
    } catch (const std::exception& error) {
        // The wizard stays open so that the user can choose other folders.
        lastError_ = QString::fromStdString(error.what());
        // The box is created on the heap because open() returns immediately and the box outlives
        // this call; WA_DeleteOnClose frees it when the user closes it.
        auto* box = new QMessageBox(QMessageBox::Critical, windowTitle(),
                                    tr("The settings could not be saved:\n%1").arg(lastError_), QMessageBox::Ok, this);
        box->setObjectName("msgSaveError");
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    lastError_.clear();
    emit OnSaved();

    // Tested again rather than remembered from the constructor, since the program file may have
    // changed while the wizard was open.
    const bool programThere = !programPath_.isEmpty() && QFileInfo(programPath_).isExecutable();
    // A detached process keeps running after the wizard exits. Both starts come after the save, so
    // the new process finds the new config.xml.
    if (programThere && startedByProgram_)
        QProcess::startDetached(programPath_, {"--reload-config"});
    else if (programThere && finish_->cbStartProgram->isChecked())
        QProcess::startDetached(programPath_, {});
    QWizard::accept();
}

} // namespace pixmira
