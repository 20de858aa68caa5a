/*
 * Converts between the resolution tags of a picture file and a pixel size in micrometres. Reading
 * goes from the EXIF data to ResolutionTags, through pixelSizeFor for each axis, and ends in a
 * plausibility test; 0 stands for "not recorded" all along. Writing takes the reciprocal in the
 * wanted unit and turns it into a 32-bit rational with ToRational. The forms written here must
 * stay readable by pixelSizeFor, or saved files lose their calibration. The functions share no
 * state.
 */
#include "PixelSizeMetadata.h"

#include "imaging/codec/ExifData.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

namespace pixmira {

namespace {

// A double holds this 32-bit limit exactly, so comparisons with it are not blurred by rounding.
constexpr double kMaxTerm = double(std::numeric_limits<uint32_t>::max());
constexpr double kSmallestPixelSize = 1e-6; // micrometres
constexpr double kLargestPixelSize = 1e9;

// The result is a view into the caller's text and must not outlive it. Trimming also removes the
// carriage return of lines that end in CR LF.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

std::string lowerCase(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Finds "key=value" in an ImageJ description (Java properties, one per
// line); false when the key is absent.
bool descriptionValue(std::string_view description, std::string_view key, std::string& value)
{
    while (!description.empty()) {
        const std::size_t end = description.find('\n');
        const std::string_view line = trimmed(description.substr(0, end));
        // The npos case needs its own branch: npos + 1 wraps to 0 and would start again at the
        // same text forever.
        description = end == std::string_view::npos ? std::string_view() : description.substr(end + 1);
        const std::size_t equals = line.find('=');
        // The whole key must match, so "zunit=mm" is not taken for "unit". The first matching line
        // wins, and `value` stays untouched when none does.
        if (equals == std::string_view::npos || trimmed(line.substr(0, equals)) != key)
            continue;
        value = std::string(trimmed(line.substr(equals + 1)));
        return true;
    }
    return false;
}

// Micrometres in one of an ImageJ unit; 0 for units that are not lengths.
double micrometresPer(const std::string& unit)
{
    const std::string u = lowerCase(unit);
    // "\u00B5m" is how Java properties escape "µm"; "\xC2\xB5m" is µm in UTF-8.
    if (u == "micron" || u == "microns" || u == "um" || u == "\xC2\xB5m" || u == "\\u00b5m" || u == "micrometer" ||
        u == "micrometre" || u == "micrometers" || u == "micrometres")
        return 1.0;
    if (u == "nm" || u == "nanometer" || u == "nanometre" || u == "nanometers" || u == "nanometres")
        return 1e-3;
    if (u == "mm" || u == "millimeter" || u == "millimetre" || u == "millimeters" || u == "millimetres")
        return 1e3;
    if (u == "cm" || u == "centimeter" || u == "centimetre" || u == "centimeters" || u == "centimetres")
        return 1e4;
    if (u == "m" || u == "meter" || u == "metre" || u == "meters" || u == "metres")
        return 1e6;
    if (u == "inch" || u == "inches" || u == "in")
        return 25400.0;
    return 0.0;
}

// Both limits are included. Everything else, infinity and NaN among it, becomes the 0 that callers
// read as "not recorded".
double plausible(double umPerPixel)
{
    return std::isfinite(umPerPixel) && umPerPixel >= kSmallestPixelSize && umPerPixel <= kLargestPixelSize ? umPerPixel
                                                                                                            : 0.0;
}

} // namespace

// For 2.5 the first round takes 2 and gives 2/1, leaving 0.5; its reciprocal 2 gives
// (2*2+1)/(2*1+0) = 5/2, and with no fraction left the loop stops.
TiffRational ToRational(double value)
{
    if (!std::isfinite(value) || !(value > 0.0))
        return {0, 1};
    if (value >= kMaxTerm)
        return {std::numeric_limits<uint32_t>::max(), 1};
    // Convergents h/k of the continued fraction of `value`, as long as both
    // terms fit in 32 bits; each is the best approximation of its size.
    uint64_t h0 = 0, h1 = 1, k0 = 1, k1 = 0;
    double x = value;
    for (int i = 0; i < 64; ++i) {
        const double whole = std::floor(x);
        // Tested before the cast, because converting a double too large for the integer type is
        // undefined.
        if (whole > kMaxTerm)
            break;
        const uint64_t a = static_cast<uint64_t>(whole);
        const uint64_t limit = std::numeric_limits<uint32_t>::max();
        // Asks by division whether a * h1 + h0 and a * k1 + k0 still fit in 32 bits. The zero
        // tests are needed: k1 is 0 in the first round, and h1 is 0 in the second for values below
        // 1.
        if ((h1 != 0 && a > (limit - h0) / h1) || (k1 != 0 && a > (limit - k0) / k1))
            break;
        const uint64_t h2 = a * h1 + h0;
        const uint64_t k2 = a * k1 + k0;
        h0 = h1, h1 = h2, k0 = k1, k1 = k2;
        const double fraction = x - whole;
        // Without the tolerance the loop would go on expanding the rounding error of `x` into
        // large, meaningless terms.
        if (fraction <= 0.0 || std::fabs(double(h1) / double(k1) - value) <= value * 1e-15)
            break;
        x = 1.0 / fraction;
    }
    // For 1e-10 the first round gives 0/1 and the next term does not fit, so the smallest fraction
    // above zero is returned instead of 0.
    if (h1 == 0 || k1 == 0) // below 1 / 2^32
        return {1, static_cast<uint32_t>(std::numeric_limits<uint32_t>::max())};
    return {static_cast<uint32_t>(h1), static_cast<uint32_t>(k1)};
}

namespace {

// Micrometres per pixel for `resolution` pixels per the tags' unit.
double pixelSizeFor(const ResolutionTags& tags, double resolution)
{
    if (!std::isfinite(resolution) || !(resolution > 0.0))
        return 0.0;
    std::string unit;
    // An ImageJ description without a unit line falls through to the ResolutionUnit tag.
    if (tags.description.rfind("ImageJ=", 0) == 0 && descriptionValue(tags.description, "unit", unit)) {
        // ImageJ writes the resolution per description unit, with no
        // ResolutionUnit. Some writers give it per centimetre beside
        // unit=um; ImageJ converts that case, and every spelling of
        // micrometres is read the same way here.
        const double perUnit = micrometresPer(unit);
        // 20000 pixels per centimetre beside "unit=um" gives 10000 / 20000 = 0.5 µm; taken per
        // micrometre it would be 0.00005.
        if (tags.unit == kResolutionCentimetre && perUnit == 1.0)
            return plausible(1e4 / resolution);
        // A unit that is no length has perUnit 0, which makes the quotient 0 and so "not
        // recorded".
        return plausible(perUnit / resolution);
    }
    switch (tags.unit) {
    case kResolutionCentimetre:
        return plausible(1e4 / resolution);
    case kResolutionMillimetre:
        return plausible(1e3 / resolution);
    case kResolutionMicrometre:
        return plausible(1.0 / resolution);
    // Inches, no unit and unknown values end here.
    default:
        return 0.0;
    }
}

} // namespace

double PixelSizeFromTags(const ResolutionTags& tags)
{
    return pixelSizeFor(tags, tags.xResolution);
}

std::optional<IgnoredPixelSize> FindIgnoredPixelSize(const ResolutionTags& tags)
{
    if (PixelSizeFromTags(tags) > 0.0)
        return std::nullopt;
    std::string unit;
    const bool imageJ = tags.description.rfind("ImageJ=", 0) == 0 && descriptionValue(tags.description, "unit", unit);
    // With an ImageJ unit the ResolutionUnit tag is not asked: "unit=pixel" claims no length even
    // beside centimetres.
    const bool claimsLength = imageJ ? micrometresPer(unit) > 0.0
                                     : tags.unit == kResolutionCentimetre || tags.unit == kResolutionMillimetre ||
                                           tags.unit == kResolutionMicrometre;
    if (!claimsLength)
        return std::nullopt;
    if (!imageJ)
        unit = tags.unit == kResolutionCentimetre ? "cm" : tags.unit == kResolutionMillimetre ? "mm" : "um";
    return IgnoredPixelSize{tags.xResolution, unit};
}

std::string IgnoredPixelSizeNote(const ResolutionTags& tags)
{
    const std::optional<IgnoredPixelSize> ignored = FindIgnoredPixelSize(tags);
    if (!ignored)
        return {};
    // The unit comes from the file and can have any length; snprintf cuts the text to the buffer.
    char text[160];
    std::snprintf(text, sizeof text, "the file records %g pixels per %s, a pixel size that cannot be right (ignored)",
                  ignored->resolution, ignored->unit.c_str());
    return text;
}

PixelSize PixelSizesFromTags(const ResolutionTags& tags)
{
    const double x = pixelSizeFor(tags, tags.xResolution);
    // An exact comparison is enough, as pixelSizeFor returns either 0.0 or at least
    // kSmallestPixelSize. Without x, a usable y alone is not reported.
    if (x == 0.0)
        return {};
    const double y = pixelSizeFor(tags, tags.yResolution);
    return {x, y > 0.0 ? y : x};
}

PixelSize ResizedPixelSize(PixelSize size, int width, int height, int newWidth, int newHeight)
{
    if (!size.recorded() || width <= 0 || height <= 0 || newWidth <= 0 || newHeight <= 0)
        return size.recorded() ? size : PixelSize{};
    // Multiplying first keeps the arithmetic in double; width / newWidth alone would be an integer
    // division. 0.5 µm at 1000 pixels resized to 500 gives 1 µm.
    return {size.x * width / newWidth, size.y * height / newHeight};
}

PixelSize QuarterTurnedPixelSize(PixelSize size)
{
    return {size.y, size.x};
}

// A pixel of 0.5 µm is written as 2/1 pixels per micrometre. The size must be above 0, since it is
// the divisor.
TiffRational TiffResolutionFor(double umPerPixel)
{
    return ToRational(1.0 / umPerPixel);
}

// pixelSizeFor needs both the "ImageJ=" start and the unit line to read the TIFF resolution as per
// micrometre.
std::string ImageJDescription()
{
    return "ImageJ=1.11a\nunit=micron\n";
}

// A centimetre is 10000 µm, so 0.5 µm is written as 20000/1.
TiffRational ExifResolutionFor(double umPerPixel)
{
    return ToRational(1e4 / umPerPixel);
}

double RecordedPixelSize(const TExifData& exif)
{
    return PixelSizeFromTags(exif.resolutionTags());
}

double RecordedPixelSize(std::span<const uint8_t> fileBytes)
{
    return RecordedPixelSizes(fileBytes).x;
}

PixelSize RecordedPixelSizes(const TExifData& exif)
{
    return PixelSizesFromTags(exif.resolutionTags());
}

PixelSize RecordedPixelSizes(std::span<const uint8_t> fileBytes)
{
    TExifData exif;
    // A non-empty result counts as failure and gives {0, 0}. The format comes from the signature,
    // as there is no file name here.
    if (!exif.readBuffer(fileBytes, formatOfBytes(fileBytes)).empty())
        return {};
    return RecordedPixelSizes(exif);
}

std::string PixelSizeText(PixelSize size)
{
    // Sizes that differ only in a late digit are written as two, even when both print the same.
    if (size.x == size.y)
        return PixelSizeText(size.x) + " um";
    return PixelSizeText(size.x) + " x " + PixelSizeText(size.y) + " um";
}

std::string PixelSizeText(double umPerPixel)
{
    char text[64];
    // Six significant digits turn 1/3 into "0.333333"; below 0.0001 the format changes to an
    // exponent, as in "1e-05".
    std::snprintf(text, sizeof text, "%.6g", umPerPixel);
    return text;
}

} // namespace pixmira
