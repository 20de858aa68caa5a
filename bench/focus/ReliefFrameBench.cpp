// The simulated camera's analogue output on a slide in relief: what one PAL
// frame of a new focus costs the simulator (the specimen rendered, blurred by
// depth and converted to YUY2), against the flat slide. Counter:
//   process_cpu_ms  CPU time of every thread per frame: what the frame costs
//                   the machine, whatever else runs on it
#include "wrendll/sim/AnalogOutput.h"
#include "wrendll/sim/Defocus.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <vector>

using namespace pixmira::wren::sim;

namespace {

double processCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

ShotConditions view(double reliefUm, int focusFromOffset, int zoom)
{
    ShotConditions shot;
    shot.zoom = zoom;
    shot.reliefUm = reliefUm;
    shot.focalPlaneUm = focusFromOffset * kFocusStepUm;
    shot.magnification = reliefUm > 0 ? 1.0 + kDefaultBreathingPercent / 100.0 * focusFromOffset / 100.0 : 1.0;
    return shot;
}

// Each iteration a new focus, so every frame is rendered anew.
void BM_PalFrameOfANewFocus(benchmark::State& state)
{
    const double relief = static_cast<double>(state.range(0));
    const int from = static_cast<int>(state.range(1));
    const int zoom = static_cast<int>(state.range(2));
    AnalogOutput output(video::Standard::PAL);
    std::vector<uint8_t> frame(output.frameBytes());
    uint32_t sequence = 0;
    int focus = from;
    const double cpuStart = processCpuSeconds();
    for (auto _ : state) {
        // Around `from`, one position further each time, as a search moves.
        output.frame(view(relief, focus, zoom), sequence++, frame.data());
        focus = focus == from ? from + 1 : from;
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["process_cpu_ms"] =
        1000 * (processCpuSeconds() - cpuStart) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_PalFrameOfANewFocus)
    // Relief (um), focus positions from the offset, zoom: the panel's
    // microscope profile zooms to 210.
    ->Args({0, 0, 71})
    ->Args({30, 0, 71})
    ->Args({30, 20, 71})
    ->Args({30, 120, 71})
    ->Args({30, 0, 210})
    ->Args({30, 4, 210})
    ->Args({30, 20, 210})
    ->Args({30, 120, 210})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
