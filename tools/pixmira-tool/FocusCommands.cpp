// pixmira-tool focus commands: the sharpness of pictures by a focus measure,
// and the fusion of a focus series into one sharp picture with its height
// map, by the same code as the program.
#include "ToolCommand.h"
#include "ToolSave.h"
#include "imaging/codec/PictureFile.h"
#include "imaging/codec/TIFFStackWriter.h"
#include "imaging/focus/FocusFusion.h"
#include "imaging/focus/FocusMeasures.h"
#include "imaging/focus/TiffStackPages.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace pixmira::tool {

namespace {

namespace fs = std::filesystem;

// Provides two commands that share the help, argument and number formatting helpers. The sharpness
// command scores its files one after another and carries on past a file that fails. The fuse
// command checks its options and output names first, then expands the files into a flat list of
// slices, and hands FocusFusion a source whose callbacks load a slice by its index. Those
// callbacks share one open TIFF stack, so reading neighbouring pages does not reopen the file. The
// fused result then supplies the picture, the height map and the preview.
const char* const kSharpnessUsage = "FILE... [--measure tenengrad|laplacian-energy|normalised-variance] "
                                    "[--region X,Y,W,H]";
const char* const kSharpnessHelp = "Prints one line per file: its name and how sharp it is. The measures:\n"
                                   "  tenengrad            mean squared Sobel gradient (the default: it smooths\n"
                                   "                       across each edge, so noise counts least)\n"
                                   "  laplacian-energy     mean squared Laplacian (finest detail, most noise)\n"
                                   "  normalised-variance  variance over mean brightness (independent of the\n"
                                   "                       illumination, coarse)\n"
                                   "Larger is sharper; compare only pictures of the same scene. --region\n"
                                   "measures a rectangle of pixels only. A file that cannot be read is named\n"
                                   "on stderr and the exit status is 1.\n";

// A std::string rather than a literal, because the shared save options are appended at start-up.
// It must stay above fuseRegistration, which uses it during the same initialisation.
const std::string kFuseUsage = std::string("IN... -o OUT [--height-map MAP.tif] [--height-preview FILE] "
                                           "[--no-align] [--window R] ") +
                               kSaveOptionsUsage;
const char* const kFuseHelp = "Fuses pictures of one scene taken at several focus positions (nearest\n"
                              "first) into one picture sharp everywhere. Each picture is aligned to the\n"
                              "first (scale and shift: focus changes the magnification slightly) unless\n"
                              "--no-align is given; per pixel the sharpest picture is kept, judged over\n"
                              "a (2R+1) x (2R+1) window (R 1..5, 3 unless given).\n"
                              "--height-map writes, per pixel, which picture was sharpest (interpolated\n"
                              "between pictures) as a 16-bit greyscale TIFF that ImageJ and Fiji read in\n"
                              "units of pictures; --height-preview writes it as a picture (first black,\n"
                              "last white). OUT records the first picture's pixel size. A multi-page TIFF\n"
                              "(a z-stack as ImageJ saves it) gives one picture per page, in page order.\n"
                              "Pictures are read one at a time, so any number may be given.\n";

// Matches at any position, even where an option's value would stand. Both commands call it before
// they parse anything, so help needs no file names.
bool wantsHelp(const std::vector<std::string>& args)
{
    for (const std::string& a : args)
        if (a == "--help" || a == "-h")
            return true;
    return false;
}

int printHelp(const char* name, const std::string& usage, const char* help)
{
    std::printf("usage: pixmira-tool %s %s\n\n%s", name, usage.c_str(), help);
    return 0;
}

// Formats a number with up to six significant digits for output that other programs read: 1.0 / 3
// gives 0.333333. Both the sharpness lines and the height map's calibration text depend on it.
std::string scoreText(double score)
{
    std::ostringstream out;
    // The classic locale fixes the decimal point; a locale with a decimal comma would otherwise
    // change the text.
    out.imbue(std::locale::classic());
    out.precision(6);
    out << score;
    return out.str();
}

FocusRegion parseRegion(const std::string& text)
{
    FocusRegion region;
    // Catches whatever follows the fourth number. "0,0,64,64" converts four items and passes,
    // "0,0,64,64x" converts five and "0,0,64" three, so both of those are refused.
    char tail = 0;
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &region.x, &region.y, &region.width, &region.height, &tail) != 4 ||
        region.width <= 0 || region.height <= 0)
        throw ToolError{"--region must be X,Y,W,H in pixels with W and H at least 1, not \"" + text + "\""};
    return region;
}

