#include "PictureFile.h"

#include "common/AtomicFile.h"
#include "imaging/codec/BmpCodec.h"
#include "imaging/codec/JpegCodec.h"
#include "imaging/codec/TIFFFallback.h"

#include <algorithm>
#include <cctype>

namespace pixmira {

namespace {

std::string upperExtension(const std::filesystem::path& name)
{
    std::string ext = name.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    return ext;
}

} // namespace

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

Bitmap24 LoadPictureFile(const std::filesystem::path& path)
{
    const PictureFormat format = formatOfExtension(path);
    if (format == PictureFormat::Unknown)
        throw PictureError("Cannot open " + path.filename().string() +
                           ": pictures are read only from .jpg, .jpeg, .bmp, .tif and .tiff files");
    const std::string bytes = ReadPictureFileBytes(path);
    return DecodePicture(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), format);
}

} // namespace pixmira
