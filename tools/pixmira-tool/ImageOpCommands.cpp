// pixmira-tool image operations: resize with any of the resampling kernels,
// blur, sharpen, negative, greyscale and the adjust dialog's brightness,
// contrast and colour values, with the same arithmetic as the program. Each
// command reads a JPEG, BMP or TIFF picture and writes a JPEG, TIFF or BMP as
// ToolSave.h describes: resize records the pixel size stretched per axis, the
// others keep it.
#include "ToolCommand.h"
#include "ToolSave.h"
#include "imaging/ops/AdjustColours.h"
#include "imaging/ops/Effects.h"
#include "imaging/ops/ResampleBitmap.h"

#include <filesystem>
#include <functional>
#include <string>

namespace pixmira::tool {

namespace {

const std::string kFilesUsage = std::string("IN OUT ") + kSaveOptionsUsage;

// Options first, then the two file names; `operation` changes the picture in
// place or returns a new one through `picture`. Without `resamples` the size
// of a pixel stays as it was.
int runOnFile(const std::vector<std::string>& args, ToolArguments& a, const std::string& usage,
              const std::function<void(Bitmap24& picture)>& operation, bool resamples = false)
{
    const SaveSettings settings = TakeSaveSettings(args, a);
    const auto files = a.positionals(2, usage);
    PictureOperation op{[&operation](Bitmap24 picture) {
                            operation(picture);
                            return picture;
                        },
                        {}};
    if (resamples)
        op.pixelSize = ResizedPixelSize;
    TransformFile(files[0], files[1], settings, op);
    return 0;
}

int resizeCommand(const std::vector<std::string>& args)
{
    const std::string usage = std::string("IN OUT --width W --height H [--kernel NAME] ") + kSaveOptionsUsage;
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
    return runOnFile(
        args, a, usage,
        [&](Bitmap24& picture) {
            Bitmap24 result(width, height);
            ResampleBitmap(picture.view(), result.view(), kernel->kernel, kernel->support);
            picture = std::move(result);
        },
        true);
}

int effectCommand(const std::vector<std::string>& args, const std::function<void(PixelView)>& effect)
{
    ToolArguments a(args);
    return runOnFile(args, a, kFilesUsage, [&](Bitmap24& picture) { effect(picture.view()); });
}

int adjustCommand(const std::vector<std::string>& args)
{
    const std::string usage =
        std::string("IN OUT [--brightness B] [--contrast C] [--red R] [--green G] [--blue B] ") + kSaveOptionsUsage;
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
    return runOnFile(args, a, usage, [&](Bitmap24& picture) {
        // The dialog's OK: nothing to do when every value is 0.
        if (!values.isIdentity())
            ApplyAdjustment(picture.view(), picture.view(), values);
    });
}

const ToolCommandRegistration resizeRegistration{
    {"resize", std::string("IN OUT --width W --height H [--kernel NAME] ") + kSaveOptionsUsage,
     "resample a picture to W x H pixels (kernel Lanczos3 unless NAME is Box, Triangle, Hermite, Bell, B-Spline or "
     "Mitchell); the recorded pixel size grows or shrinks with each axis",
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
    {"adjust",
     std::string("IN OUT [--brightness B] [--contrast C] [--red R] [--green G] [--blue B] ") + kSaveOptionsUsage,
     "brightness, contrast and colour shift as the adjust dialog applies them (values -255 to 255)", adjustCommand}};

} // namespace

} // namespace pixmira::tool
