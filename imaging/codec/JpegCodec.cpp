#include "JpegCodec.h"

#include "imaging/codec/DecodeLimits.h"
#include "imaging/core/ParallelRows.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <jerror.h>
#include <jpeglib.h>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace pixmira {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the decoder's or encoder's set-up with the message kept.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    // Set when the data ran out, with the output row reached by then.
    bool prematureEnd;
    unsigned int endScanline;
    // Set while rows of a single-scan file are read: running out of data
    // before `lastBlockRow` then ends the decoding at once.
    bool failOnEarlyEnd;
    unsigned int lastBlockRow;
    // The message of a failed read of the input, which is not libjpeg's.
    std::string readFailure;
};

void errorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings (corrupt but decodable data) are not printed and do not stop the
// decoder, except running out of data before the last row of blocks of a
// single-scan file: the rest would be filler.
void emitMessage(j_common_ptr cinfo, int level)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level < 0) {
        if (cinfo->err->msg_code == JWRN_JPEG_EOF && !err->prematureEnd) {
            err->prematureEnd = true;
            err->endScanline = cinfo->is_decompressor ? reinterpret_cast<j_decompress_ptr>(cinfo)->output_scanline : 0;
            (*cinfo->err->format_message)(cinfo, err->message);
            if (err->failOnEarlyEnd && err->endScanline < err->lastBlockRow)
                std::longjmp(err->jump, 1);
        }
        cinfo->err->num_warnings++;
    }
}

void outputMessage(j_common_ptr) {}

// Called by the decoder while it reads the scans of a file (every row of
// blocks): a file with more scans than any encoder writes is stopped here,
// before its scans have cost their time.
void limitScans(j_common_ptr cinfo)
{
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number <= kMaxJpegScans)
        return;
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "The file has more than %d scans", kMaxJpegScans);
    std::longjmp(err->jump, 1);
}

void initErrors(ErrorManager& err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.emit_message = emitMessage;
    err.pub.output_message = outputMessage;
    err.message[0] = '\0';
    err.prematureEnd = false;
    err.endScanline = 0;
    err.failOnEarlyEnd = false;
    err.lastBlockRow = 0;
    err.readFailure.clear();
}

struct Decompressor {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    jpeg_progress_mgr progress{};
    Decompressor()
    {
        initErrors(err);
        cinfo.err = &err.pub;
        jpeg_create_decompress(&cinfo);
        progress.progress_monitor = limitScans;
        cinfo.progress = &progress;
    }
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
};

struct Compressor {
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    Compressor()
    {
        initErrors(err);
        cinfo.err = &err.pub;
        jpeg_create_compress(&cinfo);
    }
    ~Compressor()
    {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
    }
};

// Faults in the pages of a new picture on another core while the decoder
// fills it: the first touch of fresh memory otherwise costs about a fifth of
// the decoding. The kernel only maps the pages; their content is unchanged,
// so it does not matter which side reaches a page first.
class Prefaulter {
public:
    void start(uint8_t* data, std::size_t bytes)
    {
        if (bytes < kWorthIt || imagingThreadCount() < 2)
            return;
        const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        const auto begin = reinterpret_cast<std::uintptr_t>(data) / page * page;
        const auto end = reinterpret_cast<std::uintptr_t>(data) + bytes;
        thread_ =
            std::thread([begin, end] { madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE); });
    }
    ~Prefaulter()
    {
        if (thread_.joinable())
            thread_.join();
    }

private:
    static constexpr std::size_t kWorthIt = 8u << 20;
    std::thread thread_;
};

std::string jpegMessage(const char* text)
{
    return std::string("JPEG: ") + text;
}

// A libjpeg data source that reads its input in blocks through a function,
// so that a file need not be held in memory whole while it is decoded.
struct BlockSource {
    jpeg_source_mgr pub{};
    const JpegBlockReader* read = nullptr;
    std::vector<JOCTET> buffer;
};

boolean fillBlock(j_decompress_ptr cinfo)
{
    auto* source = reinterpret_cast<BlockSource*>(cinfo->src);
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::size_t got = 0;
    try {
        got = (*source->read)(source->buffer.data(), source->buffer.size());
    } catch (const std::exception& e) {
        err->readFailure = e.what();
    }
    if (!err->readFailure.empty())
        std::longjmp(err->jump, 1); // the exception is gone by now
    if (got == 0) {
        // As libjpeg's memory source does: warn, and end the image.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        got = 2;
    }
    source->pub.next_input_byte = source->buffer.data();
    source->pub.bytes_in_buffer = got;
    return TRUE;
}

void skipBlockData(j_decompress_ptr cinfo, long count)
{
    auto* source = reinterpret_cast<BlockSource*>(cinfo->src);
    if (count <= 0)
        return;
    auto remaining = static_cast<std::size_t>(count);
    while (remaining > source->pub.bytes_in_buffer) {
        remaining -= source->pub.bytes_in_buffer;
        fillBlock(cinfo);
    }
    source->pub.next_input_byte += remaining;
    source->pub.bytes_in_buffer -= remaining;
}

