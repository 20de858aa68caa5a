// The simulated camera's analogue output on a slide in relief: what one PAL
// frame of a new focus costs the simulator (the specimen rendered, blurred by
// depth and converted to YUY2), against the flat slide.
#include "wrendll/sim/AnalogOutput.h"
#include "wrendll/sim/Defocus.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

using namespace pixmira::wren::sim;

namespace {

ShotConditions view(double reliefUm, int focusFromOffset)
{
    ShotConditions shot;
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
    AnalogOutput output(video::Standard::PAL);
    std::vector<uint8_t> frame(output.frameBytes());
    uint32_t sequence = 0;
    int focus = from;
    for (auto _ : state) {
        // Around `from`, one position further each time, as a search moves.
        output.frame(view(relief, focus), sequence++, frame.data());
        focus = focus == from ? from + 1 : from;
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_PalFrameOfANewFocus)
    ->Args({0, 0})
    ->Args({30, 0})
    ->Args({30, 20})
    ->Args({30, 60})
    ->Args({30, 120})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
