// pixmira-tool file commands: information about a picture file, conversion
// between the program's formats, and flip, mirror and quarter turns. JPEG
// output keeps the source's EXIF block as the program's save does.
#include "ToolCommand.h"
#include "common/AtomicFile.h"
#include "imaging/codec/BmpCodec.h"
#include "imaging/codec/ExifData.h"
#include "imaging/codec/JpegCodec.h"
#include "imaging/codec/PictureFile.h"
#include "imaging/geometry/FlipRotate.h"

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
    for (const auto& tag : exif.tags())
        std::printf("%s: %s\n", tag.name.c_str(), tag.value.c_str());
    return 0;
}

// Writes `picture` by the extension of `target`: a bitmap, or a JPEG with
// the EXIF block of `source` (none for a TIFF source) and the new size.
void savePicture(const Bitmap24& picture, const std::filesystem::path& source, const std::filesystem::path& target,
                 int quality)
{
    const PictureFormat format = formatOfExtension(target);
    if (format == PictureFormat::Bmp) {
        writeFileAtomically(target, EncodeBmp(picture.view()));
        return;
    }
    if (format != PictureFormat::Jpeg)
        throw ToolError{"cannot write " + target.filename().string() + ": pictures are written as .jpg, .jpeg or .bmp"};
    const std::vector<uint8_t> jpeg = EncodeJpeg(picture.view(), quality);
    TExifData exif;
    if (FileKindOf(source.string()) >= 0)
        exif.readFile(source); // a file without readable EXIF is saved without
    const std::string problem = WriteJpegResult(target, jpeg, exif, source.filename().string());
    if (!problem.empty())
        throw ToolError{problem};
}

int transformCommand(const std::vector<std::string>& args, const std::function<Bitmap24(const Bitmap24&)>& op)
{
    ToolArguments a(args);
    const int quality = a.jpegQuality();
    const auto files = a.positionals(2, "IN OUT [--quality Q]");
    const std::filesystem::path in = files[0];
    const std::filesystem::path out = files[1];
    if (formatOfExtension(out) != PictureFormat::Jpeg && formatOfExtension(out) != PictureFormat::Bmp)
        throw ToolError{"cannot write " + out.filename().string() + ": pictures are written as .jpg, .jpeg or .bmp"};
    const Bitmap24 picture = LoadPictureFile(in);
    savePicture(op(picture), in, out, quality);
    return 0;
}

const ToolCommandRegistration infoRegistration{
    {"info", "FILE", "kind, width, height, file size and EXIF tags of a JPEG, BMP or TIFF picture", infoCommand}};

const ToolCommandRegistration convertRegistration{
    {"convert", "IN OUT [--quality Q]",
     "read a JPEG, BMP or TIFF picture and write it as BMP or JPEG (by OUT's extension; quality 95, EXIF kept)",
     [](const std::vector<std::string>& args) { return transformCommand(args, [](const Bitmap24& b) { return b; }); }}};

const ToolCommandRegistration flipRegistration{
    {"flip", "IN OUT [--quality Q]", "turn a picture upside down", [](const std::vector<std::string>& args) {
         return transformCommand(args, [](const Bitmap24& b) { return FlipReverse(true, false, b.view()); });
     }}};

const ToolCommandRegistration mirrorRegistration{
    {"mirror", "IN OUT [--quality Q]", "mirror a picture left to right", [](const std::vector<std::string>& args) {
         return transformCommand(args, [](const Bitmap24& b) { return FlipReverse(false, true, b.view()); });
     }}};

const ToolCommandRegistration rotateLeftRegistration{
    {"rotate-left", "IN OUT [--quality Q]", "turn a picture a quarter turn counter-clockwise",
     [](const std::vector<std::string>& args) {
         return transformCommand(args, [](const Bitmap24& b) { return Rotate90(90, b.view()); });
     }}};

const ToolCommandRegistration rotateRightRegistration{
    {"rotate-right", "IN OUT [--quality Q]", "turn a picture a quarter turn clockwise",
     [](const std::vector<std::string>& args) {
         return transformCommand(args, [](const Bitmap24& b) { return Rotate90(270, b.view()); });
     }}};

} // namespace

} // namespace pixmira::tool
