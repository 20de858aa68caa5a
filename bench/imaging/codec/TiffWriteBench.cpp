// Saving a 4000 x 3000 picture as an uncompressed TIFF, next to libtiff's
// TIFFWriteScanline loop on the same pixels in the same run (part of
// codec_bench; peers.py prints the ratios):
//  - TiffSave/.../ours: the program's save, written atomically and flushed to
//    the disk (temporary file, fsync, rename, folder fsync);
//    .../libtiff: the scanline loop into the file, as libtiff's tools write;
//    .../libtiff_durable: the same loop made as durable as ours (the same
//    temporary file, fsync and rename), the like-for-like comparison.
//  - TiffEncode/.../ours and .../libtiff: the same encodings into memory,
//    without the disk.
// Both sides turn the picture's blue-green-red rows into red-green-blue.
#include "imaging/codec/TIFFWriter.h"
#include "imaging/core/Bitmap24.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

using namespace pixmira;

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

const Bitmap24& picture()
{
    static const Bitmap24 p = [] {
        Bitmap24 b(kWidth, kHeight);
        std::mt19937 rng(11);
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* row = b.row(y);
            for (int x = 0; x < kWidth; ++x) {
                const int noise = int(rng() % 9) - 4;
                row[3 * x] = uint8_t(std::clamp(x * 200 / kWidth + noise, 0, 255));
                row[3 * x + 1] = uint8_t(std::clamp(y * 220 / kHeight + noise, 0, 255));
                row[3 * x + 2] = uint8_t(std::clamp((x + y) * 255 / (kWidth + kHeight) + noise, 0, 255));
            }
        }
        return b;
    }();
    return p;
}

// A folder of the benchmark's own beside the system's temporary files.
const std::filesystem::path& folder()
{
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("pixmira-tiffsave-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        std::atexit([] { std::filesystem::remove_all(folder()); });
        return d;
    }();
    return dir;
}

void setTags(TIFF* tif)
{
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
}

// The scanline loop: each row turned into red-green-blue, then written.
void writeScanlines(TIFF* tif)
{
    setTags(tif);
    std::vector<uint8_t> row(std::size_t(kWidth) * 3);
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t* s = picture().row(y);
        for (int x = 0; x < kWidth; ++x) {
            row[3 * x] = s[3 * x + 2];
            row[3 * x + 1] = s[3 * x + 1];
            row[3 * x + 2] = s[3 * x];
        }
        TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    }
}

void saveOurs(benchmark::State& state)
{
    const auto target = folder() / "ours.tif";
    for (auto _ : state)
        SaveTIFF(target, picture().view());
}

void saveLibtiff(benchmark::State& state)
{
    const std::string target = (folder() / "libtiff.tif").string();
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(target.c_str(), "w");
        writeScanlines(tif);
        TIFFClose(tif);
    }
}

void saveLibtiffDurable(benchmark::State& state)
{
    const auto target = folder() / "durable.tif";
    const auto temporary = folder() / ".durable.tif.tmp";
    for (auto _ : state) {
        const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        TIFF* tif = TIFFFdOpen(fd, temporary.c_str(), "w");
        writeScanlines(tif);
        TIFFFlush(tif);
        ::fsync(fd);
        TIFFClose(tif); // closes fd
        std::rename(temporary.c_str(), target.c_str());
        const int dir = ::open(folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(dir);
        ::close(dir);
    }
}

void encodeOurs(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<uint8_t> bytes = EncodeTIFF(picture().view());
        benchmark::DoNotOptimize(bytes.data());
    }
}

// libtiff into a growing memory buffer, as ours.
struct Memory {
    std::vector<uint8_t> bytes;
    toff_t position = 0;
};

void encodeLibtiff(benchmark::State& state)
{
    auto write = [](thandle_t h, void* data, tmsize_t size) -> tmsize_t {
        auto* m = static_cast<Memory*>(h);
        if (m->position + toff_t(size) > m->bytes.size())
            m->bytes.resize(m->position + toff_t(size));
        std::memcpy(m->bytes.data() + m->position, data, std::size_t(size));
        m->position += toff_t(size);
        return size;
    };
    auto read = [](thandle_t, void*, tmsize_t) -> tmsize_t { return 0; };
    auto seek = [](thandle_t h, toff_t offset, int whence) -> toff_t {
        auto* m = static_cast<Memory*>(h);
        m->position = whence == SEEK_SET   ? offset
                      : whence == SEEK_CUR ? m->position + offset
                                           : m->bytes.size() + offset;
        return m->position;
    };
    auto close = [](thandle_t) { return 0; };
    auto size = [](thandle_t h) -> toff_t { return static_cast<Memory*>(h)->bytes.size(); };
    auto map = [](thandle_t, void**, toff_t*) { return 0; };
    auto unmap = [](thandle_t, void*, toff_t) {};
    for (auto _ : state) {
        Memory m;
        TIFF* tif = TIFFClientOpen("memory", "w", &m, read, write, seek, close, size, map, unmap);
        writeScanlines(tif);
        TIFFClose(tif);
        benchmark::DoNotOptimize(m.bytes.data());
    }
}

[[maybe_unused]] const int registered = [] {
    for (const auto& [name, fn] : std::vector<std::pair<const char*, void (*)(benchmark::State&)>>{
             {"TiffSave/4000x3000/ours", saveOurs},
             {"TiffSave/4000x3000/libtiff", saveLibtiff},
             {"TiffSave/4000x3000/libtiff_durable", saveLibtiffDurable},
             {"TiffEncode/4000x3000/ours", encodeOurs},
             {"TiffEncode/4000x3000/libtiff", encodeLibtiff},
         })
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime();
    return 0;
}();

} // namespace
