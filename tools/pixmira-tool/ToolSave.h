#pragma once
// Reading and writing of pictures for every pixmira-tool command that turns
// one picture file into another: the output's format by its extension, the
// EXIF block of a JPEG source carried into JPEG output as the program's save
// does, and the pixel size the output records: the source's (or the one
// given with --um-per-pixel), as the command's operation changes it.

#include "imaging/codec/PixelSizeMetadata.h"
#include "imaging/codec/TIFFWriter.h"
#include "imaging/core/Bitmap24.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pixmira::tool {

class ToolArguments;

// The options every such command takes, after its own.
inline constexpr const char* kSaveOptionsUsage =
    "[--quality Q] [--um-per-pixel X] [--compression none|packbits|deflate]";

struct SaveSettings {
    int quality = 0;
    // The source's pixel size when given (> 0); 0: the one the source records.
    double umPerPixel = 0.0;
    TiffCompression compression = TiffCompression::None;
};

// Takes --quality, --um-per-pixel and --compression out of `a` (made of
// `args`); throws
// ToolError for values out of range.
SaveSettings TakeSaveSettings(const std::vector<std::string>& args, ToolArguments& a);

// One command's work on a picture: the new picture, and what it does to the
// size of a pixel.
struct PictureOperation {
    std::function<Bitmap24(Bitmap24 picture)> picture;
    // Gets the source's and the result's width and height; keeps the pixel
    // size when empty.
    std::function<PixelSize(PixelSize size, int width, int height, int newWidth, int newHeight)> pixelSize;
};

// Writes `picture` by the extension of `target`: a bitmap, a TIFF, or a JPEG
// with the EXIF block of `source` (none when empty or not a JPEG/TIFF) and the
// new size. JPEG and TIFF record `pixelSize` when it is recorded.
void SavePicture(const Bitmap24& picture, const std::filesystem::path& source, const std::filesystem::path& target,
                 const SaveSettings& settings, PixelSize pixelSize);

// Checks the output name, reads `in`, runs `operation` and writes `out` by
// its extension (.jpg/.jpeg, .tif/.tiff or .bmp) with the pixel size the
// operation leaves. A BMP records no pixel size, so --um-per-pixel with a BMP
// output is refused. Throws ToolError (or a picture error) on failure; `out`
// is then as it was.
void TransformFile(const std::filesystem::path& in, const std::filesystem::path& out, const SaveSettings& settings,
                   const PictureOperation& operation);

} // namespace pixmira::tool