void noSourceAction(j_decompress_ptr) {}

void attachBlockSource(j_decompress_ptr cinfo, BlockSource& source, const JpegBlockReader& read)
{
    source.read = &read;
    source.buffer.resize(64 * 1024);
    source.pub.init_source = noSourceAction;
    source.pub.fill_input_buffer = fillBlock;
    source.pub.skip_input_data = skipBlockData;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = noSourceAction;
    source.pub.next_input_byte = nullptr;
    source.pub.bytes_in_buffer = 0;
    cinfo->src = &source.pub;
}

// CMYK rows (Adobe files store them inverted) to blue, green, red.
void cmykToBgr(const uint8_t* src, uint8_t* dst, int width, bool inverted)
{
    for (int x = 0; x < width; ++x, src += 4, dst += 3) {
        int c = src[0], m = src[1], y = src[2], k = src[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        dst[0] = static_cast<uint8_t>((y * k + 127) / 255);
        dst[1] = static_cast<uint8_t>((m * k + 127) / 255);
        dst[2] = static_cast<uint8_t>((c * k + 127) / 255);
    }
}

} // namespace

namespace {

// Decodes from the source that `attachSource` gives the decompressor;
// `inputBytes` is the length of the input.
Bitmap24 decodeFrom(const std::function<void(j_decompress_ptr)>& attachSource, std::uint64_t inputBytes,
                    DecodeProgress* progress)
{
    Bitmap24 result;
    const EndsDecodeProgress progressEnd(progress); // also when the decoding fails
    Prefaulter prefault;                            // joined before `result` can leave
    Decompressor d;
    std::vector<JSAMPROW> rows;
    std::vector<uint8_t> cmykRow;
    if (setjmp(d.err.jump)) {
        if (!d.err.readFailure.empty())
            throw PictureError(d.err.readFailure);
        throw PictureError(jpegMessage(d.err.message));
    }
    if (inputBytes == 0)
        throw PictureError("JPEG: Empty input");
    attachSource(&d.cinfo);
    jpeg_read_header(&d.cinfo, TRUE);
    const std::uint64_t pixels = std::uint64_t(d.cinfo.image_width) * d.cinfo.image_height;
    if (pictureTooLarge(pixels))
        throw PictureError("JPEG: Picture too large");
    // A frame header announcing far more pixels than its file can hold
    // belongs to a damaged file, whose decoding would only allocate memory
    // for filler.
    if (inputTooSmallFor(pixels, inputBytes))
        throw PictureError("JPEG: Premature end of JPEG file");

    const bool cmyk = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK;
    d.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_start_decompress(&d.cinfo);
    // A progressive file is read whole here; one that ends early still
    // gives the full picture at the detail of its complete scans.
    const bool multiScan = jpeg_has_multiple_scans(&d.cinfo);

    // When the data runs out before the last row of blocks, the rows after
    // it would be filler: the file is damaged. A file that only lacks its
    // end-of-image marker runs out while its last row of blocks is decoded.
    const unsigned int blockRows = unsigned(d.cinfo.max_v_samp_factor * DCTSIZE);
    d.err.lastBlockRow = d.cinfo.output_height > blockRows ? d.cinfo.output_height - blockRows : 0;
    d.err.failOnEarlyEnd = !multiScan;
    if (d.err.prematureEnd && d.err.failOnEarlyEnd && d.err.lastBlockRow > 0)
        throw PictureError(jpegMessage(d.err.message));

    const int width = static_cast<int>(d.cinfo.output_width);
    const int height = static_cast<int>(d.cinfo.output_height);
    // Every row is written by the decoder; only the row padding is cleared.
    result.resize(width, height);
    prefault.start(result.data(), result.byteCount());
    const std::size_t used = static_cast<std::size_t>(width) * 3;
    if (static_cast<std::size_t>(result.stride()) > used)
        for (int y = 0; y < height; ++y)
            std::memset(result.row(y) + used, 0, static_cast<std::size_t>(result.stride()) - used);
    if (progress)
        progress->begin(result.view());
    const auto finished = [&] {
        if (progress)
            progress->rowsFinished(static_cast<int>(d.cinfo.output_scanline));
    };
    if (cmyk) {
        cmykRow.resize(static_cast<std::size_t>(width) * 4);
        JSAMPROW row = cmykRow.data();
        while (d.cinfo.output_scanline < d.cinfo.output_height) {
            const int y = static_cast<int>(d.cinfo.output_scanline);
            jpeg_read_scanlines(&d.cinfo, &row, 1);
            cmykToBgr(cmykRow.data(), result.row(y), width, d.cinfo.saw_Adobe_marker);
            finished();
        }
    } else {
        rows.resize(static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y)
            rows[static_cast<std::size_t>(y)] = result.row(y);
        // Each call gives at most one row of blocks.
        while (d.cinfo.output_scanline < d.cinfo.output_height) {
            jpeg_read_scanlines(&d.cinfo, rows.data() + d.cinfo.output_scanline,
                                d.cinfo.output_height - d.cinfo.output_scanline);
            finished();
        }
    }
    d.err.failOnEarlyEnd = false;
    jpeg_finish_decompress(&d.cinfo);
    return result;
}

} // namespace

