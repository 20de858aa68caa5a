// The settings at the program's start and end: failed saves and files left
// untouched reach the user as messages, naming the file and the reason.
#include "app/ui/SettingsAtStartAndExit.h"
#include "common/AtomicFile.h"
#include "common/ui/AppMessages.h"
#include "config/Options.h"
#include "config/XMLConfigFile.h"
#include "measure/CalibrationList.h"
#include "tests/common/AppMessageHooks.h"

#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace pixmira;

class SettingsAtExitTest : public QObject {
    Q_OBJECT

private slots:
    // Failed saves of the calibrations and options at the end only went to
    // the error output: each is now a message, and the other save still runs.
    void failedSavesAtTheEndAreToldEachWithItsFile()
    {
        QTemporaryDir base;
        // The folder's place is taken by a file: nothing can be written there.
        const std::filesystem::path blocked = base.filePath(QStringLiteral("blocked")).toStdString();
        writeFileAtomically(blocked, std::string("x"));
        TOptions options(blocked);
        options.Load();
        TCalibrationList calibrations(blocked / "config.xml");
        calibrations.AddCalibration(std::make_unique<TCalibration>("VX-A - Axio"));

        takeAppMessagesForTests();
        QVERIFY(!SaveSettingsAtExit(&calibrations, &options));
        const QStringList messages = takeAppMessagesForTests();
        QCOMPARE(messages.size(), 2);
        const QString file = QString::fromStdString((blocked / "config.xml").string());
        QVERIFY2(messages[0].startsWith(QStringLiteral("The calibrations could not be saved to ") + file),
                 qPrintable(messages[0]));
        QVERIFY2(messages[1].startsWith(QStringLiteral("The options could not be saved to ") + file),
                 qPrintable(messages[1]));
        for (const QString& message : messages)
            QVERIFY2(message.contains(QStringLiteral("Not a directory")), qPrintable(message));

        // Saved ones say nothing.
        TOptions fine(base.filePath(QStringLiteral("data")).toStdString());
        fine.Load();
        QVERIFY(SaveSettingsAtExit(nullptr, &fine));
        QVERIFY(takeAppMessagesForTests().isEmpty());
    }

    // A configuration file that cannot be read is told at start.
    void fileThatCannotBeReadIsToldAtStart()
    {
        QTemporaryDir base;
        const std::string config = base.filePath(QStringLiteral("config.xml")).toStdString();
        // Not a regular file: unreadable whoever runs the test.
        QCOMPARE(::mkfifo(config.c_str(), 0600), 0);
        TXMLConfigFile::TakeUntouchedFileNotices();
        TOptions options(base.path().toStdString());
        options.Load();
        takeAppMessagesForTests();
        ShowConfigurationNotices();
        const QStringList messages = takeAppMessagesForTests();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QStringLiteral("Cannot read ") + QString::fromStdString(config) +
                                        QStringLiteral(": not a regular file")),
                 qPrintable(messages[0]));
        QVERIFY_THROWS_EXCEPTION(FileError, options.Save());
        struct stat info {};
        QCOMPARE(::lstat(config.c_str(), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode));
    }
};

QTEST_MAIN(SettingsAtExitTest)
#include "SettingsAtExitTest.moc"
