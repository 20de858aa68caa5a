// Codec and geometry benchmarks, each next to its peer run in the same
// process on the same bytes: TIFF reading against libtiff (TIFFReadRGBAImage
// from memory), JPEG decoding and encoding of a 4000 x 3000 picture against
// TurboJPEG, and flip and quarter turns (compared with OpenCV by peers.py).
// Peers marked "_fresh" write into memory allocated every round, as ours
// does; the others reuse one output buffer.
// Names are "<work>/<case>/ours" and "<work>/<case>/<peer>".
#include "imaging/codec/JpegCodec.h"
#include "imaging/codec/TIFFFile.h"
#include "imaging/core/ParallelRows.h"
#include "imaging/geometry/FlipRotate.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tiffio.h>
#include <turbojpeg.h>
#include <vector>

using namespace pixmira;

namespace {

// Each benchmark gets its input from a lazily built static (the photo, its JPEG, or a TIFF cached
// per kind) and then times only its own codec or turn on that input. The TIFF inputs are written
// by libtiff into a MemFile through the client callbacks below, and libtiff reads them back
// through the same callbacks. registerAll gives each work, case and competitor a name, and main
// sets the thread count and registers everything before the library parses its options and runs.
constexpr int kPhotoWidth = 4000;
constexpr int kPhotoHeight = 3000;
constexpr int kTiffWidth = 2000;
constexpr int kTiffHeight = 1500;

// A photo-like picture: smooth gradients, a few edges and sensor noise.
Bitmap24 makePhoto(int w, int h)
{
    // The fixed seed and one draw per pixel, shared by its three channels, give the same picture
    // for a given size on every run. Changing the loop order or the number of draws changes the
    // input, so timings would no longer compare with earlier ones.
    Bitmap24 b(w, h);
    std::mt19937 rng(42);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = b.row(y);
        for (int x = 0; x < w; ++x) {
            const int noise = int(rng() % 9) - 4;
            const int cell = ((x / 97) + (y / 89)) % 3 == 0 ? 60 : 0;
            row[3 * x] = uint8_t(std::clamp(x * 200 / w + cell + noise, 0, 255));
            row[3 * x + 1] = uint8_t(std::clamp(y * 220 / h + noise, 0, 255));
            // Clamping matters at both ends: in the far corner this channel can reach 254 + 30 + 4
            // = 288, which would wrap to 32 in a byte, and noise can take a dark pixel down to -4.
            row[3 * x + 2] = uint8_t(std::clamp((x + y) * 255 / (w + h) + cell / 2 + noise, 0, 255));
        }
    }
    return b;
}

const Bitmap24& photo()
{
    static const Bitmap24 p = makePhoto(kPhotoWidth, kPhotoHeight);
    return p;
}

const std::vector<uint8_t>& photoJpeg()
{
    static const std::vector<uint8_t> j = EncodeJpeg(photo().view(), 90);
    return j;
}

// ---- libtiff over a memory buffer ----

struct MemFile {
    std::vector<uint8_t> bytes;
    toff_t pos = 0;
};

// Hands over at most what is left: with 10 bytes remaining, a request for 16 copies 10 and returns
// 10. At or past the end the count is 0, which libtiff sees as a short read.
tmsize_t memRead(thandle_t h, void* buf, tmsize_t size)
{
    auto* f = static_cast<MemFile*>(h);
    const toff_t n = std::min<toff_t>(toff_t(size), f->pos < f->bytes.size() ? f->bytes.size() - f->pos : 0);
    std::memcpy(buf, f->bytes.data() + f->pos, n);
    f->pos += n;
    return tmsize_t(n);
}
tmsize_t memWrite(thandle_t h, void* buf, tmsize_t size)
{
    auto* f = static_cast<MemFile*>(h);
    // The buffer grows only when a write passes its end, so libtiff can seek back and patch the
    // header without losing what follows. A gap left by seeking past the end is filled with zeros.
    if (f->pos + toff_t(size) > f->bytes.size())
        f->bytes.resize(f->pos + toff_t(size));
    std::memcpy(f->bytes.data() + f->pos, buf, size_t(size));
    f->pos += toff_t(size);
    return size;
}
// toff_t is unsigned, so a negative offset works by wrapping around in the addition. The position
// may land past the end; memRead then returns nothing and memWrite extends the buffer.
toff_t memSeek(thandle_t h, toff_t off, int whence)
{
    auto* f = static_cast<MemFile*>(h);
    if (whence == SEEK_SET)
        f->pos = off;
    else if (whence == SEEK_CUR)
        f->pos += off;
    else
        f->pos = f->bytes.size() + off;
    return f->pos;
}
// Nothing is released here because the caller owns the MemFile. tiffBytes depends on this, taking
// the bytes after TIFFClose.
int memClose(thandle_t)
{
    return 0;
}
toff_t memSize(thandle_t h)
{
    return static_cast<MemFile*>(h)->bytes.size();
}
int memMap(thandle_t h, void** base, toff_t* size)
{
    auto* f = static_cast<MemFile*>(h);
    *base = f->bytes.data();
    *size = f->bytes.size();
    return 1;
}
void memUnmap(thandle_t, void*, toff_t) {}

