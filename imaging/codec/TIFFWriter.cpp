#include "TIFFWriter.h"

#include "common/AtomicFile.h"
#include "imaging/codec/PictureError.h"
#include "imaging/codec/PixelSizeMetadata.h"
#include "imaging/codec/TIFFTags.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <tiffio.h>
#include <unistd.h>

namespace pixmira {

namespace {

// Strips of about this many bytes before compression: small enough for
// readers to decode them in parallel, large enough that the directory stays
// short.
constexpr std::size_t kStripBytes = 256 * 1024;

// A classic TIFF file addresses its bytes with 32 bits.
constexpr uint64_t kMaxFileBytes = std::numeric_limits<uint32_t>::max();

// Where libtiff's bytes go: memory or a file. libtiff writes the header,
// then the strips, then the directory, and may seek back to link it; the
// exact resolution is written over libtiff's afterwards (see
// recordExactResolution).
class Output {
public:
    virtual ~Output() = default;
    // False on failure, with errno set.
    virtual bool writeAt(uint64_t offset, const uint8_t* data, std::size_t size) = 0;
    // The bytes read (fewer at the end), or -1 with errno set.
    virtual long readAt(uint64_t offset, uint8_t* data, std::size_t size) = 0;
    virtual uint64_t size() const = 0;
};

class MemoryOutput final : public Output {
public:
    explicit MemoryOutput(std::size_t expected) { bytes_.reserve(expected); }
    bool writeAt(uint64_t offset, const uint8_t* data, std::size_t size) override
    {
        if (offset + size > bytes_.size())
            bytes_.resize(offset + size);
        std::memcpy(bytes_.data() + offset, data, size);
        return true;
    }
    long readAt(uint64_t offset, uint8_t* data, std::size_t size) override
    {
        if (offset >= bytes_.size())
            return 0;
        const std::size_t n = std::min<std::size_t>(size, bytes_.size() - offset);
        std::memcpy(data, bytes_.data() + offset, n);
        return long(n);
    }
    uint64_t size() const override { return bytes_.size(); }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// The temporary file of an atomic replace. Every few megabytes the kernel is
// asked to start writing them to the disk, so that the flush at the end has
// little left to wait for.
class FileOutput final : public Output {
public:
    explicit FileOutput(int fd) : fd_(fd) {}
    bool writeAt(uint64_t offset, const uint8_t* data, std::size_t size) override
    {
        while (size > 0) {
            const ssize_t n = ::pwrite(fd_, data, size, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0)
                    errno = EIO;
                return false;
            }
            data += n, size -= std::size_t(n), offset += uint64_t(n);
        }
        size_ = std::max(size_, offset);
        if (size_ - started_ >= kWritebackBytes) {
            ::sync_file_range(fd_, off_t(started_), off_t(size_ - started_), SYNC_FILE_RANGE_WRITE);
            started_ = size_;
        }
        return true;
    }
    long readAt(uint64_t offset, uint8_t* data, std::size_t size) override
    {
        for (;;) {
            const ssize_t n = ::pread(fd_, data, size, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR)
                continue;
            return long(n);
        }
    }
    uint64_t size() const override { return size_; }

private:
    static constexpr uint64_t kWritebackBytes = 8 << 20;
    int fd_;
    uint64_t size_ = 0;
    uint64_t started_ = 0;
};

// libtiff's view of an Output: a position, and the first failure with its
// reason, so that a failed save reports the system's reason rather than
// libtiff's wording.
struct Stream {
    Output& output;
    uint64_t position = 0;
    int systemError = 0;
    bool tooLarge = false;
    std::string libtiffError;