// The file names among `args` once `a` has taken the options: the
// arguments that are neither one of `valueOptions` with its value nor one of
// `flags`. Unknown options are refused with the usage.
std::vector<std::string> fileArguments(const std::vector<std::string>& args, ToolArguments& a,
                                       const std::vector<std::string>& valueOptions,
                                       const std::vector<std::string>& flags, const std::string& usage)
{
    // Counts the arguments that belong to options; the rest must be files. For "a.tif b.tif -o
    // out.tif --no-align" that is 2 + 1 = 3 of 5, which leaves two files.
    std::size_t taken = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (std::find(valueOptions.begin(), valueOptions.end(), args[i]) != valueOptions.end()) {
            taken += 2;
            // Steps over the value, so a value spelled like an option is not counted a second
            // time.
            ++i;
        } else if (std::find(flags.begin(), flags.end(), args[i]) != flags.end()) {
            ++taken;
        }
    }
    // An option standing last without its value adds 2 for one argument. Without this test the
    // unsigned subtraction below could wrap to a huge count.
    if (taken > args.size())
        throw ToolError{"usage: " + usage};
    const std::vector<std::string> files = a.positionals(args.size() - taken, usage);
    if (files.empty())
        throw ToolError{"usage: " + usage};
    return files;
}

int sharpnessCommand(const std::vector<std::string>& args)
{
    if (wantsHelp(args))
        return printHelp("sharpness", kSharpnessUsage, kSharpnessHelp);
    ToolArguments a(args);
    const std::string measureName = a.option("--measure", "tenengrad");
    // An unknown name gives an empty optional, which is refused before any file is opened.
    const std::optional<FocusMeasure> measure = focusMeasureFromName(measureName);
    if (!measure)
        throw ToolError{"unknown measure \"" + measureName +
                        "\"; the measures are tenengrad, laplacian-energy and normalised-variance"};
    const std::string regionText = a.option("--region");
    // Without --region the optional stays empty and no rectangle is passed to focusScore.
    const std::optional<FocusRegion> region =
        regionText.empty() ? std::nullopt : std::optional<FocusRegion>(parseRegion(regionText));
    // The list must name each option this command takes with a value; one left out would be
    // counted as two files.
    const auto files = fileArguments(args, a, {"--measure", "--region"}, {}, kSharpnessUsage);
    int status = 0;
    for (const std::string& file : files) {
        // The try block sits inside the loop, so a failure costs one file only. Errors in the
        // options are thrown before the loop and end the whole command.
        try {
            const Bitmap24 picture = LoadPictureFile(file);
            std::printf("%s: %s\n", file.c_str(), scoreText(focusScore(picture, region, *measure)).c_str());
        } catch (const std::exception& e) {
            // The other files are still measured.
            std::fflush(stdout);
            // Standard output was flushed just before, which keeps this message after the scores
            // already printed when both streams go to the same place.
            std::fprintf(stderr, "pixmira-tool sharpness: %s\n", e.what());
            status = 1;
        }
    }
    return status;
}