// The handle keeps the address of f, so f must stay in place and outlive the returned TIFF.
TIFF* openMem(MemFile& f, const char* mode)
{
    return TIFFClientOpen("mem", mode, &f, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap);
}

// The tag values that differ between test files; size, strip height and planar layout are common
// to them.
struct TiffKind {
    uint16_t photometric;
    uint16_t samples;
    uint16_t bits;
    uint16_t compression;
};

const std::map<std::string, TiffKind>& tiffKinds()
{
    static const std::map<std::string, TiffKind> kinds = {
        {"rgb8", {PHOTOMETRIC_RGB, 3, 8, COMPRESSION_NONE}},
        {"rgb8_packbits", {PHOTOMETRIC_RGB, 3, 8, COMPRESSION_PACKBITS}},
        {"rgb16", {PHOTOMETRIC_RGB, 3, 16, COMPRESSION_NONE}},
        {"grey8", {PHOTOMETRIC_MINISBLACK, 1, 8, COMPRESSION_NONE}},
        {"grey16", {PHOTOMETRIC_MINISBLACK, 1, 16, COMPRESSION_NONE}},
        {"palette8", {PHOTOMETRIC_PALETTE, 1, 8, COMPRESSION_NONE}},
        {"bilevel", {PHOTOMETRIC_MINISWHITE, 1, 1, COMPRESSION_NONE}},
        {"bilevel_packbits", {PHOTOMETRIC_MINISWHITE, 1, 1, COMPRESSION_PACKBITS}},
        {"cmyk8", {PHOTOMETRIC_SEPARATED, 4, 8, COMPRESSION_NONE}},
    };
    return kinds;
}

