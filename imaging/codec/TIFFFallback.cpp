#include "TIFFFallback.h"

#include "imaging/codec/DecodeLimits.h"
#include "imaging/codec/TIFFFile.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <tiffio.h>
#include <vector>

namespace pixmira {

namespace {

// libtiff's single allocations (a strip or tile buffer, a tag's values) stay
// below this; the decoded picture itself is bounded by DecodeLimits.h.
constexpr tmsize_t kMaxSingleAllocation = tmsize_t(1) << 30;
// Rows are converted in bands of whole strips or tiles of at most about this
// many pixels (16 MB of RGBA).
constexpr uint64_t kBandPixels = uint64_t(4) << 20;

// The file's bytes as libtiff's client I/O, with the first error libtiff
// reported.
struct Source {
    std::span<const uint8_t> bytes;
    uint64_t position = 0;
    std::string error;
};

tmsize_t readBytes(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* source = static_cast<Source*>(handle);
    if (size <= 0 || source->position >= source->bytes.size())
        return 0;
    const uint64_t n = std::min<uint64_t>(uint64_t(size), source->bytes.size() - source->position);
    std::memcpy(buffer, source->bytes.data() + source->position, n);
    source->position += n;
    return tmsize_t(n);
}

tmsize_t writeNothing(thandle_t, void*, tmsize_t)
{
    return 0;
}

toff_t seek(thandle_t handle, toff_t offset, int whence)
{
    auto* source = static_cast<Source*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = source->position;
    else if (whence == SEEK_END)
        base = source->bytes.size();
    else if (whence != SEEK_SET)
        return toff_t(-1);
    // libtiff passes offsets as unsigned 64-bit numbers; a wrap-around means
    // a position before the start.
    if (offset > UINT64_MAX - base)
        return toff_t(-1);
    source->position = base + offset; // beyond the end reads nothing
    return source->position;
}

int closeNothing(thandle_t)
{
    return 0;
}
toff_t sizeOf(thandle_t handle)
{
    return static_cast<Source*>(handle)->bytes.size();
}

// The bytes as libtiff's "mapped file", as TIFFOpen maps a file: libtiff
// only reads a mapping opened for reading. Its unmapped path reads some
// valid tiled files wrongly (libtiff 4.5: "Invalid tile byte count").
int mapBytes(thandle_t handle, void** base, toff_t* size)
{
    auto* source = static_cast<Source*>(handle);
    *base = const_cast<uint8_t*>(source->bytes.data());
    *size = source->bytes.size();
    return 1;
}
void unmapNothing(thandle_t, void*, toff_t) {}

int keepFirstError(TIFF*, void* userData, const char* module, const char* format, va_list arguments)
{
    auto* source = static_cast<Source*>(userData);
    if (source->error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        source->error = module && *module ? std::string(module) + ": " + text : std::string(text);
    }
    return 1; // handled: nothing goes to stderr
}

int ignoreWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

[[noreturn]] void fail(const std::string& reason)
{
    throw EGraphicFormat("TIFF (libtiff): " + reason);
}

// A grey or RGB picture of wide samples, read as its samples in whole strips
// or tiles: first for the range of its values, then through that range.
// libtiff gives the samples in the machine's byte order.
TIFFPicture readWideSamples(TIFF* tif, uint32_t width, uint32_t height, const WideSamples& layout, const Source& source)
{
    const auto failDecoding = [&] { fail(source.error.empty() ? "cannot decode the picture" : source.error); };
    std::vector<uint8_t> buffer;
    // Calls visit(run, x, y, pixels) for each row of each strip or tile.
    const auto forEachRun = [&](auto visit) {
        if (TIFFIsTiled(tif)) {
            uint32_t tileWidth = 0, tileLength = 0;
            TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
            TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
            const tmsize_t tileBytes = TIFFTileSize(tif);
            const tmsize_t rowBytes = TIFFTileRowSize(tif);
            if (tileWidth == 0 || tileLength == 0 || tileBytes <= 0 || rowBytes <= 0)
                fail("invalid tile size");
            buffer.resize(std::size_t(tileBytes));
            for (uint32_t y = 0; y < height; y += tileLength)
                for (uint32_t x = 0; x < width; x += tileWidth) {
                    std::fill(buffer.begin(), buffer.end(), uint8_t(0));
                    const tmsize_t got =
                        TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x, y, 0, 0), buffer.data(), tileBytes);
                    if (got < 0)
                        failDecoding();
                    const uint32_t rows = std::min(tileLength, height - y);
                    for (uint32_t r = 0; r < rows; ++r)
                        visit(buffer.data() + std::size_t(r) * std::size_t(rowBytes), x, y + r,
                              std::min(tileWidth, width - x));
                }
            return;
        }
        uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, height);
        const tmsize_t stripBytes = TIFFStripSize(tif);
        const tmsize_t rowBytes = TIFFScanlineSize(tif);
        if (stripBytes <= 0 || rowBytes <= 0)
            fail("invalid strip size");
        buffer.resize(std::size_t(stripBytes));
        uint32_t strip = 0;
        for (uint32_t y = 0; y < height; y += rowsPerStrip, ++strip) {
            std::fill(buffer.begin(), buffer.end(), uint8_t(0));
            if (TIFFReadEncodedStrip(tif, strip, buffer.data(), stripBytes) < 0)
                failDecoding();
            const uint32_t rows = std::min(rowsPerStrip, height - y);
            for (uint32_t r = 0; r < rows; ++r)
                visit(buffer.data() + std::size_t(r) * std::size_t(rowBytes), 0, y + r, width);
        }
    };

    SampleValueRange range;
    forEachRun([&](const uint8_t* run, uint32_t, uint32_t, uint32_t pixels) {
        AddSamplesToRange(run, pixels, layout, range);
    });
    Bitmap24 picture(static_cast<int>(width), static_cast<int>(height));
    std::vector<double> scratch;
    forEachRun([&](const uint8_t* run, uint32_t x, uint32_t y, uint32_t pixels) {
        MapSamplesToBgr(run, pixels, layout, range, picture.row(static_cast<int>(y)) + std::size_t(x) * 3, scratch);
    });
    return {std::move(picture), range};
}

