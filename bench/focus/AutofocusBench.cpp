// Autofocus on the simulated camera: from the start of the search to the
// camera standing at the position found, with the live video read from the
// camera's analogue output as the window reads it. Counters per run:
//   frames_scored    fresh frames judged (one per focus position tried)
//   frames_waited    live frames that arrived while the search waited
//   frame_periods    the run's wall time in PAL frame periods (40 ms)
//   camera_s         time spent in the camera's focus commands
//   off_by           positions between the result and --focus-offset
// The goal: at most 30 frames plus the camera's command time.
#include "capture/AutofocusSequence.h"
#include "tests/capture/CameraTestSupport.h"
#include "tests/capture/SimVideoPump.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>

using namespace pixmira;

namespace {

using Clock = std::chrono::steady_clock;

class TimedDrive final : public FocusDrive {
public:
    explicit TimedDrive(TCameraPanel& panel) : inner_(panel) {}
    void SetFocusMode(int mode) override
    {
        timed([&] { inner_.SetFocusMode(mode); });
    }
    void SetFocusPosition(int position) override
    {
        timed([&] { inner_.SetFocusPosition(position); });
    }
    double seconds = 0;

private:
    template <class F> void timed(F&& call)
    {
        const auto start = Clock::now();
        call();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    PanelFocusDrive inner_;
};

void BM_AutofocusOnTheSimulatedCamera(benchmark::State& state)
{
    const int offset = static_cast<int>(state.range(0));
    ::setenv("PIXMIRA_BINARY_DIR", PIXMIRA_BENCH_BINARY_DIR, 0);
    test::CameraRig rig;
    if (!rig.start("VX-E", {"--specimen-relief", "30", "--focus-offset", std::to_string(offset)}, true)) {
        state.SkipWithError("wren-camsim did not start");
        return;
    }
    rig.options->CameraType = 4;
    test::PanelUnderTest ut(rig);
    ut.panel.acConnectExecute();
    LiveFrameMailbox frames;
    test::SimVideoPump pump(rig.folder / "video.sock", frames);
    if (!ut.panel.Connected || !pump.opened()) {
        state.SkipWithError("no camera or no video");
        return;
    }
    double scored = 0, waited = 0, periods = 0, camera = 0, off = 0;
    for (auto _ : state) {
        TimedDrive drive(ut.panel);
        Autofocus autofocus(drive, frames);
        const auto start = Clock::now();
        const AutofocusResult r = autofocus.Run(2, 121);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        scored += r.framesScored;
        waited += r.framesWaited;
        periods += seconds / 0.040;
        camera += drive.seconds;
        off += std::abs(r.position - offset);
        // Back to auto focus for the next run, as the panel was.
        drive.SetFocusMode(2);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frames_scored"] = scored / n;
    state.counters["frames_waited"] = waited / n;
    state.counters["frame_periods"] = periods / n;
    state.counters["camera_s"] = camera / n;
    state.counters["off_by"] = off / n;
}
BENCHMARK(BM_AutofocusOnTheSimulatedCamera)
    ->Arg(40)
    ->Arg(121)
    ->Arg(203)
    ->Iterations(2)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
