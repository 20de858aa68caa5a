// pixmira-tool calibrate: the automatic calibration of the calibration
// dialog on a picture file, for scripts and for checking a micrometer picture.
#include "ToolCommand.h"
#include "imaging/codec/PictureFile.h"
#include "measure/MicrometerFinder.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace pixmira::tool {

namespace {

// Carries one command from its arguments to a printed report: the options are parsed, the picture
// is loaded, FindMicrometerScale looks for the divisions, and their spacing is turned into
// micrometres with the distance the user gave. Bad arguments and a picture without a usable scale
// both end in a ToolError before the first figure is printed, so a script never receives half a
// report from a refused picture.
const char* const kCalibrateUsage = "FILE [--tick-um UM]";
const char* const kCalibrateHelp = "Finds the divisions of a stage micrometer in the picture, as the calibration\n"
                                   "dialog's automatic calibration does, and prints the micrometres per pixel for\n"
                                   "divisions UM micrometres apart (default 10), the pixel size the calibration\n"
                                   "stores (that of a picture 1000 pixels wide), the stretch of the scale measured\n"
                                   "and how regular its divisions are. A picture without a regular scale is\n"
                                   "refused with the reason and exit status 1; no figure is guessed.\n";

int calibrateCommand(const std::vector<std::string>& args)
{
    // Help is looked for before ToolArguments parses anything, so it works without a FILE and
    // beside other arguments.
    for (const std::string& argument : args)
        if (argument == "--help" || argument == "-h") {
            std::printf("usage: pixmira-tool calibrate %s\n\n%s", kCalibrateUsage, kCalibrateHelp);
            return 0;
        }
    ToolArguments a(args);
    const double tickUm = a.doubleOption("--tick-um", kDefaultDivisionUm);
    const std::filesystem::path file = a.positionals(1, kCalibrateUsage)[0];
    // NaN would pass the test tickUm <= 0, because comparing with NaN gives false; isfinite stops
    // it, and infinity too.
    if (!std::isfinite(tickUm) || tickUm <= 0)
        throw ToolError{"--tick-um must be a positive number of micrometres"};
    const Bitmap24 picture = LoadPictureFile(file);
    const MicrometerScale scale = FindMicrometerScale(picture.constView());
    if (!scale.Found())
        throw ToolError{file.string() + ": " + MicrometerRefusalText(scale.Refusal)};
    // The micrometre enters the result only here, through tickUm. A figure of 0.5 in a picture
    // 2000 pixels wide gives a stored size of 0.5 * 2000 / 1000 = 1.0.
    const double umPerPixel = scale.MicrometresPerPixel(tickUm);
    std::printf("um per pixel: %.6f\n", umPerPixel);
    // What the calibration dialog stores: µm per pixel of a picture 1000 pixels wide.
    std::printf("pixel size at width 1000: %.4f\n", umPerPixel * picture.width() / 1000.0);
    std::printf("divisions: %d of %g um, %.3f pixels each\n", scale.Divisions, tickUm, scale.PixelsPerDivision);
    std::printf("stretch: %.1f,%.1f to %.1f,%.1f\n", scale.Start.x, scale.Start.y, scale.End.x, scale.End.y);
    std::printf("angle: %.2f degrees\n", scale.AngleDegrees);
    // The spread and the uncertainty are fractions, printed as percentages: 0.012 becomes 1.2 %.
    std::printf("spread of the division spacing: %.1f %%\n", 100 * scale.SpacingSpread);
    std::printf("uncertainty of the figure: %.3f %%\n", 100 * scale.FitUncertainty);
    return 0;
}

const ToolCommandRegistration calibrateRegistration{
    {"calibrate", kCalibrateUsage,
     "finds a stage micrometer in the picture and prints the pixel size for divisions of UM micrometres (default 10)",
     calibrateCommand}};

} // namespace

} // namespace pixmira::tool