struct CloseTiff {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
struct FreeOptions {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

} // namespace

TIFFPicture ReadTIFFPictureWithLibtiff(std::span<const uint8_t> bytes)
{
    Source source{bytes, 0, {}};
    std::unique_ptr<TIFFOpenOptions, FreeOptions> options(TIFFOpenOptionsAlloc());
    if (!options)
        fail("out of memory");
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxSingleAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepFirstError, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignoreWarning, nullptr);
    std::unique_ptr<TIFF, CloseTiff> tif(TIFFClientOpenExt("picture", "r", &source, readBytes, writeNothing, seek,
                                                           closeNothing, sizeOf, mapBytes, unmapNothing,
                                                           options.get()));
    if (!tif)
        fail(source.error.empty() ? "not a TIFF file" : source.error);

    uint32_t width = 0, height = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    if (width == 0 || height == 0)
        fail("no image dimensions");
    const uint64_t pixels = uint64_t(width) * height;
    if (pictureTooLarge(pixels))
        fail("image too large");
    if (inputTooSmallFor(pixels, bytes.size()))
        fail("image data is missing or truncated");

    // An unknown compression would decode as a black picture: refused here.
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    if (!TIFFIsCODECConfigured(compression))
        fail("compression scheme " + std::to_string(compression) + " is not supported");

