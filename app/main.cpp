// pixmira: the program's entry. Start-up order: the language, the debug log, the
// single-instance lock, the help, the options and the calibrations; then the
// checks (already running, "DEBUG", the configuration), the windows and the
// event loop. Shutdown runs in reverse.
#include "app/CommandLine.h"
#include "app/core/LogSystem.h"
#include "app/core/SingleInstance.h"
#include "app/core/StartupTrace.h"
#include "app/ui/HelpComponent.h"
#include "app/ui/MainWindow.h"
#include "app/ui/PictureReading.h"
#include "app/ui/SettingsAtStartAndExit.h"
#include "capture/SupportedCameras.h"
#include "capture/ui/frmVistalControl.h"
#include "common/AtomicFile.h"
#include "common/ui/AppMessages.h"
#include "common/ui/Language.h"
#include "config/AppPaths.h"
#include "config/Options.h"
#include "measure/CalibrationList.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace pixmira;

namespace {

// The set-up wizard next to the program; PIXMIRA_SETUP_PROGRAM names another
// one (installations that keep it elsewhere, and tests).
bool startSetupWizard()
{
    QString wizard = qEnvironmentVariable("PIXMIRA_SETUP_PROGRAM");
    if (wizard.isEmpty())
        wizard = QCoreApplication::applicationDirPath() + QStringLiteral("/pixmira-setup");
    return QProcess::startDetached(wizard, {});
}

// Traces the main window's first paint, and the end of the event loop's
// round that paints it.
class FirstPaintTrace : public QObject {
public:
    explicit FirstPaintTrace(QWidget& window) : window_(window) { window.installEventFilter(this); }
    ~FirstPaintTrace() override { window_.removeEventFilter(this); }
    FirstPaintTrace(const FirstPaintTrace&) = delete;
    FirstPaintTrace& operator=(const FirstPaintTrace&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            TraceStartup("first paint begins");
            QTimer::singleShot(0, this, [] { TraceStartup("first paint done"); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& window_;
    bool seen_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    TraceStartup("main: libraries loaded and initialised");
    // Help, the version and mistakes are answered before Qt starts: no
    // display, no data folder and no camera are needed for them.
    const ParsedStartCommand parsed = parseStartCommand(std::vector<std::string>(argv + 1, argv + argc));
    switch (parsed.outcome) {
    case ParsedStartCommand::Outcome::Help:
        std::fputs(startUsageText().c_str(), stdout);
        return 0;
    case ParsedStartCommand::Outcome::Version:
        std::printf("pixmira %s\n", PIXMIRA_VERSION);
        return 0;
    case ParsedStartCommand::Outcome::Error:
        std::fprintf(stderr, "pixmira: %s\nTry 'pixmira --help'.\n", parsed.error.c_str());
        return 2;
    case ParsedStartCommand::Outcome::Start:
        break;
    }
    const StartOptions& commandLine = parsed.options;

    // The debug switch is read before Qt sees the arguments. The camera
    // panel writes its command log continuously when "DEBUG" (in any case)
    // comes with at least one more argument.
    const bool debug = isDebugSwitch(argc, argv);
    const bool cameraDebug =
        argc >= 3 && QString::fromLocal8Bit(argv[1]).compare(QLatin1String("DEBUG"), Qt::CaseInsensitive) == 0;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pixmira PRO"));
    QApplication::setOrganizationName(QStringLiteral("Pixmira"));
    TraceStartup("application object (platform plugin)");
    const QString folder = QString::fromStdString(dataFolder().string());

    if (commandLine.reloadConfig)
        return SingleInstance::sendMessage(folder, QStringLiteral("reload-config")) ? 0 : 1;

    // The language: --lang, else the one chosen in the set-up wizard, else
    // the desktop's; before any message, so that every text is in it.
    const QString language =
        chooseLanguage(QString::fromStdString(commandLine.language),
                       QString::fromStdString(readLanguageSetting(configFilePath())), desktopLanguage());
    const auto translators = switchLanguage(app, language);
    TraceStartup("configuration's language choice and translations");

    // Global objects, in their order.
    TLogSysem applicationLog(dataFolder() / "Log.txt");
    SingleInstance instance(folder);
    const bool owner = instance.acquire();
    // Temporary files of writers killed in an earlier run (the owner of the
    // folder only, so that no running writer loses its file).
    if (owner)
        removeStaleTemporaries(dataFolder());
    HelpComponent help;
    help.SetLanguage(language);
    applicationLog.Add("strconst.initialized");
    std::unique_ptr<TOptions> options;
    if (owner) {
        options = std::make_unique<TOptions>();
        options->Load();
        ApplicationOptions = options.get();
        applicationLog.Add("options.initialized");
    }
    // The calibrations are read (and at the end written) only by the one
    // program that owns the data folder.
    std::unique_ptr<TCalibrationList> calibrations;
    if (owner)
        calibrations = std::make_unique<TCalibrationList>(configFilePath());
    applicationLog.Add("calibrations.initialized");
    TraceStartup("log, lock, help, options and calibrations");

    // 1. Single instance; a data folder that cannot hold the lock is no
    // second instance, and the user is told what is wrong with it.
    if (!owner) {
        if (!instance.lockProblem().isEmpty()) {
            ShowAppMessage(instance.lockProblem(), AppMessageKind::Error);
            return 1;
        }
        // A file to open goes to the running program's window; without one,
        // or when that program does not answer, the user is told.
        if (!commandLine.openFile.empty() &&
            SingleInstance::sendMessage(folder,
                                        SingleInstance::openMessage(QString::fromStdString(commandLine.openFile))))
            return 0;
        ShowAppMessage(QCoreApplication::translate("pixmira::main", "Pixmira PRO program is already running"),
                       AppMessageKind::Information);
        return 0;
    }
    // 2. The debug switch.
    applicationLog.Active = debug;

    // 4. The camera library finds the supported models through this list.
    RegisterSupportedCameras();
    TraceStartup("camera list written");

    // 5. The configuration: a first start runs the set-up wizard instead.
    if (!options->LegacyImported && !QFileInfo::exists(QString::fromStdString(configFilePath().string()))) {
        options->DoNotSave = true;
        if (!startSetupWizard())
            std::fprintf(stderr, "pixmira: no config.xml and the set-up wizard could not be started\n");
        ApplicationOptions = nullptr;
        return 0;
    }
    options->DoNotSave = false;
    // Configuration files that cannot be read, or are damaged and cannot be
    // kept aside, are left as they are: the user learns it now.
    ShowConfigurationNotices();
    TraceStartup("camera list and configuration check");

    // 6. The application.
    // The application's title is its name (set above), not a display name,
    // which Qt would append to every window title (" — Pixmira PRO").
    applicationLog.Add("title");

    // The live video's pipeline library starts with the first live video or
    // device list, after the main window is on screen.

    // The picture to open is read while the windows are made.
    std::unique_ptr<PictureReading> openingPicture;
    if (!commandLine.openFile.empty())
        openingPicture = std::make_unique<PictureReading>(commandLine.openFile, PictureReading::ViewSizeToCome{});

    // 7. The windows.
    ShowCalibrationNotices(*calibrations);
    int status = 0;
    {
        TfrmTwain mainWindow(options.get(), &help, calibrations.get());
        mainWindow.SetEndsProgramOnClose(true);
        TfrmVistalControl cameraPanel(*options, dataFolder(), cameraDebug);
        TraceStartup("camera panel created");
        // A start-up check contacts no camera: its panel, shown at the first
        // activation, could wait for a camera or ask the user something.
        if (!commandLine.startupCheck)
            mainWindow.SetCameraPanel(&cameraPanel);
        // The start-up trace lists the windows in their order.
        QStringList tags = mainWindow.windowLogTags();
        tags.insert(tags.indexOf(QStringLiteral("about")), QStringLiteral("progress"));
        tags.insert(tags.indexOf(QStringLiteral("progress")), QStringLiteral("setyp"));
        tags.insert(tags.indexOf(QStringLiteral("calib")), QStringLiteral("graph"));
        applicationLog.Add("twain");
        applicationLog.Add("vxe");
        for (const QString& tag : tags)
            applicationLog.Add(tag.toStdString());
        instance.listen();
        QObject::connect(&instance, &SingleInstance::messageReceived, &mainWindow, &TfrmTwain::handleMessage);

        // Without a window manager (a bare X server) maximizing does nothing,
        // so the window takes the screen's free area itself first.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            mainWindow.setGeometry(screen->availableGeometry());
        // Told now, the reading thread, done decoding, scales the view while
        // the window is being shown.
        if (openingPicture)
            openingPicture->offerFittedBox(mainWindow.LaidOutFittedViewBox());
        mainWindow.showMaximized();
        TraceStartup("main window shown");
        std::optional<FirstPaintTrace> firstPaint;
        if (StartupTraceOn())
            firstPaint.emplace(mainWindow);
        // --startup-check: start, show the main window (and the picture), end.
        // The end waits for the picture, which is read while the window
        // paints.
        if (!commandLine.openFile.empty() || commandLine.startupCheck)
            QTimer::singleShot(0, &mainWindow, [&] {
                if (openingPicture) {
                    // The window is first painted with the picture, unless
                    // reading it takes long: painting the whole window twice
                    // costs more than this wait, in which the window thread
                    // scales the rows decoded so far for the fitted view.
                    openingPicture->finishesScalingWithin(mainWindow.FittedViewBox(), std::chrono::milliseconds(250));
                    mainWindow.LoadReadPicture(*openingPicture);
                }
                if (!commandLine.startupCheck)
                    return;
                QCoreApplication::processEvents();
                TraceStartup("started: the main window is on screen");
                std::printf("started\n");
                std::fflush(stdout);
                QCoreApplication::exit(0); // no close requests, no questions
            });
        status = QApplication::exec();
        // The camera panel keeps its profiles until now; a failed save is
        // reported while a window can still show it.
        try {
            cameraPanel.panel().SaveProfiles();
        } catch (const std::exception& e) {
            ShowNotSavedMessage(QCoreApplication::translate("pixmira::main", "The camera profiles"),
                                options->ConfigFileName(), e);
        }
    }

    TraceStartup("end: windows closed, camera profiles written");

    // Shutdown: the calibrations and the options are written once (a failure
    // is told to the user; the previous file stays), the log when active.
    help.CloseAll();
    SaveSettingsAtExit(calibrations.get(), options.get());
    calibrations.reset();
    ApplicationOptions = nullptr;
    TraceStartup("end: calibrations and options written");
    return status;
}