// The pixel size a picture file records; {0, 0} when none or unreadable.
PixelSize recordedPixelSize(const fs::path& file)
{
    try {
        const std::string bytes = ReadPictureMetadataBytes(file);
        // The span refers to `bytes`, so the string has to outlive this call.
        return RecordedPixelSizes(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    } catch (const std::exception&) {
        // A missing pixel size is no reason to stop a fusion, so a read error counts the same as
        // no record.
        return {};
    }
}

// Judges by the extension alone and touches no file, so it can run before the work starts.
// `option` tells the user which of several output names was refused.
void checkPictureName(const fs::path& file, const char* option)
{
    if (formatOfExtension(file) == PictureFormat::Unknown)
        throw ToolError{std::string("cannot write ") + file.filename().string() + " (" + option +
                        "): pictures are written as .jpg, .jpeg, .tif, .tiff or .bmp"};
}

int fuseCommand(const std::vector<std::string>& args)
{
    if (wantsHelp(args))
        return printHelp("fuse", kFuseUsage, kFuseHelp);
    ToolArguments a(args);
    // The save options are removed from `a` here, yet they appear again in the list below, because
    // fileArguments counts over the complete `args`.
    const SaveSettings settings = TakeSaveSettings(args, a);
    const fs::path out = a.option("-o");
    const fs::path heightMap = a.option("--height-map");
    const fs::path heightPreviewFile = a.option("--height-preview");
    FusionOptions options;
    options.align = !a.flag("--no-align");
    options.windowRadius = a.intOption("--window", 3);
    const auto files = fileArguments(
        args, a, {"-o", "--height-map", "--height-preview", "--window", "--quality", "--um-per-pixel", "--compression"},
        {"--no-align"}, kFuseUsage);
    // This and the following checks come before any input is opened, so a wrong name or value is
    // reported at once and not after a long fusion.
    if (out.empty())
        throw ToolError{"no output: give -o OUT; usage: " + kFuseUsage};
    // The window is 2R+1 pixels wide: the default 3 gives 7 x 7, the largest value 5 gives 11 x
    // 11.
    if (options.windowRadius < 1 || options.windowRadius > 5)
        throw ToolError{"--window must be a whole number from 1 to 5"};
    checkPictureName(out, "-o");
    // Only a size given by the user is refused for BMP; one that merely comes from the input
    // pictures does not stop the command.
    if (formatOfExtension(out) == PictureFormat::Bmp && settings.umPerPixel > 0)
        throw ToolError{"cannot record a pixel size in " + out.filename().string() + ": write a .tif or .jpg"};
    if (!heightMap.empty() && formatOfExtension(heightMap) != PictureFormat::Tiff)
        throw ToolError{"the height map is a 16-bit TIFF: name it .tif or .tiff, not " + heightMap.filename().string()};
    if (!heightPreviewFile.empty())
        checkPictureName(heightPreviewFile, "--height-preview");

    // A multi-page TIFF (a z-stack) gives one slice per page; its pages are
    // decoded one at a time from the open file.
    struct Input {
        std::size_t file = 0;
        int page = -1; // -1: the whole file is one picture
    };
    // One entry per slice, in the order of the command line. A three-page z.tif followed by b.jpg
    // becomes {0,0}, {0,1}, {0,2}, {1,-1}.
    std::vector<Input> inputs;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Stays 1 for other formats and for a TIFF that cannot be opened as a stack, which sends
        // both to the single-picture branch.
        int pages = 1;
        try {
            if (formatOfExtension(files[i]) == PictureFormat::Tiff)
                pages = TiffStackPages(files[i]).pages();
        } catch (const std::exception&) {
            // Not readable as a stack: read as one picture, which reports why.
        }
        if (pages <= 1)
            inputs.push_back({i, -1});
        else
            for (int page = 0; page < pages; ++page)
                inputs.push_back({i, page});
    }
    std::unique_ptr<TiffStackPages> openStack;
    std::size_t openFile = 0;
    FocusSliceSource source;
    // The source counts in int, so the list's size is capped before the cast to keep it from
    // overflowing.
    source.count = static_cast<int>(std::min<std::size_t>(inputs.size(), std::numeric_limits<int>::max()));
    // The callbacks capture by reference and use `inputs`, `files`, `openStack` and `openFile`, so
    // the source must not be used after this function returns.
    source.read = [&](int index) {
        const Input input = inputs[static_cast<std::size_t>(index)];
        const fs::path file = files[input.file];
        FocusSlice slice;
        if (input.page < 0) {
            slice.picture = LoadPictureFile(file);
        } else {
            // Consecutive pages of one file reuse the open stack; a page from another file
            // replaces it.
            if (!openStack || openFile != input.file) {
                // Closing first keeps at most one stack open. It also leaves the pointer null if
                // opening the next file throws, so a later read opens its file afresh.
                openStack.reset();
                openStack = std::make_unique<TiffStackPages>(file);
                openFile = input.file;
            }
            slice.picture = openStack->page(input.page);
        }
        // The size is read per file, so all pages of a stack get the same one.
        slice.pixelSize = recordedPixelSize(file);
        return slice;
    };
    // Pages are counted from 0 inside and from 1 in the name, so page 0 of z.tif is called "z.tif
    // page 1".
    source.name = [&](int index) {
        const Input input = inputs[static_cast<std::size_t>(index)];
        return input.page < 0 ? files[input.file] : files[input.file] + " page " + std::to_string(input.page + 1);
    };
    FusionResult result = fuseFocusSeries(source, options);
    // A size given with --um-per-pixel wins over the one the fusion returns, and all outputs below
    // receive the same choice.
    const PixelSize pixelSize = settings.umPerPixel > 0 ? PixelSize::Square(settings.umPerPixel) : result.pixelSize;

    SavePicture(result.picture, files.front(), out, settings, pixelSize);
    if (!heightMap.empty()) {
        // The slope c1 is the reciprocal of the units per slice, so a stored value reads as a
        // slice position: with 100 units per slice, 250 would read as 2.5.
        TiffStackOptions mapOptions;
        mapOptions.pixelSize = pixelSize;
        // ImageJ's calibration of values: a straight line from 0, in slices.
        mapOptions.extraDescription =
            "cf=0\nc0=0\nc1=" + scoreText(1.0 / result.heightUnitsPerSlice) + "\nvunit=slice\n";
        // The map has one value per pixel of the fused picture, hence the picture's width and
        // height.
        SaveGrey16TIFF(heightMap, result.height.data(), result.picture.width(), result.picture.height(), mapOptions);
    }
    // The empty path means that no source file is named for the preview, unlike the fused picture,
    // which names the first input.
    if (!heightPreviewFile.empty())
        SavePicture(heightPreview(result), {}, heightPreviewFile, settings, pixelSize);
    return 0;
}

const ToolCommandRegistration sharpnessRegistration{
    {"sharpness", kSharpnessUsage,
     "print how sharp each picture is by a focus measure (tenengrad unless given; --help for the measures)",
     sharpnessCommand}};

const ToolCommandRegistration fuseRegistration{
    {"fuse", kFuseUsage,
     "fuse pictures taken at several focus positions into one sharp picture, aligning them, with an optional "
     "16-bit height map (--help for details)",
     fuseCommand}};

} // namespace

} // namespace pixmira::tool
