// The program on the desktop: a second start hands its file to the running
// window, which opens it and comes to the front; only existing files of
// absolute paths are taken from such a message; the language follows the
// command line, the stored choice, then the desktop's locale.
#include "app/core/SingleInstance.h"
#include "app/ui/HelpComponent.h"
#include "app/ui/MainWindow.h"
#include "common/AtomicFile.h"
#include "common/ui/AppMessages.h"
#include "common/ui/Language.h"
#include "config/Options.h"
#include "imaging/codec/JpegCodec.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace pixmira;

class DesktopStartTest : public QObject {
    Q_OBJECT
private slots:
    void secondStartHandsItsFileToTheRunningWindow()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QFile config(home.filePath(QStringLiteral("config.xml")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("<?xml version='1.0' encoding='ISO-8859-1' ?>\r\n<XML/>");
        config.close();
        // A name with a space and a line break, which the message must carry
        // as one name.
        const QString picture = home.filePath(QStringLiteral("cells\nday 2.jpg"));
        writeFileAtomically(picture.toStdString(), EncodeJpeg(Bitmap24(64, 48).view(), 90));

        // This process is the running program: it holds the data folder and
        // its window takes the messages, as the program's main does.
        TOptions options(home.path().toStdString());
        HelpComponent help;
        TfrmTwain window(&options, &help);
        SingleInstance running(home.path());
        QVERIFY(running.acquire());
        QVERIFY(running.listen());
        connect(&running, &SingleInstance::messageReceived, &window, &TfrmTwain::handleMessage);
        window.show();
        window.showMinimized();

        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PIXMIRA_HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("-xdg"));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        second.setProcessEnvironment(environment);
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(qEnvironmentVariable("PIXMIRA_BINARY_DIR") + QStringLiteral("/bin/pixmira"),
                     {QStringLiteral("--open"), picture});
        // The second start ends at once and quietly; meanwhile this event
        // loop serves its message.
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 30000);
        const QString output = QString::fromUtf8(second.readAll());
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(!output.contains(QStringLiteral("already running")), qPrintable(output));

        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(window.document().Options.FileName),
                                  QStringLiteral("cells\nday 2.jpg"), 10000);
        QCOMPARE(window.document().picture().width(), 64);
        QVERIFY(!window.isMinimized());
    }

    // Only an absolute name of an existing regular file is taken: anything
    // else a process of the user might send is no file to open.
    void onlyExistingFilesAreTakenFromAMessage()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a b.tif"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QString fifo = dir.filePath(QStringLiteral("pipe.jpg"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

        QCOMPARE(SingleInstance::fileToOpen(SingleInstance::openMessage(file)), std::optional<QString>(file));
        // A relative name is made absolute by the sender.
        const QString saved = QDir::currentPath();
        QDir::setCurrent(dir.path());
        QCOMPARE(SingleInstance::fileToOpen(SingleInstance::openMessage(QStringLiteral("a b.tif"))),
                 std::optional<QString>(file));
        QDir::setCurrent(saved);

        const QStringList refused = {
            SingleInstance::openMessage(dir.filePath(QStringLiteral("missing.jpg"))),
            SingleInstance::openMessage(dir.path()), // a folder
            SingleInstance::openMessage(fifo),
            QStringLiteral("open ") + file, // not encoded: a bare path
            QStringLiteral("open http://example.invalid/a.jpg"),
            QStringLiteral("open file:a.jpg"),
            QStringLiteral("open"),
            QStringLiteral("reload-config"),
        };
        for (const QString& message : refused)
            QVERIFY2(!SingleInstance::fileToOpen(message), qPrintable(message));
    }

    void languageFollowsCommandLineThenChoiceThenDesktop()
    {
        const struct {
            const char* localeName;
            const char* language;
        } names[] = {{"cs_CZ.UTF-8", "cs"}, {"cs", "cs"},          {"cs_CZ@euro", "cs"}, {"en_GB.UTF-8", "en"},
                     {"C", "en"},           {"de_DE.UTF-8", "en"}, {"csb_PL", "en"},     {"", ""}};
        for (const auto& n : names)
            QCOMPARE(languageOfLocaleName(QString::fromLatin1(n.localeName)), QString::fromLatin1(n.language));

        // LC_ALL over LC_MESSAGES over LANG, empty ones skipped.
        const struct {
            const char* all;
            const char* messages;
            const char* lang;
            const char* language;
        } environments[] = {
            {"", "", "cs_CZ.UTF-8", "cs"},
            {"", "en_US.UTF-8", "cs_CZ.UTF-8", "en"},
            {"cs_CZ.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "cs"},
            {"", "", "", "en"},
        };
        const QByteArray saved[] = {qgetenv("LC_ALL"), qgetenv("LC_MESSAGES"), qgetenv("LANG")};
        for (const auto& e : environments) {
            qputenv("LC_ALL", e.all);
            qputenv("LC_MESSAGES", e.messages);
            qputenv("LANG", e.lang);
            QCOMPARE(desktopLanguage(), QString::fromLatin1(e.language));
        }
        qputenv("LC_ALL", saved[0]);
        qputenv("LC_MESSAGES", saved[1]);
        qputenv("LANG", saved[2]);

        const QString cs = QStringLiteral("cs"), en = QStringLiteral("en");
        QCOMPARE(chooseLanguage({}, {}, cs), cs);
        QCOMPARE(chooseLanguage({}, en, cs), en);
        QCOMPARE(chooseLanguage(en, cs, cs), en);
        QCOMPARE(chooseLanguage(cs, en, en), cs);
        QCOMPARE(chooseLanguage(QStringLiteral("xx"), cs, cs), en);
    }

    // In Czech the help's pages are the Czech ones, and Qt's own buttons
    // are Czech.
    void czechModeHasCzechHelpAndQtTexts()
    {
        HelpComponent help;
        help.SetLanguage(QStringLiteral("cs"));
        const QStringList paths = help.searchPaths();
        QCOMPARE(paths.first(), QStringLiteral(":/help/cs"));
        for (const char* page : {"index.html", "files.html", "editing.html", "view.html", "measuring.html",
                                 "calibration.html", "printing.html"}) {
            QFile czech(paths.first() + QLatin1Char('/') + QLatin1String(page));
            QVERIFY2(czech.open(QIODevice::ReadOnly), page);
            QVERIFY2(QString::fromUtf8(czech.readAll()) != QString(), page);
        }
        help.SetLanguage(QStringLiteral("en"));
        QCOMPARE(help.searchPaths(), QStringList{QStringLiteral(":/help")});

        const auto translators = switchLanguage(*QCoreApplication::instance(), QStringLiteral("cs"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Zrušit"));
    }
};

QTEST_MAIN(DesktopStartTest)
#include "DesktopStartTest.moc"
