/*
 * Encodes 24-bit pictures as JPEG, to a file or to bytes in memory, and formats a byte count for
 * display. CompressJpeg tries EncodeJpeg first; only an EInvalidGraphic sends it through
 * WriteJpegFile into a temporary file, which is read back and deleted.
 */
#include "JpegQuality.h"

#include "common/AtomicFile.h"
#include "imaging/codec/JpegCodec.h"
#include "imaging/codec/PictureFile.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <system_error>
#include <turbojpeg.h>

namespace pixmira {

EJpegWriteError::EJpegWriteError() : PictureError("Error writing JPEG to file") {}

namespace {

// Owns the TurboJPEG handle and output buffer, so both are released on a throw too. The null
// buffer makes tjCompress2 allocate one itself, hence tjFree.
struct TurboCompressor {
    tjhandle handle = tjInitCompress();
    unsigned char* buffer = nullptr;
    ~TurboCompressor()
    {
        tjFree(buffer);
        if (handle)
            tjDestroy(handle);
    }
};

} // namespace

bool WriteJpegFile(ConstPixelView bitmap, const std::filesystem::path& fileName, int quality)
{
    try {
        if (bitmap.empty() || !bitmap.data || bitmap.stride < std::ptrdiff_t(bitmap.width) * 3)
            throw EJpegWriteError();
        TurboCompressor tj;
        if (!tj.handle)
            throw EJpegWriteError();
        unsigned long size = 0;
        // The rows are top first; the stride carries the padding to four
        // bytes. The accurate DCT is the one libjpeg's defaults use.
        if (tjCompress2(tj.handle, bitmap.data, bitmap.width, static_cast<int>(bitmap.stride), bitmap.height, TJPF_BGR,
                        &tj.buffer, &size, TJSAMP_420, std::clamp(quality, 1, 100), TJFLAG_ACCURATEDCT) != 0)
            throw EJpegWriteError();
        writeFileAtomically(fileName, std::span<const uint8_t>(tj.buffer, size));
    } catch (...) {
        // Encoder and file errors alike end up as this one type, so the result is either true or
        // EJpegWriteError.
        throw EJpegWriteError();
    }
    return true;
}

std::vector<uint8_t> CompressJpeg(ConstPixelView source, int quality, const std::filesystem::path& tempFolder)
{
    try {
        return EncodeJpeg(source, quality);
    } catch (const EInvalidGraphic&) {
        // Fall through to the second encoder.
    }
    const std::filesystem::path temp = tempFolder / "tmp.jpg";
    // Set up before the write so that a failed write or read also removes the file. The error_code
    // overload keeps the destructor from throwing during unwinding.
    struct RemoveTemp {
        const std::filesystem::path& path;
        ~RemoveTemp()
        {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    } removeTemp{temp};
    WriteJpegFile(source, temp, quality);
    const std::string bytes = ReadPictureFileBytes(temp);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::string JpegSizeText(std::uint64_t bytes, const std::string& decimalSeparator)
{
    const double kB = static_cast<double>(bytes) / 1024.0;
    // Strictly above 1: 1048576 bytes give "1024.00 kB", while 1572864 give "1.50 MB" (with "." as
    // separator).
    const bool mega = kB / 1024.0 > 1.0;
    const double value = mega ? kB / 1024.0 : kB;
    char buffer[64];
    // to_chars does not depend on the C locale, so the separator is ours.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    if (const auto dot = text.find('.'); dot != std::string::npos)
        text.replace(dot, 1, decimalSeparator);
    return text + (mega ? " MB" : " kB");
}

} // namespace pixmira