    bool failed() const { return systemError != 0 || tooLarge || !libtiffError.empty(); }
};

tmsize_t readProc(thandle_t handle, void* data, tmsize_t size)
{
    auto& s = *static_cast<Stream*>(handle);
    const long n = s.output.readAt(s.position, static_cast<uint8_t*>(data), std::size_t(size));
    if (n < 0)
        return -1;
    s.position += uint64_t(n);
    return n;
}

tmsize_t writeProc(thandle_t handle, void* data, tmsize_t size)
{
    auto& s = *static_cast<Stream*>(handle);
    if (s.position + uint64_t(size) > kMaxFileBytes) {
        s.tooLarge = true;
        return -1;
    }
    try {
        if (!s.output.writeAt(s.position, static_cast<const uint8_t*>(data), std::size_t(size))) {
            if (s.systemError == 0)
                s.systemError = errno;
            return -1;
        }
    } catch (const std::bad_alloc&) { // nothing may be thrown through libtiff
        if (s.systemError == 0)
            s.systemError = ENOMEM;
        return -1;
    }
    s.position += uint64_t(size);
    return size;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto& s = *static_cast<Stream*>(handle);
    switch (whence) {
    case SEEK_SET:
        s.position = offset;
        break;
    case SEEK_CUR:
        s.position += offset;
        break;
    case SEEK_END:
        s.position = s.output.size() + offset;
        break;
    default:
        return toff_t(-1);
    }
    return s.position;
}

int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    return static_cast<Stream*>(handle)->output.size();
}

int mapNothing(thandle_t, void**, toff_t*)
{
    return 0;
}

void unmapNothing(thandle_t, void*, toff_t) {}

int keepFirstError(TIFF*, void* handle, const char* module, const char* format, va_list arguments)
{
    auto& s = *static_cast<Stream*>(handle);
    if (s.libtiffError.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        s.libtiffError = module && *module ? std::string(module) + ": " + text : std::string(text);
    }
    return 1; // handled: nothing goes to stderr
}

int ignoreWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct CloseTiff {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
struct FreeOptions {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

uint32_t read32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// libtiff keeps a resolution as a float and writes the fraction nearest to
// that float: 1 / 0.37 pixels per micrometre would become 11335957/4194304
// instead of 100/37, and readers would see 0.36999998 um. The fractions of
// TiffResolutionFor are written over libtiff's in the finished file's
// directory (little-endian, one directory, each value 8 bytes of its own).
bool recordExactResolution(Output& output, TiffRational across, TiffRational down)
{
    uint8_t header[8];
    if (output.readAt(0, header, sizeof header) != long(sizeof header))
        return false;
    const uint64_t directory = read32(header + 4);
    uint8_t countBytes[2];
    if (output.readAt(directory, countBytes, 2) != 2)
        return false;
    const std::size_t count = std::size_t(countBytes[0]) | std::size_t(countBytes[1]) << 8;
    std::vector<uint8_t> entries(count * 12);
    if (output.readAt(directory + 2, entries.data(), entries.size()) != long(entries.size()))
        return false;
    int patched = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* e = entries.data() + i * 12;
        const uint16_t tag = uint16_t(e[0] | e[1] << 8);
        const uint16_t type = uint16_t(e[2] | e[3] << 8);
        if ((tag != kTagXResolution && tag != kTagYResolution) || type != kTypeRational || read32(e + 4) != 1)
            continue;
        const TiffRational r = tag == kTagXResolution ? across : down;
        uint8_t value[8];
        put32(value, r.numerator);
        put32(value + 4, r.denominator);
        if (!output.writeAt(read32(e + 8), value, sizeof value))
            return false;
        ++patched;
    }
    return patched == 2;
}

class Encoder {
public:
    Encoder(ConstPixelView picture, const TiffWriteOptions& options) : picture_(picture), options_(options)
    {
        if (picture.empty())
            throw EInvalidGraphic("TIFF: The picture is empty");
        width_ = std::size_t(picture.width);
        rowBytes_ = width_ * 3;
        rowsPerStrip_ = std::clamp<std::size_t>(kStripBytes / rowBytes_, 1, std::size_t(picture.height));
        strips_ = (std::size_t(picture.height) + rowsPerStrip_ - 1) / rowsPerStrip_;
    }

    uint64_t uncompressedSize() const { return uint64_t(rowBytes_) * uint64_t(picture_.height); }

    // Writes the file; `shown` names it in errors.
    void encode(Output& output, const std::string& shown) const
    {
        Stream stream{output};
        std::unique_ptr<TIFFOpenOptions, FreeOptions> openOptions(TIFFOpenOptionsAlloc());
        TIFFOpenOptionsSetErrorHandlerExtR(openOptions.get(), keepFirstError, &stream);
        TIFFOpenOptionsSetWarningHandlerExtR(openOptions.get(), ignoreWarning, nullptr);
        // "l": little-endian, as the program's own reader was first written for.
        std::unique_ptr<TIFF, CloseTiff> tif(TIFFClientOpenExt(shown.c_str(), "wl", &stream, readProc, writeProc,
                                                               seekProc, closeProc, sizeProc, mapNothing, unmapNothing,
                                                               openOptions.get()));
        if (!tif)
            fail(stream, shown);
        setTags(tif.get());

        std::vector<uint8_t> strip(rowsPerStrip_ * rowBytes_);
        for (std::size_t s = 0; s < strips_; ++s) {
            const std::size_t rows = rowsIn(s);
            for (std::size_t r = 0; r < rows; ++r)
                swapToRgb(picture_.row(int(s * rowsPerStrip_ + r)), strip.data() + r * rowBytes_, width_);
            // libtiff may change the samples in place (the predictor): they are refilled for every strip.
            if (TIFFWriteEncodedStrip(tif.get(), uint32_t(s), strip.data(), tmsize_t(rows * rowBytes_)) < 0)
                fail(stream, shown);
        }
        if (!TIFFWriteDirectory(tif.get()) || stream.failed())
            fail(stream, shown);
        tif.reset();
        if (stream.failed())
            fail(stream, shown);
        if (calibrated() &&
            !recordExactResolution(output, TiffResolutionFor(options_.umPerPixel), TiffResolutionFor(umPerPixelDown())))
            fail(stream, shown);
    }

private:
    bool calibrated() const { return options_.umPerPixel > 0.0; }
    double umPerPixelDown() const
    {
        return options_.umPerPixelDown > 0.0 ? options_.umPerPixelDown : options_.umPerPixel;
    }

    std::size_t rowsIn(std::size_t strip) const
    {
        return std::min(rowsPerStrip_, std::size_t(picture_.height) - strip * rowsPerStrip_);
    }

    void setTags(TIFF* tif) const
    {
        uint16_t compression = COMPRESSION_NONE;
        if (options_.compression == TiffCompression::PackBits)
            compression = COMPRESSION_PACKBITS;
        else if (options_.compression == TiffCompression::Deflate)
            compression = COMPRESSION_ADOBE_DEFLATE;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(picture_.width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(picture_.height));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(rowsPerStrip_));
        TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
        if (options_.compression == TiffCompression::Deflate)
            TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        if (calibrated()) {
            TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, ImageJDescription().c_str());
            // Pixels per micrometre; the exact fractions follow (recordExactResolution).
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, 1.0 / options_.umPerPixel);
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, 1.0 / umPerPixelDown());
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(kTiffResolutionUnit));
        }
    }

    // Blue-green-red pixels to red-green-blue samples.
    static void swapToRgb(const uint8_t* bgr, uint8_t* rgb, std::size_t pixels)
    {
        for (std::size_t i = 0; i < pixels; ++i, bgr += 3, rgb += 3) {
            const uint8_t b = bgr[0], g = bgr[1], r = bgr[2];
            rgb[0] = r;
            rgb[1] = g;
            rgb[2] = b;
        }
    }

    [[noreturn]] static void fail(const Stream& stream, const std::string& shown)
    {
        if (stream.tooLarge)
            throw EInvalidGraphic("TIFF: The picture is too large for a TIFF file");
        if (stream.systemError != 0)
            throw FileError("Cannot write " + shown + ": " + std::strerror(stream.systemError));
        throw PictureError("TIFF: Cannot write " + shown + ": " +
                           (stream.libtiffError.empty() ? std::string("libtiff failed") : stream.libtiffError));
    }

    ConstPixelView picture_;
    TiffWriteOptions options_;
    std::size_t width_ = 0;
    std::size_t rowBytes_ = 0;
    std::size_t rowsPerStrip_ = 1;
    std::size_t strips_ = 1;
};

} // namespace

std::vector<uint8_t> EncodeTIFF(ConstPixelView picture, const TiffWriteOptions& options)
{
    Encoder encoder(picture, options);
    MemoryOutput output(options.compression == TiffCompression::None ? encoder.uncompressedSize() + 4096 : 0);
    encoder.encode(output, "picture");
    return output.take();
}

void SaveTIFF(const std::filesystem::path& target, ConstPixelView picture, const TiffWriteOptions& options)
{
    Encoder encoder(picture, options); // refuses an empty picture before the target is touched
    writeFileAtomically(target, [&](const std::filesystem::path& temporary) {
        const int fd = ::open(temporary.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
        if (fd < 0)
            throw FileError("Cannot write " + target.string() + ": " + std::strerror(errno));
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        FileOutput output(fd);
        encoder.encode(output, target.string());
    });
}

} // namespace pixmira
