/*
 * Turns picture files and picture bytes into 24-bit bitmaps, and fetches a file's raw bytes or
 * only its metadata. A file loaded by name goes to the reader its extension selects, while the
 * metadata read looks at the signature of the bytes instead. DecodePicture dispatches whole
 * buffers to the BMP, JPEG and TIFF readers; LoadPictureFile uses it for BMP and TIFF but decodes
 * a JPEG straight from the open file. No state is kept between calls.
 */
#include "PictureFile.h"

#include "common/AtomicFile.h"
#include "imaging/codec/BmpCodec.h"
#include "imaging/codec/JpegCodec.h"
#include "imaging/codec/TIFFFallback.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace pixmira {

namespace {

// Only the last suffix counts: "scan.v2.tif" gives ".TIF". A name without an extension gives an
// empty string, which matches no format below.
std::string upperExtension(const std::filesystem::path& name)
{
    std::string ext = name.extension().string();
    // The parameter is unsigned char because std::toupper is undefined for negative values, which
    // a plain char above 127 can be.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    return ext;
}

} // namespace

// A ".bmp" name gives -1 here although formatOfExtension knows it, so -1 does not mean that the
// picture cannot be read.
int FileKindOf(const std::string& name)
{
    const std::string ext = upperExtension(std::filesystem::path(name));
    if (ext == ".JPG" || ext == ".JPEG")
        return 0;
    if (ext == ".TIF" || ext == ".TIFF")
        return 1;
    return -1;
}

PictureFormat formatOfExtension(const std::filesystem::path& name)
{
    const std::string ext = upperExtension(name);
    if (ext == ".JPG" || ext == ".JPEG")
        return PictureFormat::Jpeg;
    if (ext == ".TIF" || ext == ".TIFF")
        return PictureFormat::Tiff;
    if (ext == ".BMP")
        return PictureFormat::Bmp;
    return PictureFormat::Unknown;
}

PictureFormat formatOfBytes(std::span<const uint8_t> b)
{
    // Each size test stands before the indexing it protects, so empty or short input falls through
    // to Unknown.
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return PictureFormat::Jpeg;
    if (b.size() >= 4 && ((b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0) ||
                          (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42)))
        return PictureFormat::Tiff;
    if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M')
        return PictureFormat::Bmp;
    return PictureFormat::Unknown;
}

Bitmap24 DecodePicture(std::span<const uint8_t> bytes, PictureFormat format)
{
    switch (format) {
    case PictureFormat::Jpeg:
        return DecodeJpeg(bytes);
    case PictureFormat::Tiff:
        return ReadTIFFWithFallback(bytes);
    case PictureFormat::Bmp:
        return DecodeBmp(bytes);
    case PictureFormat::Unknown:
        break;
    }
    // Reached for Unknown only by leaving the switch, which has no default label so that compilers
    // can warn when a new format is not handled.
    throw PictureError("Unknown picture format");
}

std::string ReadPictureFileBytes(const std::filesystem::path& path)
{
    try {
        return readWholeFile(path, kMaxPictureFileBytes);
    } catch (const FileError& e) {
        throw PictureError(e.what());
    }
}

std::string ReadPictureMetadataBytes(const std::filesystem::path& path)
{
    try {
        FileReader reader(path, kMaxPictureFileBytes);
        std::string bytes;
        // Makes the first `count` bytes available; false at the end of the file.
        const auto have = [&](std::size_t count) {
            while (bytes.size() < count) {
                const std::size_t filled = bytes.size();
                // Grows by at least 16384 bytes and otherwise doubles: 0, 16384, 32768, 65536. A
                // long file is thus not copied again for every small request.
                bytes.resize(std::max(count, filled + std::max<std::size_t>(16384, filled)));
                const std::size_t got = reader.read(bytes.data() + filled, bytes.size() - filled);
                // Cuts off the part the read did not fill, so that bytes.size() always counts real
                // file data.
                bytes.resize(filled + got);
                if (got == 0)
                    return false;
            }
            return true;
        };
        // The result is not needed: a file shorter than four bytes fails the JPEG test and is
        // returned whole.
        have(4);
        if (formatOfBytes(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) ==
            PictureFormat::Jpeg) {
            // The segments before the first scan, then an end of image.
            std::size_t at = 2;
            // Four bytes hold a marker and its length. The big-endian length counts its own two
            // bytes, so FF E1 00 10 moves on by 2 + 16 = 18 to the next marker. Every branch
            // advances, so the walk ends even on a length of 0. Bytes are reached by index because
            // `have` may reallocate the buffer.
            while (have(at + 4)) {
                const auto marker = static_cast<uint8_t>(bytes[at + 1]);
                if (static_cast<uint8_t>(bytes[at]) != 0xFF || marker == 0xDA || marker == 0xD9)
                    break;
                if (marker == 0xFF) // fill byte
                    at += 1;
                else if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) // no length
                    at += 2;
                else
                    at += 2 + (std::size_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]));
            }
            // Drops the marker that stopped the walk and all after it; a segment length may point
            // past the end of the file, hence the minimum.
            bytes.resize(std::min(at, bytes.size()));
            return bytes + "\xFF\xD9";
        }
        while (have(bytes.size() + 1)) {
        }
        return bytes;
    } catch (const FileError& e) {
        throw PictureError(e.what());
    }
}

Bitmap24 LoadPictureFile(const std::filesystem::path& path, DecodeProgress* progress)
{
    // Declared before anything that can throw, so the progress is ended for a refused extension
    // too.
    const EndsDecodeProgress progressEnd(progress);
    // The name decides, not the content: a TIFF named ".jpg" is handed to the JPEG decoder.
    const PictureFormat format = formatOfExtension(path);
    if (format == PictureFormat::Unknown)
        throw PictureError("Cannot open " + path.filename().string() +
                           ": pictures are read only from .jpg, .jpeg, .bmp, .tif and .tiff files");
    if (format == PictureFormat::Jpeg) {
        // Decoded as it is read: a camera's JPEG need not be held twice.
        std::optional<FileReader> reader;
        // The optional lets the reader be opened inside the try block and still live through the
        // decoding after it.
        try {
            reader.emplace(path, kMaxPictureFileBytes);
        } catch (const FileError& e) {
            throw PictureError(e.what());
        }
        return DecodeJpeg([&](uint8_t* buffer, std::size_t capacity) { return reader->read(buffer, capacity); },
                          reader->size(), progress);
    }
    // Must outlive the DecodePicture call, which gets only a view of these bytes.
    const std::string bytes = ReadPictureFileBytes(path);
    return DecodePicture(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), format);
}

} // namespace pixmira
