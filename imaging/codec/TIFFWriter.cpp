#include "TIFFWriter.h"

#include "common/AtomicFile.h"
#include "imaging/codec/PictureError.h"
#include "imaging/codec/PixelSizeMetadata.h"
#include "imaging/codec/TIFFTags.h"
#include "imaging/core/ParallelRows.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <zlib.h>

namespace pixmira {

namespace {

// Strips of about this many bytes before compression: small enough to
// compress strips in parallel and for readers to decode them so, large
// enough that the directory stays short.
constexpr std::size_t kStripBytes = 256 * 1024;

// Where the bytes of the file go: memory or a file. Bytes already written
// can be overwritten (the strip offsets and counts of compressed strips are
// known only after the strips).
class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(const uint8_t* data, std::size_t size) = 0;
    virtual void patch(uint64_t offset, const uint8_t* data, std::size_t size) = 0;
    // Room for up to `wanted` bytes (at least one) at the end; commit() then
    // adds the bytes filled in.
    virtual uint8_t* room(std::size_t& wanted) = 0;
    virtual void commit(std::size_t filled) = 0;
    virtual uint64_t size() const = 0;
};

class MemorySink final : public Sink {
public:
    explicit MemorySink(std::size_t expected) { bytes_.reserve(expected); }
    void write(const uint8_t* data, std::size_t size) override { bytes_.insert(bytes_.end(), data, data + size); }
    void patch(uint64_t offset, const uint8_t* data, std::size_t size) override
    {
        std::memcpy(bytes_.data() + offset, data, size);
    }
    uint8_t* room(std::size_t& wanted) override
    {
        used_ = bytes_.size();
        bytes_.resize(used_ + wanted);
        return bytes_.data() + used_;
    }
    void commit(std::size_t filled) override { bytes_.resize(used_ + filled); }
    uint64_t size() const override { return bytes_.size(); }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
    std::size_t used_ = 0;
};

// Writes through a buffer of its own; the file is the temporary file of an
// atomic replace. Every few megabytes the kernel is asked to start writing
// them to the disk, so that the flush at the end has little left to wait for.
class FileSink final : public Sink {
public:
    FileSink(int fd, const std::filesystem::path& shown) : fd_(fd), shown_(shown), buffer_(kBufferBytes) {}

    void write(const uint8_t* data, std::size_t size) override
    {
        while (size > 0) {
            std::size_t n = size;
            uint8_t* to = room(n);
            std::memcpy(to, data, n);
            commit(n);
            data += n;
            size -= n;
        }
    }
    void patch(uint64_t offset, const uint8_t* data, std::size_t size) override
    {
        flush();
        while (size > 0) {
            const ssize_t n = ::pwrite(fd_, data, size, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fail(n < 0 ? errno : EIO);
            data += n, size -= static_cast<std::size_t>(n), offset += static_cast<uint64_t>(n);
        }
    }
    uint8_t* room(std::size_t& wanted) override
    {
        if (filled_ == buffer_.size())
            flush();
        wanted = std::min(wanted, buffer_.size() - filled_);
        return buffer_.data() + filled_;
    }
    void commit(std::size_t filled) override { filled_ += filled; }
    uint64_t size() const override { return flushed_ + filled_; }

    void flush()
    {
        const uint8_t* data = buffer_.data();
        std::size_t size = filled_;
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fail(n < 0 ? errno : EIO);
            data += n, size -= static_cast<std::size_t>(n);
        }
        flushed_ += filled_;
        filled_ = 0;
        if (flushed_ - started_ >= kWritebackBytes) {
            ::sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(flushed_ - started_),
                              SYNC_FILE_RANGE_WRITE);
            started_ = flushed_;
        }
    }

private:
    static constexpr std::size_t kBufferBytes = 1 << 20;
    static constexpr uint64_t kWritebackBytes = 8 << 20;

    [[noreturn]] void fail(int error) const
    {
        throw FileError("Cannot write " + shown_.string() + ": " + std::strerror(error));
    }

    int fd_;
    std::filesystem::path shown_;
    std::vector<uint8_t> buffer_;
    std::size_t filled_ = 0;
    uint64_t flushed_ = 0;
    uint64_t started_ = 0;
};

