// The program's start-up as a user meets it: the debug log, one instance per
// data folder, the first start without config.xml, the legacy config.ini.
#include "common/AtomicFile.h"
#include "imaging/codec/JpegCodec.h"
#include "tests/common/ScratchMount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

class StartUpTest : public QObject {
    Q_OBJECT

    QString program() const { return qEnvironmentVariable("PIXMIRA_BINARY_DIR") + QStringLiteral("/bin/pixmira"); }

    // Runs pixmira with the arguments on the data folder; returns its exit
    // status and fills its output.
    // `launcher` runs the program (for example as another user).
    // `locale` is the desktop's (LC_ALL), which the program's language follows.
    int run(const QString& home, const QStringList& arguments, QString* output = nullptr,
            const QString& setupProgram = QStringLiteral("/bin/true"), const QStringList& launcher = {},
            const QString& locale = QStringLiteral("C.UTF-8"))
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PIXMIRA_HOME"), home);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("LC_ALL"), locale);
        environment.insert(QStringLiteral("PIXMIRA_SETUP_PROGRAM"), setupProgram);
        // The camera list goes beside the data folder, not into the user's.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("-xdg"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (launcher.isEmpty())
            process.start(program(), arguments);
        else
            process.start(launcher.first(), launcher.mid(1) + QStringList{program()} + arguments);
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
        QCOMPARE(tags.mid(0, 4),
                 (QStringList{QStringLiteral("strconst.initialized"), QStringLiteral("options.initialized"),
                              QStringLiteral("calibrations.initialized"), QStringLiteral("title")}));
        QVERIFY(tags.contains(QStringLiteral("twain")));

