// The bounds on decoding work: one expansion limit for every reader, the
// scan limit of progressive JPEG files, and picture files that are no
// regular files.
#include "imaging/codec/DecodeLimits.h"

#include "TestSupport.h"
#include "imaging/codec/BmpCodec.h"
#include "imaging/codec/ExifData.h"
#include "imaging/codec/JpegCodec.h"
#include "imaging/codec/PictureFile.h"
#include "imaging/codec/TIFFFile.h"

#include <array>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace pixmira;
using namespace codec_test;

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// An RLE8 bitmap of the given size whose data is only "end of bitmap",
// padded with zeros to `fileSize` bytes.
std::vector<uint8_t> rle8Bitmap(uint32_t width, uint32_t height, std::size_t fileSize)
{
    std::vector<uint8_t> b{'B', 'M'};
    put32(b, uint32_t(fileSize));
    put32(b, 0);
    put32(b, 14 + 40 + 1024);
    put32(b, 40);
    put32(b, width);
    put32(b, height);
    put16(b, 1);
    put16(b, 8);
    put32(b, 1); // RLE8
    put32(b, 0);
    put32(b, 2835);
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
    b.resize(b.size() + 1024, 0x40); // palette
    b.push_back(0);
    b.push_back(1); // end of bitmap
    if (b.size() < fileSize)
        b.resize(fileSize, 0);
    return b;
}

// A little-endian greyscale TIFF of the given size whose one strip lies
// beyond the end of the file, padded with zeros to `fileSize` bytes.
std::vector<uint8_t> greyTiffWithoutData(uint32_t width, uint32_t height, std::size_t fileSize)
{
    std::vector<uint8_t> b{'I', 'I', 42, 0};
    put32(b, 8);
    const std::vector<std::array<uint32_t, 3>> entries = {{256, 4, width}, {257, 4, height}, {258, 3, 8},
                                                          {259, 3, 1},     {262, 3, 1},      {273, 4, 0xFFFFFF00u},
                                                          {277, 3, 1},     {278, 4, height}, {279, 4, width * height}};
    put16(b, uint32_t(entries.size()));
    for (const auto& [tag, type, value] : entries) {
        put16(b, tag);
        put16(b, type);
        put32(b, 1);
        if (type == 3) {
            put16(b, value);
            put16(b, 0);
        } else {
            put32(b, value);
        }
    }
    put32(b, 0);
    if (b.size() < fileSize)
        b.resize(fileSize, 0);
    return b;
}

// A JPEG whose frame header announces width x height, from a small real
// file, padded with zeros to `fileSize` bytes.
std::vector<uint8_t> jpegAnnouncing(uint16_t width, uint16_t height, std::size_t fileSize)
{
    auto bytes = readBytes(testPictures() / "photo.jpg");
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            bytes[i + 5] = uint8_t(height >> 8), bytes[i + 6] = uint8_t(height);
            bytes[i + 7] = uint8_t(width >> 8), bytes[i + 8] = uint8_t(width);
            break;
        }
    if (bytes.size() < fileSize)
        bytes.resize(fileSize, 0);
    return bytes;
}

std::string errorOf(const std::function<void()>& decode)
{
    try {
        decode();
    } catch (const PictureError& e) {
        return e.what();
    }
    return {};
}

// Where each scan (its SOS segment and entropy-coded data) of a JPEG lies,
// and where its EOI marker is.
struct ScanLayout {
    std::vector<std::pair<std::size_t, std::size_t>> scans; // [begin, end)
    std::size_t eoi = 0;
};

ScanLayout scansOf(const std::vector<uint8_t>& jpeg)
{
    ScanLayout layout;
    std::size_t i = 2;
    while (i + 2 <= jpeg.size() && jpeg[i] == 0xFF) {
        const uint8_t marker = jpeg[i + 1];
        if (marker == 0xD9) {
            layout.eoi = i;
            return layout;
        }
        if (i + 4 > jpeg.size())
            break;
        const std::size_t length = std::size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        std::size_t end = i + 2 + length;
        if (marker == 0xDA) {
            // Entropy-coded data runs to the next marker other than a
            // stuffed zero or a restart marker.
            while (end + 1 < jpeg.size() &&
                   !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] < 0xD0 || jpeg[end + 1] > 0xD7)))
                ++end;
            layout.scans.emplace_back(i, end);
        }
        i = end;
    }
    return layout;
}

// The progressive test picture with its last scan repeated `extra` times.
std::vector<uint8_t> withRepeatedLastScan(int extra)
{
    const auto jpeg = readBytes(testPictures() / "photo_progressive.jpg");
    const ScanLayout layout = scansOf(jpeg);
    EXPECT_GT(layout.scans.size(), 1u);
    EXPECT_GT(layout.eoi, 0u);
    const auto [begin, end] = layout.scans.back();
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(layout.eoi));
    for (int i = 0; i < extra; ++i)
        out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(begin), jpeg.begin() + std::ptrdiff_t(end));
    out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(layout.eoi), jpeg.end());
    return out;
}

} // namespace

