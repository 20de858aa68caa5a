// pixmira-tool file commands: information about a picture file, conversion
// between the program's formats, and flip, mirror and quarter turns. JPEG
// output keeps the source's EXIF block as the program's save does; JPEG and
// TIFF output record the pixel size given with --um-per-pixel, or else the
// one the source records.
#include "ToolCommand.h"
#include "common/AtomicFile.h"
#include "imaging/codec/BmpCodec.h"
#include "imaging/codec/ExifData.h"
#include "imaging/codec/JpegCodec.h"
#include "imaging/codec/JpegQuality.h"
#include "imaging/codec/PictureFile.h"
#include "imaging/codec/PixelSizeMetadata.h"
#include "imaging/codec/TIFFWriter.h"
#include "imaging/geometry/FlipRotate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

namespace pixmira::tool {

namespace {

const char* formatName(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Jpeg:
        return "JPEG";
    case PictureFormat::Tiff:
        return "TIFF";
    case PictureFormat::Bmp:
        return "BMP";
    case PictureFormat::Unknown:
        break;
    }
    return "unknown";
}

int infoCommand(const std::vector<std::string>& args)
{
    ToolArguments a(args);
    const std::filesystem::path file = a.positionals(1, "FILE")[0];
    const Bitmap24 picture = LoadPictureFile(file);
    const std::string bytes = ReadPictureFileBytes(file);
    const auto format = formatOfBytes(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    std::printf("kind: %s\nwidth: %d\nheight: %d\nfile size: %zu\n", formatName(format), picture.width(),
                picture.height(), bytes.size());
    TExifData exif;
    if (format == PictureFormat::Jpeg || format == PictureFormat::Tiff) {
        const std::string problem = exif.readFile(file);
        if (!problem.empty())
            std::fprintf(stderr, "pixmira-tool info: %s\n", problem.c_str());
    }
    const double pixelSize = RecordedPixelSize(exif);
    if (pixelSize > 0)
        std::printf("pixel size: %s um\n", PixelSizeText(pixelSize).c_str());
    else
        std::printf("pixel size: not recorded\n");
    for (const auto& tag : exif.tags())
        std::printf("%s: %s\n", tag.name.c_str(), tag.value.c_str());
    return 0;
}

constexpr const char* kTransformUsage = "IN OUT [--quality Q] [--um-per-pixel X] [--compression none|packbits|deflate]";

struct SaveSettings {
    int quality = kDefaultJpegQuality;
    double umPerPixel = 0.0; // 0: the source's own, if it records one
    TiffCompression compression = TiffCompression::None;
};

SaveSettings takeSaveSettings(const std::vector<std::string>& args, ToolArguments& a)
{
    SaveSettings settings;
    settings.quality = a.jpegQuality();
    const bool given = std::find(args.begin(), args.end(), "--um-per-pixel") != args.end();
    settings.umPerPixel = a.doubleOption("--um-per-pixel", 0.0);
    if (given && !(std::isfinite(settings.umPerPixel) && settings.umPerPixel > 0))
        throw ToolError{"--um-per-pixel must be a positive number of micrometres"};
    const std::string compression = a.option("--compression", "none");
    if (compression == "packbits")
        settings.compression = TiffCompression::PackBits;
    else if (compression == "deflate")
        settings.compression = TiffCompression::Deflate;
    else if (compression != "none")
        throw ToolError{"--compression must be none, packbits or deflate"};
    return settings;
}

// Writes `picture` by the extension of `target`: a bitmap, a TIFF, or a JPEG
// with the EXIF block of `source` (none for a TIFF source) and the new size.
// JPEG and TIFF record the pixel size.
void savePicture(const Bitmap24& picture, const std::filesystem::path& source, const std::filesystem::path& target,
                 const SaveSettings& settings)
{
    const PictureFormat format = formatOfExtension(target);
    if (format == PictureFormat::Bmp) {
        writeFileAtomically(target, EncodeBmp(picture.view()));
        return;
    }
    if (format == PictureFormat::Tiff) {
        SaveTIFF(target, picture.view(), {settings.compression, settings.umPerPixel});
        return;
    }
    const std::vector<uint8_t> jpeg = EncodeJpeg(picture.view(), settings.quality);
    TExifData exif;
    if (FileKindOf(source.string()) >= 0)
        exif.readFile(source); // a file without readable EXIF is saved without
    const std::string problem = WriteJpegResult(target, jpeg, exif, source.filename().string(), settings.umPerPixel);
    if (!problem.empty())
        throw ToolError{problem};
}

int transformCommand(const std::vector<std::string>& args, const std::function<Bitmap24(const Bitmap24&)>& op)
{
    ToolArguments a(args);
    SaveSettings settings = takeSaveSettings(args, a);
    const auto files = a.positionals(2, kTransformUsage);
    const std::filesystem::path in = files[0];
    const std::filesystem::path out = files[1];
    const PictureFormat outFormat = formatOfExtension(out);
    if (outFormat == PictureFormat::Unknown)
        throw ToolError{"cannot write " + out.filename().string() +
                        ": pictures are written as .jpg, .jpeg, .tif, .tiff or .bmp"};
    if (outFormat == PictureFormat::Bmp && settings.umPerPixel > 0)
        throw ToolError{"cannot record a pixel size in " + out.filename().string() + ": write a .tif or .jpg"};
    const Bitmap24 picture = LoadPictureFile(in);
    if (settings.umPerPixel == 0) {
        // Quarter turns, flips and conversions keep the size of a pixel.
        const std::string bytes = ReadPictureFileBytes(in);
        settings.umPerPixel =
            RecordedPixelSize(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }
    savePicture(op(picture), in, out, settings);
    return 0;
}

const ToolCommandRegistration infoRegistration{
    {"info", "FILE", "kind, width, height, file size, recorded pixel size and EXIF tags of a JPEG, BMP or TIFF picture",
     infoCommand}};

const ToolCommandRegistration convertRegistration{
    {"convert", kTransformUsage,
     "read a JPEG, BMP or TIFF picture and write it as BMP, TIFF or JPEG (by OUT's extension; quality 95, EXIF "
     "kept; TIFF uncompressed unless --compression says otherwise); --um-per-pixel records the pixel size in "
     "micrometres (otherwise the source's is kept)",
     [](const std::vector<std::string>& args) { return transformCommand(args, [](const Bitmap24& b) { return b; }); }}};

const ToolCommandRegistration flipRegistration{
    {"flip", kTransformUsage, "turn a picture upside down", [](const std::vector<std::string>& args) {
         return transformCommand(args, [](const Bitmap24& b) { return FlipReverse(true, false, b.view()); });
     }}};

const ToolCommandRegistration mirrorRegistration{
    {"mirror", kTransformUsage, "mirror a picture left to right", [](const std::vector<std::string>& args) {
         return transformCommand(args, [](const Bitmap24& b) { return FlipReverse(false, true, b.view()); });
     }}};

const ToolCommandRegistration rotateLeftRegistration{
    {"rotate-left", kTransformUsage, "turn a picture a quarter turn counter-clockwise",
     [](const std::vector<std::string>& args) {
         return transformCommand(args, [](const Bitmap24& b) { return Rotate90(90, b.view()); });
     }}};

const ToolCommandRegistration rotateRightRegistration{
    {"rotate-right", kTransformUsage, "turn a picture a quarter turn clockwise",
     [](const std::vector<std::string>& args) {
         return transformCommand(args, [](const Bitmap24& b) { return Rotate90(270, b.view()); });
     }}};

} // namespace

} // namespace pixmira::tool