// A TIFF of the kind, written by libtiff from the photo's pixels.
const std::vector<uint8_t>& tiffBytes(const std::string& name)
{
    // References to map elements stay valid when other kinds are added, so callers may hold the
    // result while the cache grows. The benchmarks of one kind therefore read identical bytes.
    static std::map<std::string, std::vector<uint8_t>> cache;
    auto it = cache.find(name);
    if (it != cache.end())
        return it->second;
    const TiffKind k = tiffKinds().at(name);
    const Bitmap24 src = makePhoto(kTiffWidth, kTiffHeight);
    MemFile f;
    TIFF* tif = openMem(f, "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kTiffWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kTiffHeight);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, k.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, k.bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, k.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, k.compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // 1500 rows make 94 strips, the last holding only 12 rows, so readers also meet a short strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    std::vector<uint16_t> map(256 * 3);
    if (k.photometric == PHOTOMETRIC_PALETTE) {
        for (int i = 0; i < 256; ++i) {
            // The table holds 256 reds, then greens, then blues, each 16 bits wide. Multiplying by
            // 257 stretches 255 to 65535; entry 100 becomes 25700, 39835 and 11308.
            map[i] = uint16_t(i * 257);
            map[256 + i] = uint16_t((255 - i) * 257);
            map[512 + i] = uint16_t((i * 3 % 256) * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
    }
    // Bits are rounded up to whole bytes: a row takes 250 bytes for bilevel, 6000 for rgb8 and
    // 12000 for rgb16.
    const std::size_t rowBytes = (std::size_t(kTiffWidth) * k.samples * k.bits + 7) / 8;
    std::vector<uint8_t> row(rowBytes);
    for (int y = 0; y < kTiffHeight; ++y) {
        const uint8_t* s = src.row(y);
        // Bilevel pixels are only ORed in, so bits of the previous row would remain without this.
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < kTiffWidth; ++x) {
            const uint8_t grey = s[3 * x + 1];
            if (k.bits == 1) {
                // Pixels are packed from the high bit down: x = 10 sets 0x20 in byte 1. Leaving
                // noise aside, the green gradient first exceeds 128 at row 880, so the picture
                // holds both values.
                if (grey > 128)
                    row[x / 8] |= uint8_t(0x80 >> (x % 8));
            } else {
                for (int c = 0; c < k.samples; ++c) {
                    // A single sample takes the green channel. Otherwise the first three samples
                    // reverse the bitmap's blue-green-red order, and a fourth gets a quarter of
                    // green, at most 63.
                    const uint8_t v = k.samples == 1 ? grey : c < 3 ? s[3 * x + 2 - c] : uint8_t(grey / 4);
                    if (k.bits == 8) {
                        row[std::size_t(x) * k.samples + c] = v;
                    } else {
                        // Both bytes of the result are equal (0xAB becomes 0xABAB), so the sample
                        // reads the same in either byte order.
                        const uint16_t w = uint16_t(v * 257);
                        std::memcpy(&row[(std::size_t(x) * k.samples + c) * 2], &w, 2);
                    }
                }
            }
        }
        TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    }
    // Closing writes the pending strip data and the directory, so the bytes are complete only
    // after this call and must not be moved out earlier.
    TIFFClose(tif);
    return cache[name] = std::move(f.bytes);
}

// Input is prepared before the loop; allocating and freeing the decoded bitmap falls inside each
// timed round.
void tiffOurs(benchmark::State& state, const std::string& kind)
{
    const auto& bytes = tiffBytes(kind);
    for (auto _ : state) {
        Bitmap24 b = ReadTIFF(bytes);
        benchmark::DoNotOptimize(b.data());
    }
}

void tiffLibtiff(benchmark::State& state, const std::string& kind)
{
    // The handler is global to the process; without one, libtiff prints no warnings during the
    // timed rounds.
    TIFFSetWarningHandler(nullptr);
    MemFile f;
    f.bytes = tiffBytes(kind);
    std::vector<uint32_t> raster(std::size_t(kTiffWidth) * kTiffHeight);
    for (auto _ : state) {
        // The previous round left the position wherever its last read ended, while opening expects
        // to find the header first.
        f.pos = 0;
        // The "m" turns memory mapping off, so strip data comes through memRead, with its copy, as
        // from an ordinary file. Opening is timed too, since ReadTIFF also starts from raw bytes.
        TIFF* tif = openMem(f, "rm");
        // Top-left orientation asks for rows from the top down, where libtiff's default raster
        // starts at the bottom. The final 0 lets reading go on after an error.
        TIFFReadRGBAImageOriented(tif, kTiffWidth, kTiffHeight, raster.data(), ORIENTATION_TOPLEFT, 0);
        TIFFClose(tif);
        benchmark::DoNotOptimize(raster.data());
    }
}

// libtiff into a raster allocated every round, as a program that opens a
// picture does.
void tiffLibtiffFresh(benchmark::State& state, const std::string& kind)
{
    TIFFSetWarningHandler(nullptr);
    MemFile f;
    f.bytes = tiffBytes(kind);
    for (auto _ : state) {
        f.pos = 0;
        TIFF* tif = openMem(f, "rm");
        // The memory, 12,000,000 bytes, is not cleared first, unlike a vector, so its pages are
        // first touched by the decoding itself.
        auto* raster = static_cast<uint32_t*>(_TIFFmalloc(tmsize_t(sizeof(uint32_t)) * kTiffWidth * kTiffHeight));
        TIFFReadRGBAImageOriented(tif, kTiffWidth, kTiffHeight, raster, ORIENTATION_TOPLEFT, 0);
        TIFFClose(tif);
        benchmark::DoNotOptimize(raster);
        _TIFFfree(raster);
    }
}

// ---- JPEG ----

void jpegDecodeOurs(benchmark::State& state)
{
    const auto& jpeg = photoJpeg();
    for (auto _ : state) {
        Bitmap24 b = DecodeJpeg(jpeg);
        benchmark::DoNotOptimize(b.data());
    }
}

void jpegDecodeTurbo(benchmark::State& state)
{
    const auto& jpeg = photoJpeg();
    tjhandle tj = tjInitDecompress();
    // TurboJPEG must step by the bitmap's own row size, in bytes, for each row to land where
    // Bitmap24 keeps it.
    const int pitch = int(Bitmap24::strideFor(kPhotoWidth));
    Bitmap24 out(kPhotoWidth, kPhotoHeight); // a buffer reused by every round
    for (auto _ : state) {
        tjDecompress2(tj, jpeg.data(), jpeg.size(), out.data(), kPhotoWidth, pitch, kPhotoHeight, TJPF_BGR, 0);
        benchmark::DoNotOptimize(out.data());
    }
    tjDestroy(tj);
}

// The same decoding into a new buffer every round, as a program that opens
// a picture does (the first touch of fresh memory is part of the work).
void jpegDecodeTurboFresh(benchmark::State& state)
{
    const auto& jpeg = photoJpeg();
    tjhandle tj = tjInitDecompress();
    const int pitch = int(Bitmap24::strideFor(kPhotoWidth));
    for (auto _ : state) {
        // Plain new[] leaves the bytes unset; std::make_unique would zero the whole buffer and add
        // that to the timing.
        std::unique_ptr<uint8_t[]> out(new uint8_t[std::size_t(pitch) * kPhotoHeight]);
        tjDecompress2(tj, jpeg.data(), jpeg.size(), out.get(), kPhotoWidth, pitch, kPhotoHeight, TJPF_BGR, 0);
        benchmark::DoNotOptimize(out.get());
    }
    tjDestroy(tj);
}

void jpegEncodeOurs(benchmark::State& state)
{
    for (auto _ : state) {
        auto j = EncodeJpeg(photo().view(), 90);
        benchmark::DoNotOptimize(j.data());
    }
}

void jpegEncodeTurbo(benchmark::State& state)
{
    tjhandle tj = tjInitCompress();
    for (auto _ : state) {
        // A null pointer makes TurboJPEG allocate the output itself, so each round pays for a new
        // buffer and must release it with tjFree.
        unsigned char* buf = nullptr;
        unsigned long size = 0;
        tjCompress2(tj, photo().data(), kPhotoWidth, int(photo().stride()), kPhotoHeight, TJPF_BGR, &buf, &size,
                    TJSAMP_420, 90, TJFLAG_ACCURATEDCT);
        benchmark::DoNotOptimize(buf);
        tjFree(buf);
    }
    tjDestroy(tj);
}

// ---- Flip and quarter turns ----

void geometry(benchmark::State& state, const std::function<Bitmap24(ConstPixelView)>& op)
{
    // Taking the view here builds the photo before timing starts; the view stays valid because the
    // photo is static.
    const ConstPixelView v = photo().view();
    for (auto _ : state) {
        Bitmap24 b = op(v);
        benchmark::DoNotOptimize(b.data());
    }
}

int registerAll()
{
    for (const auto& [name, kind] : tiffKinds()) {
        (void)kind;
        // The library copies both the name and the argument, so the temporary string may go. Wall
        // time is used because CPU time of the calling thread would miss work done on other
        // imaging threads.
        benchmark::RegisterBenchmark(("TiffRead/" + name + "/ours").c_str(), tiffOurs, name)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("TiffRead/" + name + "/libtiff").c_str(), tiffLibtiff, name)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("TiffRead/" + name + "/libtiff_fresh").c_str(), tiffLibtiffFresh, name)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    // The size in these names is plain text and has to be changed together with kPhotoWidth and
    // kPhotoHeight.
    benchmark::RegisterBenchmark("JpegDecode/4000x3000/ours", jpegDecodeOurs)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("JpegDecode/4000x3000/turbojpeg", jpegDecodeTurbo)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("JpegDecode/4000x3000/turbojpeg_fresh", jpegDecodeTurboFresh)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("JpegEncode/4000x3000/ours", jpegEncodeOurs)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("JpegEncode/4000x3000/turbojpeg", jpegEncodeTurbo)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // Each callable is copied into its registration, so this local list need not live until the
    // benchmarks run.
    const std::vector<std::pair<std::string, std::function<Bitmap24(ConstPixelView)>>> ops = {
        {"flip", [](ConstPixelView v) { return FlipReverse(true, false, v); }},
        {"mirror", [](ConstPixelView v) { return FlipReverse(false, true, v); }},
        {"rotate_left", [](ConstPixelView v) { return Rotate90(90, v); }},
        {"rotate_right", [](ConstPixelView v) { return Rotate90(270, v); }},
    };
    for (const auto& [name, op] : ops)
        benchmark::RegisterBenchmark(("Geometry/" + name + "/ours").c_str(), geometry, op)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    return 0;
}

} // namespace

// PIXMIRA_BENCH_THREADS sets the number of imaging threads (default: one
// per core), so that peers.py can compare on one core as well.
int main(int argc, char** argv)
{
    // Set before any benchmark runs, so the inputs and all timed rounds use the same thread count.
    if (const char* threads = std::getenv("PIXMIRA_BENCH_THREADS"))
        setImagingThreadCount(std::atoi(threads));
    registerAll();
    // Initialize removes the options it knows from argv, so whatever the next check still finds is
    // a mistake and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
