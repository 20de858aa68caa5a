// Image operations on a 4000 x 3000 picture, single-threaded and with two
// threads. Destinations are allocated and touched once, outside the timing,
// as the program reuses its picture buffers.
//
//   ops_bench [--picture FILE.ppm] [--resample-path SSE2|AVX2|AVX-512]
//             [Google Benchmark options]
//
// --picture reads the source from a binary PPM, so that peers/peers.py can
// time the same picture in every library. --resample-path runs the resampler
// on the given path instead of the processor's fastest one. The processor's
// model and the resampler's path are printed with the context.
#include "imaging/core/Bitmap24.h"
#include "imaging/core/ParallelRows.h"
#include "imaging/ops/AdjustColours.h"
#include "imaging/ops/Effects.h"
#include "imaging/ops/ResampleBitmap.h"
#include "tests/imaging/ops/OpsTestSupport.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace pixmira;

namespace {

std::string picturePath;

// Smooth shading with edges and noise, like a photograph.
Bitmap24 makePicture()
{
    Bitmap24 picture(4000, 3000);
    std::mt19937 random(1);
    for (int y = 0; y < 3000; ++y)
        for (int x = 0; x < 4000; ++x) {
            uint8_t* p = picture.row(y) + 3 * x;
            const int n = static_cast<int>(random() % 9) - 4;
            const bool edge = ((x / 97) + (y / 83)) % 2 == 0;
            p[0] = static_cast<uint8_t>(std::clamp(40 + x / 20 + n + (edge ? 60 : 0), 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(90 + y / 16 + n, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(200 - (x + y) / 40 + n - (edge ? 50 : 0), 0, 255));
        }
    return picture;
}

const Bitmap24& sourcePicture()
{
    static const Bitmap24 picture = picturePath.empty() ? makePicture() : test::readPpm(picturePath);
    return picture;
}

// A destination that has been written once, so its pages are in place.
Bitmap24& destination(int width, int height)
{
    static std::vector<Bitmap24> pool;
    for (Bitmap24& b : pool)
        if (b.width() == width && b.height() == height)
            return b;
    pool.emplace_back(width, height);
    return pool.back();
}

void setThreads(benchmark::State& state)
{
    setImagingThreadCount(static_cast<int>(state.range(0)));
    state.counters["threads"] = static_cast<double>(state.range(0));
}

void reportPixels(benchmark::State& state, const Bitmap24& picture)
{
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(picture.width()) * picture.height());
}

void BM_LanczosDown(benchmark::State& state)
{
    setThreads(state);
    const Bitmap24& src = sourcePicture();
    Bitmap24& dst = destination(src.width() / 2, src.height() / 2);
    for (auto _ : state)
        ResampleBitmap(src.view(), dst.view(), ResampleKernel::Lanczos3, 3.0f);
    reportPixels(state, src);
}

void BM_LanczosUp(benchmark::State& state)
{
    setThreads(state);
    const Bitmap24& src = sourcePicture();
    Bitmap24& dst = destination(src.width() * 3 / 2, src.height() * 3 / 2);
    for (auto _ : state)
        ResampleBitmap(src.view(), dst.view(), ResampleKernel::Lanczos3, 3.0f);
    reportPixels(state, src);
}

// The effects run in place, as the main window calls them; a copy of the
// source restores the picture outside the timing.
template <typename Operation> void inPlace(benchmark::State& state, Operation operation)
{
    setThreads(state);
    const Bitmap24& src = sourcePicture();
    Bitmap24& work = destination(src.width(), src.height());
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.data(), src.data(), src.byteCount());
        state.ResumeTiming();
        operation(work.view());
    }
    reportPixels(state, src);
}

void BM_Blur(benchmark::State& state)
{
    const ConvolutionFilter filter = BlurFilter();
    inPlace(state, [&](PixelView v) { ApplyConvolution(v, v, filter, true, true, true); });
}

void BM_Sharpen(benchmark::State& state)
{
    const ConvolutionFilter filter = SharpenFilter();
    inPlace(state, [&](PixelView v) { ApplyConvolution(v, v, filter, true, true, true); });
}

void BM_Negative(benchmark::State& state)
{
    inPlace(state, [](PixelView v) { ApplyNegative(v, v); });
}

void BM_Greyscale(benchmark::State& state)
{
    inPlace(state, [](PixelView v) { ApplyGreyscale(v, v); });
}

void BM_Contrast(benchmark::State& state)
{
    inPlace(state, [](PixelView v) { ApplyContrast(v, v, 60); });
}

void BM_ShiftColours(benchmark::State& state)
{
    inPlace(state, [](PixelView v) { ShiftColours(v, v, 10, -20, 30, 5); });
}

} // namespace

BENCHMARK(BM_LanczosDown)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LanczosUp)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Blur)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sharpen)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Negative)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Greyscale)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Contrast)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShiftColours)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

std::string processorModel()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line))
        if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos)
            return line.substr(line.find(':') + 2);
    return "unknown";
}

// The path called `name`; exits with a message for an unknown or unsupported one.
ResamplePath resamplePathNamed(const char* name)
{
    for (ResamplePath path : {ResamplePath::Baseline, ResamplePath::Avx2, ResamplePath::Avx512})
        if (std::strcmp(name, resamplePathName(path)) == 0) {
            if (!resamplePathSupported(path)) {
                std::fprintf(stderr, "ops_bench: this processor cannot run the %s path\n", name);
                std::exit(2);
            }
            return path;
        }
    std::fprintf(stderr, "ops_bench: unknown resampler path %s (SSE2, AVX2 or AVX-512)\n", name);
    std::exit(2);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--picture") == 0 && i + 1 < argc)
            picturePath = argv[++i];
        else if (std::strcmp(argv[i], "--resample-path") == 0 && i + 1 < argc)
            setResamplePath(resamplePathNamed(argv[++i]));
        else
            rest.push_back(argv[i]);
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::AddCustomContext("processor", processorModel());
    benchmark::AddCustomContext("resample_path", resamplePathName(activeResamplePath()));
    sourcePicture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
