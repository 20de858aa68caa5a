#pragma once
// The pixel size a picture file records, written and read in one place: the
// TIFF writer and the EXIF writer take their tag values from here, and the
// program and pixmira-tool read a file's pixel size back through here.
//
// What is written for a pixel size of p micrometres (px across, py down;
// the same for a square pixel):
//  - TIFF: XResolution = 1/px, YResolution = 1/py pixels per micrometre with
//    ResolutionUnit 1 (no unit), and the ImageDescription
//    "ImageJ=1.11a\nunit=micron\n". This is the form ImageJ and Fiji write
//    for a micrometre calibration and the one they read back as such: with
//    ResolutionUnit centimetre they would take the description's unit for
//    the resolution's and be 10000 times off. tifffile reads the same
//    description as its ImageJ metadata.
//  - JPEG (EXIF): XResolution = 10000/px, YResolution = 10000/py pixels per centimetre
//    with ResolutionUnit 3 (centimetre), the unit every EXIF reader knows.
//
// Reading accepts both forms and those of other writers (see
// PixelSizeFromTags). A resolution in pixels per inch is not taken as a pixel
// size: nearly every photo and screenshot carries 72 or 96 "dpi", a printing
// density that says nothing about the subject.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pixmira {

class TExifData;

// A TIFF/EXIF RATIONAL: numerator / denominator, both unsigned 32-bit.
struct TiffRational {
    uint32_t numerator = 0;
    uint32_t denominator = 1;
    double value() const { return denominator == 0 ? 0.0 : double(numerator) / double(denominator); }
    friend bool operator==(const TiffRational&, const TiffRational&) = default;
};

// The closest rational of 32-bit terms to a positive finite value (a
// continued fraction cut where its terms would no longer fit): 2 is 2/1,
// 1/0.37 is 100/37. Values beyond the range clamp to it; others give 0/1.
TiffRational ToRational(double value);

// ResolutionUnit values of TIFF and EXIF. 4 and 5 are not in TIFF 6.0 but
// are written by some microscope software (and tifffile) for millimetres
// and micrometres.
enum ResolutionUnit : int {
    kResolutionNone = 1,
    kResolutionInch = 2,
    kResolutionCentimetre = 3,
    kResolutionMillimetre = 4,
    kResolutionMicrometre = 5,
};

// The tags of a file that can say how large a pixel is.
struct ResolutionTags {
    double xResolution = 0.0;   // pixels per unit; 0 when absent or invalid
    int unit = kResolutionInch; // ResolutionUnit; inch when absent, as TIFF defines
    std::string description;    // ImageDescription; empty when absent
    double yResolution = 0.0;   // pixels per unit down the picture; 0: as xResolution
};

// Micrometres per pixel that the tags record, or 0 when they record none:
//  1. An ImageJ description ("ImageJ=..." with a "unit=" line) gives the
//     unit of 1/XResolution, as ImageJ reads it: micron, um, µm, nm, mm, cm,
//     m, inch. With ResolutionUnit centimetre and a micrometre unit the
//     resolution is per centimetre (ImageJ's rule for "um", here for every
//     spelling). Any other unit (pixel, blank) means not calibrated.
//  2. Otherwise ResolutionUnit centimetre, millimetre or micrometre with a
//     positive XResolution.
// Values outside 1e-6 ... 1e9 µm are not taken.
double PixelSizeFromTags(const ResolutionTags& tags);

// Micrometres per pixel across (x) and down (y) the picture; {0, 0} when
// nothing is recorded.
struct PixelSize {
    double x = 0.0;
    double y = 0.0;
    static PixelSize Square(double umPerPixel) { return {umPerPixel, umPerPixel}; }
    bool recorded() const { return x > 0.0 && y > 0.0; }
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// Why the tags' pixel size is not used, when they state one in a unit of
// length that cannot be right (a resolution that is zero, negative, not a
// number, or gives a pixel size outside 1e-6 ... 1e9 µm), for the picture's
// information: "the file records a pixel size of ... (ignored)". "" when the
// tags record a usable pixel size or claim none (no unit, inches).
std::string IgnoredPixelSizeNote(const ResolutionTags& tags);

// The same finding as figures, for a window to word in its own language:
// the resolution the file records and its unit ("cm", "mm", "um" or the
// ImageJ unit as written). nullopt where IgnoredPixelSizeNote gives "".
struct IgnoredPixelSize {
    double resolution = 0.0;
    std::string unit;
};
std::optional<IgnoredPixelSize> FindIgnoredPixelSize(const ResolutionTags& tags);

// Both axes as PixelSizeFromTags reads them: y from YResolution in the same
// unit, or x when YResolution is absent or unusable.
PixelSize PixelSizesFromTags(const ResolutionTags& tags);

// What the operations that change the pixel grid do to a pixel size:
// resampling W x H to newW x newH stretches each axis by its own factor
// (half the width: pixels twice as wide); a quarter turn exchanges the axes.
// Crops, flips, half turns and colour changes keep it. Not recorded stays
// not recorded.
PixelSize ResizedPixelSize(PixelSize size, int width, int height, int newWidth, int newHeight);
PixelSize QuarterTurnedPixelSize(PixelSize size);

// What a TIFF records for `umPerPixel` (> 0): see the top of this file.
TiffRational TiffResolutionFor(double umPerPixel);
inline constexpr int kTiffResolutionUnit = kResolutionNone;
std::string ImageJDescription();

// What an EXIF block records for `umPerPixel` (> 0).
TiffRational ExifResolutionFor(double umPerPixel);
inline constexpr int kExifResolutionUnit = kResolutionCentimetre;

// The pixel size recorded in EXIF data read from a JPEG or TIFF file (for a
// TIFF, Exiv2 reads the first directory's resolution and description tags
// into it); 0 when none.
double RecordedPixelSize(const TExifData& exif);
// The same for a picture file's bytes (JPEG or TIFF; 0 for other formats and
// for files whose metadata cannot be read).
double RecordedPixelSize(std::span<const uint8_t> fileBytes);
// Both axes of the recorded pixel size.
PixelSize RecordedPixelSizes(const TExifData& exif);
PixelSize RecordedPixelSizes(std::span<const uint8_t> fileBytes);

// "0.5 um", or "0.5 x 1 um" for pixels of two sizes.
std::string PixelSizeText(PixelSize size);

// "0.5", "0.37", "12.5": a pixel size in micrometres with six significant
// digits and no trailing zeros (C locale), for the status bar and
// pixmira-tool.
std::string PixelSizeText(double umPerPixel);

} // namespace pixmira
