// The set-up wizard's pages under the offscreen platform.
#include "setup/ui/SetupWizard.h"

#include "common/AtomicFile.h"
#include "common/ui/Language.h"
#include "config/Options.h"
#include "config/XMLConfigFile.h"
#include "tests/config/TempFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

using pixmira::TfrmSetupWizard;
using pixmira::TOptions;

// Walks the set-up wizard from the camera page over the folders page to the finish page, changing
// fields directly and pressing its real buttons. Each test has its own temporary folder, which
// holds the configuration file and the default picture folders. What a wizard wrote is checked by
// reading the file again with separate objects, so values merely held in memory cannot pass. Modal
// dialogs are answered by a timer set before the click that opens them.
class SetupWizardTest : public QObject {
    Q_OBJECT

private:
    static QString text(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

private slots:
    void pagesOfferTheModelsAndTheDefaultFolders()
    {
        pixmira::test::TempFolder folder;
        TfrmSetupWizard wizard(folder.path(), false, {});
        wizard.show();
        QCOMPARE(wizard.currentId(), int(TfrmSetupWizard::CameraPageId));
        QComboBox* models = wizard.cameraPage()->cbCameraModel;
        // The order matters as much as the names, because the index in this list is the number
        // stored as CameraType: 5 is offered as VX-F.
        QCOMPARE(models->count(), 8);
        const QStringList expected = {"VX-E", "VX-C", "VX-B", "VX-A", "VX-D", "VX-F", "VX-G", "VX-H"};
        for (int i = 0; i < 8; ++i)
            QCOMPARE(models->itemText(i), expected[i]);
        // Without a configuration file the first model is preselected.
        QCOMPARE(models->currentIndex(), 0);

        wizard.next();
        QCOMPARE(wizard.currentId(), int(TfrmSetupWizard::FoldersPageId));
        QCOMPARE(wizard.foldersPage()->eSaveFolder->text(), text(folder / "Images"));
        QCOMPARE(wizard.foldersPage()->eSaveTimerFolder->text(), text(folder / "Sequences"));
        QCOMPARE(wizard.foldersPage()->eSaveResultFolder->text(), text(folder / "Results"));

        // Every folder is needed: Next is disabled while one is empty.
        QAbstractButton* next = wizard.button(QWizard::NextButton);
        QVERIFY(next->isEnabled());
        wizard.foldersPage()->eSaveTimerFolder->clear();
        QVERIFY(!next->isEnabled());
        // The folder need not exist at this point; a text that is not empty is enough to go on.
        wizard.foldersPage()->eSaveTimerFolder->setText("/somewhere");
        QVERIFY(next->isEnabled());

        // The program is not next to the test: nothing to offer to start.
        wizard.next();
        QCOMPARE(wizard.currentId(), int(TfrmSetupWizard::FinishPageId));
        // The finish page is the current one, so the check box is invisible because it was hidden
        // itself, not because its page is.
        QVERIFY(!wizard.finishPage()->cbStartProgram->isVisible());
    }

    void finishWritesTheChoicesAndCreatesTheFolders()
    {
        pixmira::test::TempFolder folder;
        // An existing file: its values are offered and its other sections kept.
        pixmira::writeFileAtomically(folder / "config.xml",
                                     "<XML><PixmiraPRO><General CameraType='5' Profile='3'/></PixmiraPRO>"
                                     "<CaptureDevice><Config Device='cam'/></CaptureDevice></XML>");
        TfrmSetupWizard wizard(folder.path(), false, {});
        // The spies are connected before anything is clicked, so that no signal is missed.
        QSignalSpy saved(&wizard, &TfrmSetupWizard::OnSaved);
        QSignalSpy finished(&wizard, &QDialog::accepted);
        wizard.show();
        QCOMPARE(wizard.cameraPage()->cbCameraModel->currentText(), QString("VX-F"));
        // Differs from the 5 in the file, so the 6 read back later must come from this choice.
        wizard.cameraPage()->cbCameraModel->setCurrentIndex(6);
        wizard.next();
        // Two levels that do not exist yet: the missing parent has to be created too.
        wizard.foldersPage()->eSaveFolder->setText(text(folder / "pics" / "new"));
        wizard.foldersPage()->eSaveResultFolder->setText(text(folder / "results"));
        wizard.next();
        QVERIFY(wizard.button(QWizard::FinishButton)->isVisible());
        wizard.button(QWizard::FinishButton)->click();

        QCOMPARE(saved.count(), 1);
        QCOMPARE(finished.count(), 1);
        QVERIFY(wizard.lastError().isEmpty());
        QVERIFY(std::filesystem::is_directory(folder / "pics" / "new"));
        QVERIFY(std::filesystem::is_directory(folder / "results"));
        // This field was not touched, so its default folder must be created as well.
        QVERIFY(std::filesystem::is_directory(folder / "Sequences"));

        TOptions options(folder.path());
        options.Load();
        options.DoNotSave = true;
        QCOMPARE(options.CameraType, 6);
        // No step here changes the profile, so the 3 of the existing file has to survive the
        // rewrite.
        QCOMPARE(options.Profile, 3);
        QCOMPARE(options.SaveFolder, (folder / "pics" / "new").string());
        pixmira::TXMLConfigFile xml(folder / "config.xml", "XML");
        xml.AutoSave = false;
        QVERIFY(xml.OpenKey("CaptureDevice\\Config", false));
        QCOMPARE(xml.ReadString("Device"), std::string("cam"));
    }

    // The language chosen in the wizard is stored, kept when the program
    // writes its options at the end, offered again by the wizard, and
    // "as the desktop" removes it.
    void languageChoiceIsStored()
    {
        pixmira::test::TempFolder folder;
        // Runs a whole wizard with one language choice. The wizard is destroyed on return, so the
        // checks that follow see only what it left in the file. A failed check in here leaves the
        // lambda, not the test.
        const auto finish = [&](int languageIndex) {
            TfrmSetupWizard wizard(folder.path(), false, {});
            wizard.show();
            wizard.cameraPage()->cbLanguage->setCurrentIndex(languageIndex);
            wizard.next();
            wizard.next();
            wizard.button(QWizard::FinishButton)->click();
            QVERIFY(wizard.lastError().isEmpty());
        };
        // The language a new wizard offers.
        const auto offered = [&] {
            // The wizard is not shown, so the stored language must already be selected by its
            // constructor.
            TfrmSetupWizard wizard(folder.path(), false, {});
            return wizard.cameraPage()->cbLanguage->currentText();
        };
        QCOMPARE(offered(), QStringLiteral("As the desktop"));
        // Entry 2 is Czech and stored as "cs"; entry 0 follows the desktop and leaves the setting
        // empty.
        finish(2);
        QCOMPARE(pixmira::readLanguageSetting(folder / "config.xml"), std::string("cs"));
        {
            TOptions options(folder.path());
            options.Load();
            // Loads and rewrites the file as the program does, which must not drop the language.
            QVERIFY(options.Save());
        }
        QCOMPARE(pixmira::readLanguageSetting(folder / "config.xml"), std::string("cs"));
        QCOMPARE(offered(), QStringLiteral("Čeština"));
        finish(0);
        QCOMPARE(pixmira::readLanguageSetting(folder / "config.xml"), std::string());
    }

    void cancelWritesNothing()
    {
        pixmira::test::TempFolder folder;
        {
            // The inner block destroys the wizard before the checks, so anything written on
            // destruction would be found too.
            TfrmSetupWizard wizard(folder.path(), false, {});
            wizard.show();
            wizard.next();
            wizard.button(QWizard::CancelButton)->click();
            QVERIFY(!wizard.isVisible());
        }
        QVERIFY(!std::filesystem::exists(folder / "config.xml"));
        QVERIFY(!std::filesystem::exists(folder / "Images"));
    }

    void aFolderThatCannotBeCreatedKeepsTheWizardOpen()
    {
        pixmira::test::TempFolder folder;
        // A regular file in the middle of the chosen path makes creating the folder fail.
        pixmira::writeFileAtomically(folder / "file", "x");
        TfrmSetupWizard wizard(folder.path(), false, {});
        QSignalSpy finished(&wizard, &QDialog::accepted);
        wizard.show();
        wizard.next();
        wizard.foldersPage()->eSaveFolder->setText(text(folder / "file" / "pics"));
        wizard.next();
        wizard.button(QWizard::FinishButton)->click();
        // Pressing Finish must not accept the wizard after the failure, so the user can correct
        // the folder.
        QCOMPARE(finished.count(), 0);
        QVERIFY(wizard.isVisible());
        QVERIFY(wizard.lastError().contains("Cannot create the folder"));
        // The message box can be found after click() has returned, so it is open without blocking
        // the caller. It is closed at the end of the test.
        auto* box = wizard.findChild<QMessageBox*>("msgSaveError");
        QVERIFY(box != nullptr);
        QVERIFY(box->text().contains(wizard.lastError()));
        box->accept();
    }

    void browseButtonPutsTheChosenFolderIntoTheField()
    {
        pixmira::test::TempFolder folder;
        std::filesystem::create_directories(folder / "chosen");
        TfrmSetupWizard wizard(folder.path(), false, {});
        wizard.show();
        wizard.next();
        bool answered = false;
        // The click below returns only when the file dialog is closed, so the answer is queued
        // first and runs in the dialog's event loop.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            dialog->setDirectory(text(folder / "chosen"));
            dialog->selectFile(text(folder / "chosen"));
            // A failed check inside the lambda would only leave the lambda; this flag lets the
            // test itself notice that the dialog was reached.
            answered = true;
            static_cast<QDialog*>(dialog)->accept(); // accept() is protected in QFileDialog
        });
        wizard.foldersPage()->btnBrowseSaveResultFolder->click();
        QVERIFY(answered);
        QCOMPARE(wizard.foldersPage()->eSaveResultFolder->text(), text(folder / "chosen"));
    }

    void czechTexts()
    {
        QTranslator translator;
        QVERIFY(translator.load(":/i18n/setup_cs.qm"));
        // Installed before the wizard is built, so its texts are Czech from the start and nothing
        // has to be waited for.
        QCoreApplication::installTranslator(&translator);
        pixmira::test::TempFolder folder;
        TfrmSetupWizard wizard(folder.path(), false, {});
        QCOMPARE(wizard.windowTitle(), QString::fromUtf8("Pixmira PRO - Průvodce nastavením"));
        QCOMPARE(wizard.cameraPage()->title(), QString::fromUtf8("Fotoaparát"));
        QCOMPARE(wizard.foldersPage()->btnBrowseSaveFolder->text(), QString::fromUtf8("Procházet..."));
        // The translator applies to the whole application and would otherwise reach beyond this
        // test.
        QCoreApplication::removeTranslator(&translator);
    }
};

// Creates the QApplication that the wizard's widgets need and runs the private slots as tests.
QTEST_MAIN(SetupWizardTest)
#include "SetupWizardTest.moc"
