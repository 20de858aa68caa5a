// pixmira-tool file commands: information about a picture file, conversion
// between the program's formats, and flip, mirror and quarter turns. Output
// is written as ToolSave.h describes.
#include "ToolCommand.h"
#include "ToolSave.h"
#include "imaging/codec/ExifData.h"
#include "imaging/codec/PictureFile.h"
#include "imaging/codec/PixelSizeMetadata.h"
#include "imaging/geometry/FlipRotate.h"

#include <cstdio>
#include <filesystem>

namespace pixmira::tool {

namespace {

// Holds two paths through the command line. The info command reads a file and prints what it
// finds, while convert, flip, mirror and the two rotations all go through transformCommand and
// differ only in the PictureOperation they pass. Such an operation pairs a function that changes
// the pixels with an optional one that changes the pixel size; an empty second part leaves the
// size as it was. TransformFile receives the operation together with the file names and save
// settings.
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
    // The picture is decoded before anything is printed, so a file that fails to load produces no
    // partial listing.
    const Bitmap24 picture = LoadPictureFile(file);
    const std::string bytes = ReadPictureFileBytes(file);
    // The span only points into `bytes`, which must stay alive while it is used. The format is
    // taken from the content, not from the file's extension.
    const auto format = formatOfBytes(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    std::printf("kind: %s\nwidth: %d\nheight: %d\nfile size: %zu\n", formatName(format), picture.width(),
                picture.height(), bytes.size());
    // For the other formats this object stays empty, and the code below still runs on it.
    TExifData exif;
    if (format == PictureFormat::Jpeg || format == PictureFormat::Tiff) {
        // An empty string means success. A problem with the tags goes to stderr only: the listing
        // continues and the exit status remains 0.
        const std::string problem = exif.readFile(file);
        if (!problem.empty())
            std::fprintf(stderr, "pixmira-tool info: %s\n", problem.c_str());
    }
    const PixelSize pixelSize = RecordedPixelSizes(exif);
    if (pixelSize.recorded())
        std::printf("pixel size: %s\n", PixelSizeText(pixelSize).c_str());
    else
        std::printf("pixel size: not recorded\n");
    for (const auto& tag : exif.tags())
        std::printf("%s: %s\n", tag.name.c_str(), tag.value.c_str());
    return 0;
}

// Keep this above the registrations: objects at namespace scope are initialised from top to bottom
// within a file, and the registrations use this string.
const std::string kTransformUsage = std::string("IN OUT ") + kSaveOptionsUsage;

// Flips, mirrors, half turns and conversions keep the size of a pixel; a
// quarter turn exchanges its width and height.
int transformCommand(const std::vector<std::string>& args, PictureOperation operation)
{
    ToolArguments a(args);
    // The save options are taken first, so that the two file names are what remains for
    // positionals.
    const SaveSettings settings = TakeSaveSettings(args, a);
    const auto files = a.positionals(2, kTransformUsage);
    TransformFile(files[0], files[1], settings, operation);
    return 0;
}

PictureOperation quarterTurn(int angle)
{
    // The angle is captured by value because the lambda is called after quarterTurn has returned.
    // A pixel 0.5 wide and 0.4 high comes out 0.4 wide and 0.5 high.
    return {[angle](Bitmap24 b) { return Rotate90(angle, b.view()); },
            [](PixelSize size, int, int, int, int) { return QuarterTurnedPixelSize(size); }};
}

const ToolCommandRegistration infoRegistration{
    {"info", "FILE", "kind, width, height, file size, recorded pixel size and EXIF tags of a JPEG, BMP or TIFF picture",
     infoCommand}};

const ToolCommandRegistration convertRegistration{
    {"convert", kTransformUsage,
     "read a JPEG, BMP or TIFF picture and write it as BMP, TIFF or JPEG (by OUT's extension; quality 95, EXIF "
     "kept; TIFF uncompressed unless --compression says otherwise); --um-per-pixel gives the source's pixel size in "
     "micrometres (otherwise the one it records); TIFF and JPEG output record it as the command changes it",
     [](const std::vector<std::string>& args) {
         // The pixels pass through unchanged; the conversion comes from saving under the new name
         // and settings.
         return transformCommand(args, {[](Bitmap24 b) { return b; }, {}});
     }}};

const ToolCommandRegistration flipRegistration{
    {"flip", kTransformUsage, "turn a picture upside down", [](const std::vector<std::string>& args) {
         return transformCommand(args, {[](Bitmap24 b) { return FlipReverse(true, false, b.view()); }, {}});
     }}};

const ToolCommandRegistration mirrorRegistration{
    {"mirror", kTransformUsage, "mirror a picture left to right", [](const std::vector<std::string>& args) {
         return transformCommand(args, {[](Bitmap24 b) { return FlipReverse(false, true, b.view()); }, {}});
     }}};

const ToolCommandRegistration rotateLeftRegistration{
    {"rotate-left", kTransformUsage,
     "turn a picture a quarter turn counter-clockwise (the pixel's width and height change places)",
     [](const std::vector<std::string>& args) { return transformCommand(args, quarterTurn(90)); }}};

// Angles count counter-clockwise, so a clockwise quarter turn is 270, where rotate-left passes 90.
const ToolCommandRegistration rotateRightRegistration{
    {"rotate-right", kTransformUsage,
     "turn a picture a quarter turn clockwise (the pixel's width and height change places)",
     [](const std::vector<std::string>& args) { return transformCommand(args, quarterTurn(270)); }}};

} // namespace

} // namespace pixmira::tool