void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// One directory entry with its values as they are stored (little-endian).
struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::vector<uint8_t> values;
};

Entry shortEntry(uint16_t tag, std::initializer_list<uint32_t> values)
{
    Entry e{tag, kTypeShort, uint32_t(values.size()), {}};
    for (uint32_t v : values)
        put16(e.values, v);
    return e;
}
Entry longEntry(uint16_t tag, const std::vector<uint32_t>& values)
{
    Entry e{tag, kTypeLong, uint32_t(values.size()), {}};
    for (uint32_t v : values)
        put32(e.values, v);
    return e;
}
Entry rationalEntry(uint16_t tag, TiffRational r)
{
    Entry e{tag, kTypeRational, 1, {}};
    put32(e.values, r.numerator);
    put32(e.values, r.denominator);
    return e;
}
Entry asciiEntry(uint16_t tag, const std::string& text)
{
    Entry e{tag, kTypeAscii, uint32_t(text.size() + 1), {text.begin(), text.end()}};
    e.values.push_back(0);
    return e;
}

// The header and the directory with the values that do not fit in their
// entries; strips follow. `stripOffsetsAt` and `stripCountsAt` are where the
// values of those two entries lie in the file.
struct Head {
    std::vector<uint8_t> bytes;
    uint64_t stripOffsetsAt = 0;
    uint64_t stripCountsAt = 0;
};

Head buildHead(std::vector<Entry> entries)
{
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    Head head;
    std::vector<uint8_t>& out = head.bytes;
    out = {'I', 'I', 42, 0};
    put32(out, 8);
    const uint32_t directoryBytes = 2 + 12 * uint32_t(entries.size()) + 4;
    uint32_t extra = 8 + directoryBytes; // even: entries are 12 bytes
    std::vector<uint8_t> extraBytes;
    put16(out, uint32_t(entries.size()));
    for (const Entry& e : entries) {
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        uint64_t valuesAt = 0;
        if (e.values.size() <= 4) {
            valuesAt = out.size();
            out.insert(out.end(), e.values.begin(), e.values.end());
            out.insert(out.end(), 4 - e.values.size(), 0);
        } else {
            valuesAt = extra;
            put32(out, extra);
            extraBytes.insert(extraBytes.end(), e.values.begin(), e.values.end());
            if (extraBytes.size() % 2) // values start on a word boundary
                extraBytes.push_back(0);
            extra = 8 + directoryBytes + uint32_t(extraBytes.size());
        }
        if (e.tag == kTagStripOffsets)
            head.stripOffsetsAt = valuesAt;
        if (e.tag == kTagStripByteCounts)
            head.stripCountsAt = valuesAt;
    }
    put32(out, 0); // no further directory
    out.insert(out.end(), extraBytes.begin(), extraBytes.end());
    return head;
}

// Blue-green-red pixels to red-green-blue samples.
void swapToRgb(const uint8_t* bgr, uint8_t* rgb, std::size_t pixels)
{
    for (std::size_t i = 0; i < pixels; ++i, bgr += 3, rgb += 3) {
        const uint8_t b = bgr[0], g = bgr[1], r = bgr[2];
        rgb[0] = r;
        rgb[1] = g;
        rgb[2] = b;
    }
}

// Horizontal differencing (TIFF Predictor 2) of one RGB row, in place.
void differenceRow(uint8_t* row, std::size_t pixels)
{
    for (std::size_t i = pixels * 3; i-- > 3;)
        row[i] = uint8_t(row[i] - row[i - 3]);
}