    uint16_t bits = 1, samples = 1, sampleFormat = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
    uint16_t photometric = 0;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
    if (!TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    if (const auto wide =
            WideSamplesOf(bits, sampleFormat, photometric, samples, std::endian::native == std::endian::big)) {
        if (samples > 1 && planar != PLANARCONFIG_CONTIG)
            fail("separate planes of " + std::to_string(bits) + "-bit samples are not supported");
        return readWideSamples(tif.get(), width, height, *wide, source);
    }

    char message[1024] = {};
    TIFFRGBAImage image{};
    if (!TIFFRGBAImageOK(tif.get(), message) || !TIFFRGBAImageBegin(&image, tif.get(), 0, message))
        fail(message[0] ? message : source.error);
    struct EndImage {
        TIFFRGBAImage* image;
        ~EndImage() { TIFFRGBAImageEnd(image); }
    } end{&image};
    image.req_orientation = ORIENTATION_TOPLEFT;

    // Bands of whole strips or tiles, so that no strip is decoded twice,
    // unless one strip alone is larger than a band.
    uint32_t unitRows = 0;
    if (TIFFIsTiled(tif.get()))
        TIFFGetField(tif.get(), TIFFTAG_TILELENGTH, &unitRows);
    else
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &unitRows);
    unitRows = std::clamp<uint32_t>(unitRows, 1, height);
    const uint32_t bandLimit = uint32_t(std::clamp<uint64_t>(kBandPixels / width, 1, height));
    const uint32_t bandRows = unitRows <= bandLimit ? std::max(unitRows, bandLimit / unitRows * unitRows) : bandLimit;

    // Orientations with the first row at the bottom: libtiff turns each band
    // upside down, and the bands go from the bottom up.
    const bool bottomUp = image.orientation == ORIENTATION_BOTLEFT || image.orientation == ORIENTATION_BOTRIGHT ||
                          image.orientation == ORIENTATION_LEFTBOT || image.orientation == ORIENTATION_RIGHTBOT;

    Bitmap24 picture(static_cast<int>(width), static_cast<int>(height));
    std::vector<uint32_t> raster(std::size_t(width) * bandRows);
    for (uint32_t first = 0; first < height; first += bandRows) {
        const uint32_t rows = std::min(bandRows, height - first);
        std::fill(raster.begin(), raster.end(), 0u);
        image.row_offset = static_cast<int>(first);
        if (!TIFFRGBAImageGet(&image, raster.data(), width, rows))
            fail(source.error.empty() ? "cannot decode the picture" : source.error);
        for (uint32_t r = 0; r < rows; ++r) {
            const uint32_t y = bottomUp ? height - first - rows + r : first + r;
            const uint32_t* in = raster.data() + std::size_t(r) * width;
            uint8_t* out = picture.row(static_cast<int>(y));
            for (uint32_t x = 0; x < width; ++x, out += 3) {
                const uint32_t abgr = in[x];
                out[0] = uint8_t(TIFFGetB(abgr));
                out[1] = uint8_t(TIFFGetG(abgr));
                out[2] = uint8_t(TIFFGetR(abgr));
            }
        }
    }
    return {std::move(picture), std::nullopt};
}

Bitmap24 ReadTIFFWithLibtiff(std::span<const uint8_t> bytes)
{
    return ReadTIFFPictureWithLibtiff(bytes).picture;
}

TIFFPicture ReadTIFFPicture(std::span<const uint8_t> bytes)
{
    std::exception_ptr refused;
    try {
        TTIFFFile file;
        file.read(bytes);
        // A tiled picture has no strips: the reader takes its file from
        // offset 0 as one strip, which gives noise. libtiff reads the tiles.
        const auto& entries = file.entries();
        auto has = [&](uint16_t tag) {
            return std::any_of(entries.begin(), entries.end(), [tag](const auto& e) { return e.tag == tag; });
        };
        if (!has(TIFFTAG_STRIPOFFSETS) && has(TIFFTAG_TILEOFFSETS)) {
            try {
                return ReadTIFFPictureWithLibtiff(bytes);
            } catch (const EGraphicFormat&) {
            }
        }
        return {file.takeBitmap(), file.valueRange()};
    } catch (const EGraphicFormat&) {
        refused = std::current_exception();
    }
    try {
        return ReadTIFFPictureWithLibtiff(bytes);
    } catch (const EGraphicFormat&) {
        std::rethrow_exception(refused);
    }
}

Bitmap24 ReadTIFFWithFallback(std::span<const uint8_t> bytes)
{
    return ReadTIFFPicture(bytes).picture;
}

} // namespace pixmira
