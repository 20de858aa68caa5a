/*
 * Turns one picture file into another for the commands. TakeSaveSettings reads the shared options,
 * then TransformFile loads the input, runs the command's operation and passes the result to
 * SavePicture, which encodes by the output's extension. The pixel size travels beside the picture
 * and is adjusted by the operation's own callback. Output names that cannot be honoured are
 * refused before the input is read.
 */
#include "ToolSave.h"

#include "ToolCommand.h"
#include "common/AtomicFile.h"
#include "imaging/codec/BmpCodec.h"
#include "imaging/codec/ExifData.h"
#include "imaging/codec/JpegCodec.h"
#include "imaging/codec/PictureFile.h"

#include <algorithm>
#include <cmath>

namespace pixmira::tool {

SaveSettings TakeSaveSettings(const std::vector<std::string>& args, ToolArguments& a)
{
    SaveSettings settings;
    settings.quality = a.jpegQuality();
    // Looked up in `args`, because the default 0.0 means "use the source's size": without this an
    // explicit "--um-per-pixel 0" would pass for an absent option.
    const bool given = std::find(args.begin(), args.end(), "--um-per-pixel") != args.end();
    settings.umPerPixel = a.doubleOption("--um-per-pixel", 0.0);
    // from_chars also accepts "inf" and "nan", so the finite test is needed besides the sign.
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

void SavePicture(const Bitmap24& picture, const std::filesystem::path& source, const std::filesystem::path& target,
                 const SaveSettings& settings, PixelSize pixelSize)
{
    const PictureFormat format = formatOfExtension(target);
    if (format == PictureFormat::Bmp) {
        writeFileAtomically(target, EncodeBmp(picture.view()));
        return;
    }
    const PixelSize recorded = pixelSize.recorded() ? pixelSize : PixelSize{};
    if (format == PictureFormat::Tiff) {
        SaveTIFF(target, picture.view(), {settings.compression, recorded.x, recorded.y});
        return;
    }
    // Whatever is neither BMP nor TIFF ends up here, so a caller has to refuse an Unknown format
    // first, as TransformFile does.
    const std::vector<uint8_t> jpeg = EncodeJpeg(picture.view(), settings.quality);
    TExifData exif;
    if (!source.empty() && FileKindOf(source.string()) >= 0)
        exif.readFile(source); // a file without readable EXIF is saved without
    const std::string problem = WriteJpegResult(target, jpeg, exif, source.filename().string(), recorded.x, recorded.y);
    // WriteJpegResult reports failure as text, which becomes an exception here like the other
    // failures.
    if (!problem.empty())
        throw ToolError{problem};
}

void TransformFile(const std::filesystem::path& in, const std::filesystem::path& out, const SaveSettings& settings,
                   const PictureOperation& operation)
{
    const PictureFormat outFormat = formatOfExtension(out);
    if (outFormat == PictureFormat::Unknown)
        throw ToolError{"cannot write " + out.filename().string() +
                        ": pictures are written as .jpg, .jpeg, .tif, .tiff or .bmp"};
    if (outFormat == PictureFormat::Bmp && settings.umPerPixel > 0)
        throw ToolError{"cannot record a pixel size in " + out.filename().string() + ": write a .tif or .jpg"};
    Bitmap24 picture = LoadPictureFile(in);
    PixelSize size = PixelSize::Square(settings.umPerPixel);
    // 0 means that no size was given, so the file's bytes are read again for the size recorded in
    // them.
    if (settings.umPerPixel == 0) {
        const std::string bytes = ReadPictureFileBytes(in);
        size = RecordedPixelSizes(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }
    // Taken now, because `picture` is moved into the operation and its size is still needed
    // afterwards.
    const int width = picture.width();
    const int height = picture.height();
    Bitmap24 result = operation.picture(std::move(picture));
    if (operation.pixelSize)
        size = operation.pixelSize(size, width, height, result.width(), result.height());
    SavePicture(result, in, out, settings, size);
}

} // namespace pixmira::tool