// PackBits of one row: runs of three or more equal bytes as runs, the rest
// as literals of up to 128 bytes. Returns the bytes written to `out`, which
// holds at least size + size / 128 + 1 bytes.
std::size_t packBitsRow(const uint8_t* in, std::size_t size, uint8_t* out)
{
    std::size_t o = 0;
    std::size_t i = 0;
    auto runOfThree = [&](std::size_t at) { return at + 2 < size && in[at] == in[at + 1] && in[at] == in[at + 2]; };
    while (i < size) {
        if (runOfThree(i)) {
            std::size_t run = 3;
            while (i + run < size && run < 128 && in[i + run] == in[i])
                ++run;
            out[o++] = uint8_t(1 - int(run)); // -(run - 1)
            out[o++] = in[i];
            i += run;
            continue;
        }
        const std::size_t start = i;
        ++i;
        while (i < size && i - start < 128 && !runOfThree(i))
            ++i;
        out[o++] = uint8_t(i - start - 1);
        std::memcpy(out + o, in + start, i - start);
        o += i - start;
    }
    return o;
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

    void encode(Sink& sink)
    {
        const bool compressed = options_.compression != TiffCompression::None;
        std::vector<uint32_t> offsets(strips_, 0);
        std::vector<uint32_t> counts(strips_, 0);
        if (!compressed) {
            for (std::size_t s = 0; s < strips_; ++s)
                counts[s] = uint32_t(rowsIn(s) * rowBytes_);
        }
        Head head = buildHead(entries(offsets, counts));
        if (!compressed) {
            // The strips follow the head directly: their offsets are known.
            uint64_t at = head.bytes.size();
            for (std::size_t s = 0; s < strips_; ++s) {
                offsets[s] = uint32_t(at);
                at += counts[s];
            }
            if (at > UINT32_MAX)
                throw EInvalidGraphic("TIFF: The picture is too large for a TIFF file");
            head = buildHead(entries(offsets, counts));
        }
        sink.write(head.bytes.data(), head.bytes.size());

        switch (options_.compression) {
        case TiffCompression::None:
            writeUncompressed(sink);
            return;
        case TiffCompression::PackBits:
            writePackBits(sink, offsets, counts);
            break;
        case TiffCompression::Deflate:
            writeDeflate(sink, offsets, counts);
            break;
        }
        std::vector<uint8_t> values;
        for (uint32_t v : offsets)
            put32(values, v);
        sink.patch(head.stripOffsetsAt, values.data(), values.size());
        values.clear();
        for (uint32_t v : counts)
            put32(values, v);
        sink.patch(head.stripCountsAt, values.data(), values.size());
    }

private:
    std::size_t rowsIn(std::size_t strip) const
    {
        return std::min(rowsPerStrip_, std::size_t(picture_.height) - strip * rowsPerStrip_);
    }

    std::vector<Entry> entries(const std::vector<uint32_t>& offsets, const std::vector<uint32_t>& counts) const
    {
        uint32_t compression = kCompressionNone;
        if (options_.compression == TiffCompression::PackBits)
            compression = kCompressionPackBits;
        else if (options_.compression == TiffCompression::Deflate)
            compression = kCompressionDeflate;
        std::vector<Entry> list = {
            longEntry(kTagImageWidth, {uint32_t(picture_.width)}),
            longEntry(kTagImageLength, {uint32_t(picture_.height)}),
            shortEntry(kTagBitsPerSample, {8, 8, 8}),
            shortEntry(kTagCompression, {compression}),
            shortEntry(kTagPhotometric, {kPhotometricRgb}),
            longEntry(kTagStripOffsets, offsets),
            shortEntry(kTagSamplesPerPixel, {3}),
            longEntry(kTagRowsPerStrip, {uint32_t(rowsPerStrip_)}),
            longEntry(kTagStripByteCounts, counts),
            shortEntry(kTagPlanarConfiguration, {kPlanarChunky}),
        };
        if (options_.compression == TiffCompression::Deflate)
            list.push_back(shortEntry(kTagPredictor, {kPredictorHorizontal}));
        if (options_.umPerPixel > 0.0) {
            const double down = options_.umPerPixelDown > 0.0 ? options_.umPerPixelDown : options_.umPerPixel;
            list.push_back(asciiEntry(kTagImageDescription, ImageJDescription()));
            list.push_back(rationalEntry(kTagXResolution, TiffResolutionFor(options_.umPerPixel)));
            list.push_back(rationalEntry(kTagYResolution, TiffResolutionFor(down)));
            list.push_back(shortEntry(kTagResolutionUnit, {uint32_t(kTiffResolutionUnit)}));
        }
        return list;
    }

    void writeUncompressed(Sink& sink) const
    {
        // Whole pixels go straight into the sink's buffer.
        for (int y = 0; y < picture_.height; ++y) {
            const uint8_t* src = picture_.row(y);
            std::size_t left = width_;
            while (left > 0) {
                std::size_t bytes = left * 3;
                uint8_t* to = sink.room(bytes);
                std::size_t pixels = bytes / 3;
                if (pixels == 0) { // fewer than three bytes of room
                    uint8_t rgb[3];
                    swapToRgb(src, rgb, 1);
                    sink.write(rgb, 3);
                    pixels = 1;
                } else {
                    swapToRgb(src, to, pixels);
                    sink.commit(pixels * 3);
                }
                src += pixels * 3;
                left -= pixels;
            }
        }
    }

    // The strip's rows as RGB samples, differenced when `predict`.
    void rawStrip(std::size_t strip, bool predict, std::vector<uint8_t>& raw) const
    {
        const std::size_t rows = rowsIn(strip);
        raw.resize(rows * rowBytes_);
        for (std::size_t r = 0; r < rows; ++r) {
            uint8_t* row = raw.data() + r * rowBytes_;
            swapToRgb(picture_.row(int(strip * rowsPerStrip_ + r)), row, width_);
            if (predict)
                differenceRow(row, width_);
        }
    }

    // Encodes the strips in groups in parallel (`encodeStrip` fills one
    // strip's bytes) and writes each group in order.
    template <typename EncodeStrip>
    void writeInGroups(Sink& sink, std::vector<uint32_t>& offsets, std::vector<uint32_t>& counts,
                       EncodeStrip encodeStrip) const
    {
        const std::size_t group = std::max<std::size_t>(8, std::size_t(imagingThreadCount()) * 4);
        std::vector<std::vector<uint8_t>> encoded(std::min(group, strips_));
        for (std::size_t first = 0; first < strips_; first += group) {
            const std::size_t n = std::min(group, strips_ - first);
            forEachChunk(int(n), [&] {
                return [&, raw = std::vector<uint8_t>()](int i) mutable {
                    encodeStrip(first + std::size_t(i), raw, encoded[std::size_t(i)]);
                };
            });
            for (std::size_t i = 0; i < n; ++i) {
                const uint64_t at = sink.size();
                if (at + encoded[i].size() > UINT32_MAX)
                    throw EInvalidGraphic("TIFF: The picture is too large for a TIFF file");
                offsets[first + i] = uint32_t(at);
                counts[first + i] = uint32_t(encoded[i].size());
                sink.write(encoded[i].data(), encoded[i].size());
            }
        }
    }

    void writePackBits(Sink& sink, std::vector<uint32_t>& offsets, std::vector<uint32_t>& counts) const
    {
        writeInGroups(sink, offsets, counts,
                      [this](std::size_t strip, std::vector<uint8_t>& raw, std::vector<uint8_t>& out) {
                          rawStrip(strip, false, raw);
                          const std::size_t rows = rowsIn(strip);
                          out.resize(rows * (rowBytes_ + rowBytes_ / 128 + 1));
                          std::size_t used = 0;
                          // Rows are packed one by one: no run crosses the end of a row.
                          for (std::size_t r = 0; r < rows; ++r)
                              used += packBitsRow(raw.data() + r * rowBytes_, rowBytes_, out.data() + used);
                          out.resize(used);
                      });
    }

    void writeDeflate(Sink& sink, std::vector<uint32_t>& offsets, std::vector<uint32_t>& counts) const
    {
        writeInGroups(
            sink, offsets, counts, [this](std::size_t strip, std::vector<uint8_t>& raw, std::vector<uint8_t>& out) {
                rawStrip(strip, true, raw);
                uLongf size = compressBound(uLong(raw.size()));
                out.resize(size);
                if (compress2(out.data(), &size, raw.data(), uLong(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
                    throw PictureError("TIFF: Deflate compression failed");
                out.resize(size);
            });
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
    MemorySink sink(options.compression == TiffCompression::None ? encoder.uncompressedSize() + 4096 : 0);
    encoder.encode(sink);
    return sink.take();
}

void SaveTIFF(const std::filesystem::path& target, ConstPixelView picture, const TiffWriteOptions& options)
{
    Encoder encoder(picture, options); // refuses an empty picture before the target is touched
    writeFileAtomically(target, [&](const std::filesystem::path& temporary) {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0)
            throw FileError("Cannot write " + target.string() + ": " + std::strerror(errno));
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        FileSink sink(fd, target);
        encoder.encode(sink);
        sink.flush();
    });
}

} // namespace pixmira
