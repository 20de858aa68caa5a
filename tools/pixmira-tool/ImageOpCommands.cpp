// pixmira-tool image operations: resize with any of the resampling kernels,
// blur, sharpen, negative, greyscale and the adjust dialog's brightness,
// contrast and colour values. Each command reads a JPEG, BMP or TIFF picture
// and writes a BMP or a JPEG (by the output's extension; JPEG keeps the
// source's EXIF block), with the same arithmetic as the program.
#include "ToolCommand.h"
#include "common/AtomicFile.h"
#include "imaging/codec/BmpCodec.h"
#include "imaging/codec/ExifData.h"
#include "imaging/codec/JpegCodec.h"
#include "imaging/codec/PictureFile.h"
#include "imaging/ops/AdjustColours.h"
#include "imaging/ops/Effects.h"
#include "imaging/ops/ResampleBitmap.h"

#include <filesystem>
#include <functional>
#include <string>

namespace pixmira::tool {

namespace {

constexpr const char* kFilesUsage = "IN OUT [--quality Q]";

void checkOutputName(const std::filesystem::path& out)
{
    const PictureFormat format = formatOfExtension(out);
    if (format != PictureFormat::Jpeg && format != PictureFormat::Bmp)
        throw ToolError{"cannot write " + out.filename().string() + ": pictures are written as .jpg, .jpeg or .bmp"};
}

void savePicture(const Bitmap24& picture, const std::filesystem::path& source, const std::filesystem::path& target,
                 int quality)
{
    if (formatOfExtension(target) == PictureFormat::Bmp) {
        writeFileAtomically(target, EncodeBmp(picture.view()));
        return;
    }
    const std::vector<uint8_t> jpeg = EncodeJpeg(picture.view(), quality);
    TExifData exif;
    if (FileKindOf(source.string()) >= 0)
        exif.readFile(source); // a source without readable EXIF is saved without
    const std::string problem = WriteJpegResult(target, jpeg, exif, source.filename().string());
    if (!problem.empty())
        throw ToolError{problem};
}

// Options first, then the two file names; `operation` changes the picture in
// place or returns a new one through `picture`.
int runOnFile(ToolArguments& a, const std::string& usage, const std::function<void(Bitmap24& picture)>& operation)
{
    const int quality = a.jpegQuality();
    const auto files = a.positionals(2, usage);
    const std::filesystem::path in = files[0];
    const std::filesystem::path out = files[1];
    checkOutputName(out);
    Bitmap24 picture = LoadPictureFile(in);
    operation(picture);
    savePicture(picture, in, out, quality);
    return 0;
}

int resizeCommand(const std::vector<std::string>& args)
{
    const std::string usage = "IN OUT --width W --height H [--kernel NAME] [--quality Q]";
    ToolArguments a(args);
    const int width = a.intOption("--width", 0);
    const int height = a.intOption("--height", 0);
    const std::string kernelName = a.option("--kernel", "Lanczos3");
    const KernelTableEntry* kernel = findKernel(kernelName);
    if (!kernel) {
        std::string names;
        for (const KernelTableEntry& entry : KernelTable)
            names += std::string(names.empty() ? "" : ", ") + entry.name;
        throw ToolError{"unknown kernel \"" + kernelName + "\"; the kernels are " + names};
    }
    if (width < 1 || height < 1)
        throw ToolError{"--width and --height must be whole numbers of at least 1; usage: " + usage};
    return runOnFile(a, usage, [&](Bitmap24& picture) {
        Bitmap24 result(width, height);
        ResampleBitmap(picture.view(), result.view(), kernel->kernel, kernel->support);
        picture = std::move(result);
    });
}

int effectCommand(const std::vector<std::string>& args, const std::function<void(PixelView)>& effect)
{
    ToolArguments a(args);
    return runOnFile(a, kFilesUsage, [&](Bitmap24& picture) { effect(picture.view()); });
}

int adjustCommand(const std::vector<std::string>& args)
{
    const std::string usage = "IN OUT [--brightness B] [--contrast C] [--red R] [--green G] [--blue B] [--quality Q]";
    ToolArguments a(args);
    AdjustValues values;
    const std::pair<const char*, int*> options[] = {{"--brightness", &values.brightness},
                                                    {"--contrast", &values.contrast},
                                                    {"--red", &values.red},
                                                    {"--green", &values.green},
                                                    {"--blue", &values.blue}};
    for (const auto& [name, value] : options) {
        *value = a.intOption(name, 0);
        if (*value < -255 || *value > 255)
            throw ToolError{std::string(name) + " must be between -255 and 255"};
    }
    return runOnFile(a, usage, [&](Bitmap24& picture) {
        // The dialog's OK: nothing to do when every value is 0.
        if (!values.isIdentity())
            ApplyAdjustment(picture.view(), picture.view(), values);
    });
}

const ToolCommandRegistration resizeRegistration{
    {"resize", "IN OUT --width W --height H [--kernel NAME] [--quality Q]",
     "resample a picture to W x H pixels (kernel Lanczos3 unless NAME is Box, Triangle, Hermite, Bell, B-Spline or "
     "Mitchell)",
     resizeCommand}};

const ToolCommandRegistration blurRegistration{
    {"blur", kFilesUsage, "blur a picture (5 x 5)", [](const std::vector<std::string>& args) {
         return effectCommand(args, [](PixelView v) { ApplyConvolution(v, v, BlurFilter(), true, true, true); });
     }}};

const ToolCommandRegistration sharpenRegistration{
    {"sharpen", kFilesUsage, "sharpen a picture (3 x 3)", [](const std::vector<std::string>& args) {
         return effectCommand(args, [](PixelView v) { ApplyConvolution(v, v, SharpenFilter(), true, true, true); });
     }}};

const ToolCommandRegistration negativeRegistration{
    {"negative", kFilesUsage, "invert every colour of a picture", [](const std::vector<std::string>& args) {
         return effectCommand(args, [](PixelView v) { ApplyNegative(v, v); });
     }}};

const ToolCommandRegistration greyscaleRegistration{
    {"greyscale", kFilesUsage, "turn a picture grey ((max + min) / 2 of each pixel)",
     [](const std::vector<std::string>& args) {
         return effectCommand(args, [](PixelView v) { ApplyGreyscale(v, v); });
     }}};

const ToolCommandRegistration adjustRegistration{
    {"adjust", "IN OUT [--brightness B] [--contrast C] [--red R] [--green G] [--blue B] [--quality Q]",
     "brightness, contrast and colour shift as the adjust dialog applies them (values -255 to 255)", adjustCommand}};

} // namespace

} // namespace pixmira::tool
