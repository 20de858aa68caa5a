// Focus measures and fusion on pictures of 4000 x 3000.
//
//   focus_bench [benchmark options]     the timings (Google Benchmark)
//   focus_bench --peak-memory N         fuses N slices read one at a time and
//                                       prints the peak memory it took
//
// The series is read from the .bmp files of the folder in FOCUS_BENCH_SLICES
// (peers.py writes one there, in name order) or else made here: a textured
// picture blurred by each slice's distance from a tilted surface in bands.
#include "imaging/codec/PictureFile.h"
#include "imaging/focus/FocusFusion.h"
#include "imaging/focus/FocusMeasures.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace pixmira;

constexpr int kWidth = 4000, kHeight = 3000, kSlices = 10;

// A cheap stand-in for a focus series: noise with detail at a few scales,
// each slice box-blurred except in its own band of columns.
Bitmap24 madeSlice(int k, int count)
{
    static Bitmap24 texture = [] {
        Bitmap24 t(kWidth, kHeight);
        std::mt19937 random(3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth * 3; ++x)
                t.row(y)[x] = static_cast<uint8_t>(96 + (random() & 63) + ((x / 48 + y / 40) % 2) * 64);
        return t;
    }();
    Bitmap24 slice(kWidth, kHeight);
    const int band = kWidth / count;
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t* above = texture.row(std::max(0, y - 1));
        const uint8_t* row = texture.row(y);
        const uint8_t* below = texture.row(std::min(kHeight - 1, y + 1));
        uint8_t* out = slice.row(y);
        for (int x = 0; x < kWidth; ++x) {
            const bool sharp = x / band == k;
            for (int c = 0; c < 3; ++c) {
                const int i = 3 * x + c;
                const int l = 3 * std::max(0, x - 1) + c, r = 3 * std::min(kWidth - 1, x + 1) + c;
                out[i] =
                    sharp ? row[i] : static_cast<uint8_t>((above[i] + below[i] + row[l] + row[r] + 4 * row[i]) / 8);
            }
        }
    }
    return slice;
}

const std::vector<Bitmap24>& series()
{
    static std::vector<Bitmap24> slices = [] {
        std::vector<Bitmap24> s;
        if (const char* folder = std::getenv("FOCUS_BENCH_SLICES")) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                if (entry.path().extension() == ".bmp" && entry.path().filename().string().starts_with("slice"))
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const auto& file : files)
                s.push_back(LoadPictureFile(file));
        }
        if (s.empty())
            for (int k = 0; k < kSlices; ++k)
                s.push_back(madeSlice(k, kSlices));
        return s;
    }();
    return slices;
}

// The slices as a reader hands them over: a fresh picture each, as a
// decoder makes it.
FocusSliceSource memorySource()
{
    FocusSliceSource source;
    source.count = static_cast<int>(series().size());
    source.read = [](int k) { return FocusSlice{series()[static_cast<std::size_t>(k)], {}}; };
    return source;
}

void BM_Fuse(benchmark::State& state)
{
    FusionOptions options;
    options.align = state.range(0) != 0;
    const FocusSliceSource source = memorySource();
    for (auto _ : state) {
        FusionResult result = fuseFocusSeries(source, options);
        benchmark::DoNotOptimize(result.picture.data());
    }
    state.counters["slices"] = static_cast<double>(series().size());
}
BENCHMARK(BM_Fuse)->ArgName("align")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FocusScore(benchmark::State& state)
{
    const auto measure = static_cast<FocusMeasure>(state.range(0));
    const Bitmap24& picture = series().front();
    for (auto _ : state)
        benchmark::DoNotOptimize(focusScore(picture, std::nullopt, measure));
    state.SetLabel(focusMeasureName(measure));
}
BENCHMARK(BM_FocusScore)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"). The high-water mark
// there belongs to this program's own memory: getrusage's maximum would
// include what a large parent held when it started this process.
long statusKilobytes(const char* key)
{
    long value = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t length = std::strlen(key);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, key, length) == 0 && line[length] == ':')
                value = std::atol(line + length + 1);
        std::fclose(f);
    }
    return value;
}

// Peak memory of one fusion of `count` slices made on the fly: what the
// process held at its peak beyond what it held before.
int peakMemory(int count)
{
    madeSlice(0, 1); // the texture the slices are made from is not the fusion's
    const long before = statusKilobytes("VmRSS");
    FocusSliceSource source;
    source.count = count;
    source.read = [count](int k) { return FocusSlice{madeSlice(k % 10, std::min(count, 10)), {}}; };
    {
        FusionResult result = fuseFocusSeries(source);
        benchmark::DoNotOptimize(result.picture.data());
    }
    const double picture = kWidth * 3.0 * kHeight / 1024.0;
    const long peak = statusKilobytes("VmHWM") - before;
    std::printf("slices %d: peak %.1f MB = %.2f x one picture (%d x %d)\n", count, peak / 1024.0, peak / picture,
                kWidth, kHeight);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0)
        return peakMemory(std::atoi(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