        // A read-only log leaves the program ending normally.
        QFile::setPermissions(log, QFileDevice::ReadOwner);
        QCOMPARE(run(home.path(), {QStringLiteral("DEBUG"), QStringLiteral("--startup-check")}), 0);
        QFile::setPermissions(log, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // The picture given on the command line is read while the windows are
    // made, and shown before the start-up check ends.
    void aPictureGivenAtStartIsShown()
    {
        QTemporaryDir home;
        writeMinimalConfig(home.path());
        const QString picture = home.filePath(QStringLiteral("cells.jpg"));
        pixmira::writeFileAtomically(picture.toStdString(),
                                     pixmira::EncodeJpeg(pixmira::Bitmap24(2400, 1800).view(), 90));
        QString output;
        QCOMPARE(run(home.path(), {QStringLiteral("--startup-check"), QStringLiteral("--open"), picture}, &output), 0);
        QVERIFY2(output.contains(QStringLiteral("started")), qPrintable(output));
    }

    // A picture that cannot be read (here a FIFO, which has no writer) is
    // reported on the error output under the offscreen platform: the error
    // box it got before waited for a click nobody could give, and the start
    // never ended. Unusable stored calibrations are named the same way.
    void problemsAtStartAreToldWithoutWaitingOffscreen()
    {
        QTemporaryDir home;
        writeMinimalConfig(home.path());
        const QString fifo = home.filePath(QStringLiteral("fifo.jpg"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QFile config(home.filePath(QStringLiteral("config.xml")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("<?xml version='1.0' encoding='ISO-8859-1' ?>\r\n<XML><Pixmira><config><calibrations>"
                     "<calibration name='Cam - Scope'><magnification magnification='40' pixelsize='1e308'/>"
                     "</calibration></calibrations></config></Pixmira></XML>");
        config.close();
        QString output;
        QCOMPARE(run(home.path(), {QStringLiteral("--startup-check"), QStringLiteral("--open"), fifo}, &output), 0);
        QVERIFY2(output.contains(QStringLiteral("not a regular file")), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("The calibration \"Cam - Scope\"")), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("pixel size 1e+308")), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("started")), qPrintable(output));
    }

    void secondStartLeavesTheFirstAlone()
    {
        QTemporaryDir home;
        writeMinimalConfig(home.path());
        QProcess first;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PIXMIRA_HOME"), home.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The texts checked are English; the program follows the locale.
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        first.setProcessEnvironment(environment);
        first.start(program(), {});
        QVERIFY(first.waitForStarted());
        // Wait until the first one holds its lock.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.filePath(QStringLiteral("pixmira.lock"))), 20000);

        QString output;
        QCOMPARE(run(home.path(), {QStringLiteral("--startup-check")}, &output), 0);
        QVERIFY2(output.contains(QStringLiteral("Pixmira PRO program is already running")), qPrintable(output));
        QCOMPARE(first.state(), QProcess::Running);
        // On a Czech desktop the message is Czech.
        QCOMPARE(run(home.path(), {QStringLiteral("--startup-check")}, &output, QStringLiteral("/bin/true"), {},
                     QStringLiteral("cs_CZ.UTF-8")),
                 0);
        QVERIFY2(output.contains(QStringLiteral("Program Pixmira PRO už je spuštěn")), qPrintable(output));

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

    // A data folder where the lock file cannot be created was reported as
    // "Pixmira PRO program is already running". The message says what is
    // wrong: the folder and the system's reason.
    void readOnlyDataFolderIsNotTakenForARunningProgram()
    {
        QTemporaryDir base;
        const QString home = base.filePath(QStringLiteral("data"));
        std::unique_ptr<pixmira::test::ScratchMount> mount;
        QString reason = QStringLiteral("Permission denied");
        if (::geteuid() == 0) {
            // Permissions do not stop root; a read-only file system does.
            mount = std::make_unique<pixmira::test::ScratchMount>(home.toStdString(), 1 << 20);
            if (!mount->ok())
                QSKIP(mount->reason().c_str());
            writeMinimalConfig(home);
            QVERIFY(mount->makeReadOnly());
            reason = QStringLiteral("Read-only file system");
        } else {
            writeMinimalConfig(home);
            QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        QString output;
        QCOMPARE(run(home, {QStringLiteral("--startup-check")}, &output), 1);
        QVERIFY2(output.contains(QStringLiteral("cannot use its data folder ") + home + QStringLiteral(": ") + reason),
                 qPrintable(output));
        QVERIFY2(!output.contains(QStringLiteral("already running")), qPrintable(output));
        QVERIFY2(!output.contains(QStringLiteral("started")), qPrintable(output));
        QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Failed saves of the calibrations and options at the end only went to
    // the error output: a full disk at the end is now told (here, without a
    // screen, on the error output in the message's words), and config.xml
    // stays as it was. The calibrations, unchanged, need no writing and
    // cannot fail; the options add their defaults to the file.
    void settingsNotSavedAtTheEndAreReportedAndThePreviousFileKept()
    {
        QTemporaryDir base;
        const QString home = base.filePath(QStringLiteral("data"));
        pixmira::test::ScratchMount mount(home.toStdString(), 256 * 1024);
        if (!mount.ok())
            QSKIP(mount.reason().c_str());
        const std::string config = (home + QStringLiteral("/config.xml")).toStdString();
        const std::string text = "<?xml version='1.0' encoding='ISO-8859-1' ?>\r\n<XML>\r\n  <Pixmira>\r\n"
                                 "    <config>\r\n      <calibrations active='VX-A - Axio'>\r\n"
                                 "        <calibration name='VX-A - Axio' units='0' active='10'>\r\n"
                                 "          <magnification magnification='10' pixelsize='0.5'/>\r\n"
                                 "        </calibration>\r\n      </calibrations>\r\n    </config>\r\n"
                                 "  </Pixmira>\r\n</XML>";
        pixmira::writeFileAtomically(config, text);
        // A page for the lock file, nothing more.
        pixmira::writeFileAtomically((home + QStringLiteral("/reserve")).toStdString(), std::string(100, 'r'));
        mount.fill();
        QFile::remove(home + QStringLiteral("/reserve"));

        QString output;
        QCOMPARE(run(home, {QStringLiteral("--startup-check")}, &output), 0);
        QVERIFY2(output.contains(QStringLiteral("started")), qPrintable(output));
        const QString notSaved = QStringLiteral(" could not be saved to ") + QString::fromStdString(config);
        QVERIFY2(output.contains(QStringLiteral("The options") + notSaved), qPrintable(output));
        QVERIFY2(!output.contains(QStringLiteral("The calibrations") + notSaved), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("No space left on device")), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("The previous file is kept unchanged.")), qPrintable(output));
        QCOMPARE(pixmira::readWholeFile(config), text);
    }

    // A config.xml its owner could not read (mode 000) was replaced by
    // defaults without a word and written back as --w-------, so that every
    // later start failed the same way. The user is told at start, and the
    // file stays as it is.
    void configFileTheUserCannotReadIsReportedAndKept()
    {
        QTemporaryDir base;
        const QString home = base.filePath(QStringLiteral("data"));
        writeMinimalConfig(home);
        const QString config = home + QStringLiteral("/config.xml");
        QVERIFY(QFile::setPermissions(config, QFileDevice::Permissions()));
        QStringList launcher;
        if (::geteuid() == 0) {
            // Root reads any file: the program runs as an ordinary user.
            for (const QString& folder : {base.path(), home, home + QStringLiteral("-xdg")}) {
                QDir().mkpath(folder);
                QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
            }
            QVERIFY(::chown(QFile::encodeName(config).constData(), 65534, 65534) == 0);
            launcher = {QStringLiteral("/usr/bin/setpriv"), QStringLiteral("--reuid=65534"),
                        QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};
        }
        QString output;
        QCOMPARE(run(home, {QStringLiteral("--startup-check")}, &output, QStringLiteral("/bin/true"), launcher), 0);
        QVERIFY2(output.contains(QStringLiteral("Cannot read ") + config + QStringLiteral(": Permission denied")),
                 qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("started")), qPrintable(output));
        // Still the user's file: mode 000, nothing written over it.
        QCOMPARE(QFileInfo(config).permissions() & 0x7077, QFileDevice::Permissions());
        QFile::setPermissions(config, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(pixmira::readWholeFile(config.toStdString()),
                 std::string("<?xml version='1.0' encoding='ISO-8859-1' ?>\r\n<XML/>"));
        QCOMPARE(QDir(home).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("config.xml")});
    }

    // A writer killed with SIGKILL left its hidden temporary file (up to the
    // size of a picture) beside the target for ever: the program removes the
    // stale ones of its own naming from the data folder when it starts.
    void staleTemporariesOfAKilledWriterAreRemovedAtStart()
    {
        QTemporaryDir home;
        writeMinimalConfig(home.path());
        // A writer that was killed: its process is gone.
        QProcess writer;
        writer.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
        QVERIFY(writer.waitForFinished());
        const QString dead = QString::fromLatin1(writer.readAllStandardOutput()).trimmed();
        QVERIFY(dead.toInt() > 0);
        const QStringList stale = {QStringLiteral(".config.xml.pixmira-%1-Ab12Cd").arg(dead),
                                   QStringLiteral(".photo.jpg.pixmira-%1-Zz99yY").arg(dead)};
        const QStringList others = {QStringLiteral("config.xml"), QStringLiteral(".config.xml.Ab12Cd"),
                                    QStringLiteral("notes.pixmira-%1-Ab12Cd").arg(dead)};
        for (const QString& name : stale + others.mid(1))
            pixmira::writeFileAtomically(home.filePath(name).toStdString(), std::string(1000, 'p'));
        QCOMPARE(run(home.path(), {QStringLiteral("--startup-check")}), 0);
        QStringList left = QDir(home.path()).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(QStringLiteral("pixmira.lock"));
        QStringList expected = others;
        left.sort();
        expected.sort();
        QCOMPARE(left, expected);
    }

    void legacySettingsAreImportedInsteadOfTheWizard()
    {
        QTemporaryDir home;
        pixmira::writeFileAtomically(home.filePath(QStringLiteral("config.ini")).toStdString(),
                                     std::string("[Pixmira]\r\nCameraType=3\r\nUnitsMM=1\r\n"));
        QString output;
        QCOMPARE(run(home.path(), {QStringLiteral("--startup-check")}, &output, QStringLiteral("/nonexistent-wizard")),
                 0);
        QVERIFY2(output.contains(QStringLiteral("started")), qPrintable(output));
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral("config.ini"))));
        const std::string xml = pixmira::readWholeFile(home.filePath(QStringLiteral("config.xml")).toStdString());
        QVERIFY(xml.find("CameraType='3'") != std::string::npos);
    }
};

QTEST_GUILESS_MAIN(StartUpTest)
#include "StartUpTest.moc"
