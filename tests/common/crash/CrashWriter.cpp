// crash_safety_writer KIND TARGET VARIANT|loopVARIANT: writes one kind of
// file the program replaces, through the program's own code, for the
// crash-safety tests. With a variant (0 or 1) it writes that content once and
// exits (0 on success, 1 when the write failed); with "loop0" or "loop1" it
// writes the variants in turn, starting with the one named, until it is
// killed, telling its start with one byte on stdout.
// Failed writes (a full disk) are reported on stderr and tried again.
//
// KIND: config (the options in config.xml), calibrations (config.xml's
// calibrations), results-text, results-xlsx, jpeg (a re-encoded picture with
// EXIF), copy (the exact copy of the camera's bytes).
#include "app/core/PictureDocument.h"
#include "common/AtomicFile.h"
#include "config/Options.h"
#include "imaging/codec/ExifData.h"
#include "imaging/codec/JpegCodec.h"
#include "measure/CalibrationList.h"
#include "measure/MeasureGrid.h"
#include "measure/ResultsExport.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>

using namespace pixmira;

namespace {

// A picture that differs by variant, large enough that writing it takes a
// while (a few hundred kilobytes of JPEG).
Bitmap24 pictureOf(int variant)
{
    Bitmap24 picture(1200, 900);
    for (int y = 0; y < picture.height(); ++y) {
        uint8_t* row = picture.row(y);
        for (int x = 0; x < picture.width(); ++x) {
            const unsigned v = unsigned(x * 7 + y * 13 + variant * 101) * 2654435761u;
            row[3 * x] = uint8_t(v >> 8);
            row[3 * x + 1] = uint8_t(v >> 16);
            row[3 * x + 2] = uint8_t(variant ? y : x);
        }
    }
    return picture;
}

TMeasureGrid gridOf(int variant)
{
    TMeasureValues values;
    for (int i = 0; i < 400 + variant * 250; ++i)
        values.Add(10.0 + i * 0.37 + variant, TMyColor{uint32_t(i * 977 + variant)});
    TMeasureGrid grid;
    grid.Rebuild(values, TDisplayUnits::Micrometres());
    return grid;
}

std::function<void(int)> writerFor(const std::string& kind, const std::filesystem::path& target)
{
    if (kind == "config") {
        return [target](int variant) {
            TOptions options(target.parent_path());
            options.Load();
            options.DoNotSave = false;
            options.Profile = 1 + variant;
            options.CapSource = std::string(4000 + variant * 3000, char('a' + variant));
            options.SaveFolder = variant ? "/data/pictures" : "/home/user/Images";
            options.Save();
        };
    }
    if (kind == "calibrations") {
        return [target](int variant) {
            TCalibrationList list(target);
            while (list.Count() > 0)
                list.DeleteCalibration(list.Item(0).Name);
            for (int c = 0; c < 20 + variant * 15; ++c) {
                auto calibration = std::make_unique<TCalibration>("VX-A - scope " + std::to_string(c));
                for (int m = 1; m <= 12; ++m)
                    calibration->AddMagnification(true, 0.25 * m + variant, 2.5 * m);
                list.AddCalibration(std::move(calibration));
            }
            list.SelectCalibration("VX-A - scope 3");
            list.SaveCalibrations();
        };
    }
    if (kind == "results-text")
        return [target](int variant) { ExportResultsText(gridOf(variant), target); };
    if (kind == "results-xlsx")
        return [target](int variant) { ExportResultsWorkbook(gridOf(variant), target); };
    if (kind == "jpeg") {
        return [target](int variant) {
            // A camera's EXIF record, as a document opened from a file holds.
            TExifData exif;
            exif.readFile(CRASH_EXIF_SOURCE);
            const std::string problem =
                WriteJpegResult(target, EncodeJpeg(pictureOf(variant).view(), 90), exif, "DSC0001.JPG");
            if (!problem.empty())
                throw FileError(problem);
        };
    }
    if (kind == "copy") {
        return [target](int variant) {
            PictureDocument document;
            const auto bytes = std::make_shared<ByteStream>(EncodeJpeg(pictureOf(variant).view(), 95));
            document.AcceptCapturedPicture(pictureOf(variant), "DSC0001.JPG", bytes);
            document.SaveCopy(target);
        };
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: crash_safety_writer KIND TARGET VARIANT|loopVARIANT\n");
        return 2;
    }
    const auto write = writerFor(argv[1], argv[2]);
    if (!write) {
        std::fprintf(stderr, "crash_safety_writer: unknown kind %s\n", argv[1]);
        return 2;
    }
    const std::string mode = argv[3];
    if (mode.rfind("loop", 0) != 0) {
        try {
            write(std::atoi(mode.c_str()));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "crash_safety_writer: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    [[maybe_unused]] const ssize_t ready = ::write(STDOUT_FILENO, "r", 1);
    for (int i = std::atoi(mode.c_str() + 4);; ++i) {
        try {
            write(i % 2);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "crash_safety_writer: %s\n", e.what());
        }
    }
}