Bitmap24 DecodeJpeg(std::span<const uint8_t> bytes)
{
    return decodeFrom(
        [&](j_decompress_ptr cinfo) { jpeg_mem_src(cinfo, bytes.data(), static_cast<unsigned long>(bytes.size())); },
        bytes.size(), nullptr);
}

Bitmap24 DecodeJpeg(const JpegBlockReader& read, std::uint64_t inputBytes, DecodeProgress* progress)
{
    BlockSource source;
    return decodeFrom([&](j_decompress_ptr cinfo) { attachBlockSource(cinfo, source, read); }, inputBytes, progress);
}

namespace {

// Runs the encoder; false with the message in c.err when libjpeg failed.
bool compressRows(Compressor& c, const ConstPixelView& source, const int quality)
{
    if (setjmp(c.err.jump))
        return false;
    jpeg_mem_dest(&c.cinfo, &c.buffer, &c.size);
    c.cinfo.image_width = static_cast<JDIMENSION>(source.width);
    c.cinfo.image_height = static_cast<JDIMENSION>(source.height);
    c.cinfo.input_components = 3;
    c.cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&c.cinfo);
    jpeg_set_quality(&c.cinfo, quality, TRUE);
    jpeg_start_compress(&c.cinfo, TRUE);
    while (c.cinfo.next_scanline < c.cinfo.image_height) {
        JSAMPROW rows[16];
        const JDIMENSION n = std::min<JDIMENSION>(16, c.cinfo.image_height - c.cinfo.next_scanline);
        for (JDIMENSION i = 0; i < n; ++i)
            rows[i] = const_cast<JSAMPROW>(source.row(static_cast<int>(c.cinfo.next_scanline + i)));
        jpeg_write_scanlines(&c.cinfo, rows, n);
    }
    jpeg_finish_compress(&c.cinfo);
    return true;
}

} // namespace

std::vector<uint8_t> EncodeJpeg(ConstPixelView source, int quality)
{
    if (source.empty() || !source.data)
        throw EInvalidGraphic("JPEG: The picture is empty");
    if (source.width > JPEG_MAX_DIMENSION || source.height > JPEG_MAX_DIMENSION)
        throw EInvalidGraphic("JPEG: Pictures larger than 65500 pixels cannot be saved as JPEG");
    Compressor c;
    if (!compressRows(c, source, std::clamp(quality, 1, 100)))
        throw PictureError(jpegMessage(c.err.message));
    return std::vector<uint8_t>(c.buffer, c.buffer + c.size);
}

bool ReadJpegSize(std::span<const uint8_t> bytes, int& width, int& height)
{
    std::size_t i = 2;
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return false;
    while (i + 4 <= bytes.size()) {
        if (bytes[i] != 0xFF)
            return false;
        const uint8_t marker = bytes[i + 1];
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            i += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            return false;
        const std::size_t length = static_cast<std::size_t>(bytes[i + 2] << 8 | bytes[i + 3]);
        if (length < 2 || i + 2 + length > bytes.size())
            return false;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 7)
                return false;
            height = bytes[i + 5] << 8 | bytes[i + 6];
            width = bytes[i + 7] << 8 | bytes[i + 8];
            return width > 0 && height > 0;
        }
        i += 2 + length;
    }
    return false;
}

std::vector<uint8_t> RemoveJpegSegments(std::span<const uint8_t> jpeg, std::span<const uint8_t> markers)
{
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        throw PictureError("JPEG: Not a JPEG file");
    std::vector<uint8_t> out;
    out.reserve(jpeg.size());
    out.push_back(0xFF);
    out.push_back(0xD8);
    std::size_t i = 2;
    while (i + 4 <= jpeg.size()) {
        if (jpeg[i] != 0xFF)
            throw PictureError("JPEG: Damaged marker segments");
        const uint8_t marker = jpeg[i + 1];
        if (marker == 0xDA) // start of scan: the rest is entropy-coded data
            break;
        const std::size_t length = static_cast<std::size_t>(jpeg[i + 2] << 8 | jpeg[i + 3]);
        if (length < 2 || i + 2 + length > jpeg.size())
            throw PictureError("JPEG: Damaged marker segments");
        const bool drop = std::find(markers.begin(), markers.end(), marker) != markers.end();
        if (!drop)
            out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(i),
                       jpeg.begin() + static_cast<std::ptrdiff_t>(i + 2 + length));
        i += 2 + length;
    }
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(i), jpeg.end());
    return out;
}

} // namespace pixmira
