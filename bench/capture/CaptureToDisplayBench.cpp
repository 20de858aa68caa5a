// Capture to display: the panel's capture command (as the user's Ctrl+Enter
// runs it, camera commands on the worker thread) until the main window has
// painted the new picture. The camera is wren-camsim as its own process, a
// VX-E at its largest quality (UHQ, 2272 x 1704), with the Standard profile.
#include "app/ui/HelpComponent.h"
#include "app/ui/MainWindow.h"
#include "app/ui/PictureCanvas.h"
#include "capture/SupportedCameras.h"
#include "capture/ui/frmVistalControl.h"
#include "config/Options.h"
#include "measure/CalibrationList.h"
#include "tests/config/TempFolder.h"
#include "tests/wrendll/SimulatorProcess.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <benchmark/benchmark.h>
#include <cstdlib>

using namespace pixmira;

namespace {

// Counts the paints of the picture.
class PaintCounter : public QObject {
public:
    // Compared before and after a capture to notice that the canvas was painted.
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Lets the event through; returning true would keep the canvas from painting.
        return false;
    }
};

// Holds everything one capture needs. Members are destroyed in reverse order, so the folder,
// declared first, outlasts all that keeps files or its socket in it.
struct Rig {
    test::TempFolder folder;
    std::unique_ptr<wren::test::SimulatorProcess> camera;
    std::unique_ptr<TOptions> options;
    std::unique_ptr<TCalibrationList> calibrations;
    HelpComponent help;
    std::unique_ptr<TfrmTwain> main;
    std::unique_ptr<TfrmVistalControl> panel;
    PaintCounter counter;

    bool start()
    {
        ::setenv("PIXMIRA_BINARY_DIR", PIXMIRA_BENCH_BINARY_DIR, 0);
        ::setenv("XDG_CONFIG_HOME", (folder / "xdg").c_str(), 1);
        RegisterSupportedCameras();
        camera = std::make_unique<wren::test::SimulatorProcess>(folder / "camera.sock",
                                                                std::vector<std::string>{"--model", "VX-E"});
        // The simulator has to be running before its socket is published in the environment and
        // the panel is made.
        if (!camera->start())
            return false;
        ::setenv("WREN_SIMULATORS", camera->socket().c_str(), 1);
        options = std::make_unique<TOptions>(folder.path());
        options->CameraType = 0;
        options->Profile = 0; // Standard: zoom 71, UHQ
        calibrations = std::make_unique<TCalibrationList>(folder / "config.xml");
        main = std::make_unique<TfrmTwain>(options.get(), &help, calibrations.get());
        main->resize(1600, 1000);
        panel = std::make_unique<TfrmVistalControl>(*options, folder.path(), false);
        main->SetCameraPanel(panel.get());
        main->canvas()->installEventFilter(&counter);
        main->show();
        // Connecting goes on through the event loop after start-up, so the rig waits until the
        // panel has no work left; otherwise that work would fall into the first timed capture.
        auto settled = [this] {
            const TCameraPanel& p = panel->panel();
            return p.Connected && p.acLCD.Checked && !p.Busy() && !p.ApplyingProfile;
        };
        // Gives up after 2000 rounds, which with the 5 ms sleeps is at least 10 seconds.
        for (int i = 0; i < 2000 && !settled(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return panel->panel().Connected;
    }
    ~Rig()
    {
        // Both windows go before the options, calibrations and help object they were given
        // pointers to, and before the counter that filters the canvas's events.
        panel.reset();
        main.reset();
    }
};

// Stays null when the rig did not start, which the benchmark reports as an error.
Rig* rig = nullptr;

void BM_CaptureToDisplay(benchmark::State& state)
{
    if (!rig) {
        state.SkipWithError("the simulated camera did not connect");
        return;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        // Read before the trigger, so that a paint during the trigger itself counts as well.
        const int before = rig->counter.paints;
        rig->panel->acCapture2->trigger();
        // Events must be handled here, since both the worker's results and the paint arrive
        // through this thread's event loop.
        while (rig->counter.paints == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        bytes += static_cast<int64_t>(rig->panel->panel().CapturedStream->size());
    }
    // A smaller picture would give a flattering time, so the run is marked as failed.
    if (rig->main->document().picture().width() != 2272)
        state.SkipWithError("the picture is not the camera's largest");
    state.SetBytesProcessed(bytes);
}
// The wall clock counts, as this thread mostly waits for the camera. The number of captures is
// fixed instead of being chosen by the library.
BENCHMARK(BM_CaptureToDisplay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Made before the rig, because widgets need an application object, and therefore destroyed
    // after it.
    QApplication app(argc, argv);
    Rig instance;
    if (instance.start())
        rig = &instance;
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