// A 7 KB RLE8 bitmap announcing 20000 x 20000 pixels made the reader
// allocate 1.2 GB: the readers allowed different expansions of their input.
// One limit now holds for all three: up to kFreePixels pixels whatever the
// file's size, beyond that at most kMaxPixelsPerInputByte pixels per byte.
TEST(DecodeLimits, OneExpansionLimitForEveryReader)
{
    const auto bmp = [](const std::vector<uint8_t>& b) { return [b] { DecodeBmp(b); }; };
    const auto tiff = [](const std::vector<uint8_t>& b) { return [b] { ReadTIFF(b); }; };
    const auto jpeg = [](const std::vector<uint8_t>& b) { return [b] { DecodeJpeg(b); }; };

    // 20000 x 20000 and 20000 x 1000 from 7 KB: beyond the limit in every reader.
    const std::size_t small = 7 * 1024;
    EXPECT_EQ(errorOf(bmp(rle8Bitmap(20000, 20000, small))), "BMP: File is truncated");
    EXPECT_EQ(errorOf(bmp(rle8Bitmap(20000, 1000, small))), "BMP: File is truncated");
    EXPECT_EQ(errorOf(tiff(greyTiffWithoutData(20000, 20000, small))), "TIFF: Image data is missing or truncated");
    EXPECT_EQ(errorOf(tiff(greyTiffWithoutData(20000, 1000, small))), "TIFF: Image data is missing or truncated");
    EXPECT_EQ(errorOf(jpeg(jpegAnnouncing(20000, 1000, small))), "JPEG: Premature end of JPEG file");

    // The same 20 megapixels from a file of 20000 / 1024 bytes per row and
    // more are within the limit: the readers decode them (black, no data).
    const std::size_t enough = std::size_t(20000) * 1000 / kMaxPixelsPerInputByte + 1;
    EXPECT_EQ(errorOf(bmp(rle8Bitmap(20000, 1000, enough))), "");
    EXPECT_EQ(errorOf(tiff(greyTiffWithoutData(20000, 1000, enough))), "");

    // Up to kFreePixels a file may be as small as it likes.
    EXPECT_EQ(errorOf(bmp(rle8Bitmap(4000, 4000, 0))), "");
    EXPECT_EQ(errorOf(tiff(greyTiffWithoutData(4000, 4000, 0))), "");
}

// A small progressive JPEG repeating one scan thousands of times took tens
// of seconds to decode: the decoder stops past kMaxJpegScans scans, as
// libjpeg-turbo's own tools can.
TEST(DecodeLimits, ProgressiveJpegWithThousandsOfScansIsStopped)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(errorOf([] { DecodeJpeg(withRepeatedLastScan(3000)); }),
              "JPEG: The file has more than " + std::to_string(kMaxJpegScans) + " scans");
    std::printf("refused in %.3f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

    // Repeated scans within the limit still decode.
    const Bitmap24 picture = DecodeJpeg(withRepeatedLastScan(kMaxJpegScans / 2));
    EXPECT_EQ(picture.width(), 161);
}

// Opening a FIFO named x.bmp blocked for ever, and a link to /dev/zero read
// 2 GB before the decoder saw a byte: a picture file must be a regular file
// of bounded size, checked before anything is read.
TEST(DecodeLimits, PictureFileThatIsNoRegularFileIsRefusedUnread)
{
    const auto dir = makeTempFolder("codec-special");
    const auto fifo = dir / "x.bmp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero.jpg");
    // A sparse file just over the limit costs no disk space.
    const auto huge = dir / "huge.tif";
    {
        const int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(kMaxPictureFileBytes) + 1), 0);
        ::close(fd);
    }
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {fifo, "not a regular file"},
        {dir / "zero.jpg", "not a regular file"},
        {huge, "larger than 1 GB"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path.string());
        auto load = std::async(std::launch::async, [path = path] { return errorOf([&] { LoadPictureFile(path); }); });
        if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Unblock a reader waiting for the FIFO's writer, then fail.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            load.wait();
            ADD_FAILURE() << "the read did not return";
            continue;
        }
        const std::string error = load.get();
        EXPECT_NE(error.find(path.string()), std::string::npos) << error;
        EXPECT_NE(error.find(reason), std::string::npos) << error;

        // The EXIF loader reads files the same way.
        TExifData exif;
        EXPECT_NE(exif.readFile(path).find(reason), std::string::npos);
    }
    std::filesystem::remove_all(dir);
}
