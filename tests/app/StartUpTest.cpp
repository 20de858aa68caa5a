// The program's start-up as a user meets it: the debug log, one instance per
// data folder, the first start without config.xml, the legacy config.ini.
#include "common/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class StartUpTest : public QObject {
    Q_OBJECT

    QString program() const { return qEnvironmentVariable("PIXMIRA_BINARY_DIR") + QStringLiteral("/bin/pixmira"); }

    // Runs pixmira with the arguments on the data folder; returns its exit
    // status and fills its output.
    int run(const QString& home, const QStringList& arguments, QString* output = nullptr,
            const QString& setupProgram = QStringLiteral("/bin/true"))
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PIXMIRA_HOME"), home);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("PIXMIRA_SETUP_PROGRAM"), setupProgram);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program(), arguments);
        if (!process.waitForFinished(60000)) {
            process.kill();
            return -1;
        }
        if (output)
            *output = QString::fromUtf8(process.readAll());
        return process.exitCode();
    }

    static void writeMinimalConfig(const QString& home)
    {
        QDir().mkpath(home);
        QFile file(home + QStringLiteral("/config.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<?xml version='1.0' encoding='ISO-8859-1' ?>\r\n<XML/>");
    }

private slots:
    void debugSwitchWritesTheLogOfThisRunOnly()
    {
        QTemporaryDir home;
        writeMinimalConfig(home.path());
        const QString log = home.filePath(QStringLiteral("Log.txt"));

        QFile::remove(log);
        QCOMPARE(run(home.path(), {QStringLiteral("--startup-check")}), 0);
        QVERIFY(!QFile::exists(log));

        // Only an exact "DEBUG" as the first argument counts.
        for (const QString& almost : {QStringLiteral("debug"), QStringLiteral("DEBUG1"), QStringLiteral("-DEBUG")}) {
            QCOMPARE(run(home.path(), {almost, QStringLiteral("--startup-check")}), 0);
            QVERIFY2(!QFile::exists(log), qPrintable(almost));
        }

        QCOMPARE(run(home.path(), {QStringLiteral("DEBUG"), QStringLiteral("--startup-check")}), 0);
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QVERIFY(text.endsWith(QStringLiteral("\r\n")));
        QStringList tags;
        for (const QString& line : lines) {
            QVERIFY2(line.contains(QRegularExpression(QStringLiteral("^\\S.*: \\S+$"))), qPrintable(line));
            tags << line.section(QStringLiteral(": "), -1);
        }
        QCOMPARE(tags.mid(0, 4), (QStringList{QStringLiteral("strconst.initialized"),
                                              QStringLiteral("options.initialized"),
                                              QStringLiteral("calibrations.initialized"), QStringLiteral("title")}));
        QVERIFY(tags.contains(QStringLiteral("twain")));

        // A read-only log leaves the program ending normally.
        QFile::setPermissions(log, QFileDevice::ReadOwner);
        QCOMPARE(run(home.path(), {QStringLiteral("DEBUG"), QStringLiteral("--startup-check")}), 0);
        QFile::setPermissions(log, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void secondStartLeavesTheFirstAlone()
    {
        QTemporaryDir home;
        writeMinimalConfig(home.path());
        QProcess first;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PIXMIRA_HOME"), home.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        first.setProcessEnvironment(environment);
        first.start(program(), {});
        QVERIFY(first.waitForStarted());
        // Wait until the first one holds its lock.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.filePath(QStringLiteral("pixmira.lock"))), 20000);

        QString output;
        QCOMPARE(run(home.path(), {QStringLiteral("--startup-check")}, &output), 0);
        QVERIFY2(output.contains(QStringLiteral("Pixmira PRO program is already running")), qPrintable(output));
        QCOMPARE(first.state(), QProcess::Running);

        // The running program accepts a configuration reload from outside.
        // (The first program may still be creating its windows.)
        QTRY_COMPARE_WITH_TIMEOUT(run(home.path(), {QStringLiteral("--reload-config")}), 0, 20000);
        QCOMPARE(first.state(), QProcess::Running);
        first.terminate();
        QVERIFY(first.waitForFinished(20000));
    }

    void firstStartRunsTheWizardAndWritesNothing()
    {
        QTemporaryDir home;
        const QString marker = home.filePath(QStringLiteral("wizard-ran"));
        const QString wizard = home.filePath(QStringLiteral("wizard.sh"));
        pixmira::writeFileAtomically(wizard.toStdString(), "#!/bin/sh\ntouch '" + marker.toStdString() + "'\n");
        QFile::setPermissions(wizard, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner);
        QCOMPARE(run(home.path(), {QStringLiteral("--startup-check")}, nullptr, wizard), 0);
        QTRY_VERIFY(QFile::exists(marker));
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral("config.xml"))));
    }

    void legacySettingsAreImportedInsteadOfTheWizard()
    {
        QTemporaryDir home;
        pixmira::writeFileAtomically(home.filePath(QStringLiteral("config.ini")).toStdString(),
                                     std::string("[Pixmira]\r\nCameraType=3\r\nUnitsMM=1\r\n"));
        QString output;
        QCOMPARE(run(home.path(), {QStringLiteral("--startup-check")}, &output,
                     QStringLiteral("/nonexistent-wizard")),
                 0);
        QVERIFY2(output.contains(QStringLiteral("started")), qPrintable(output));
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral("config.ini"))));
        const std::string xml = pixmira::readWholeFile(home.filePath(QStringLiteral("config.xml")).toStdString());
        QVERIFY(xml.find("CameraType='3'") != std::string::npos);
    }
};

QTEST_GUILESS_MAIN(StartUpTest)
#include "StartUpTest.moc"
