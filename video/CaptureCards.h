#pragma once
// Facts about capture devices that depend on nothing but names and codes:
// the card kind read from a device name, the colour spaces that the capture
// format can be set to, and the analogue TV standards with their codes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pixmira {

// The kind of capture card, from the first of these names found in the
// upper-cased device name: "GRAND" 1, "LIVE! PRO VIDEO" 1, "LIFEVIEW" 3,
// "USB 2.0" 2, "WINFAST" 3, "ATI" 4; 0 when none is found. Kind 2 cards set
// their standard and input with their property page buttons.
int CaptureCardKind(std::string_view deviceName);

// Colour spaces of SetCaptureFormat, by index; bit count 0 ends the table.
struct TColorSpace {
    int BitCount;
    const char* Fourcc; // nullptr for uncompressed RGB
    const char* Name;
};
extern const std::array<TColorSpace, 11> ColorSpaces;

// Analogue TV standards by their codes (the analogue video standard flags)
// and names of exactly eight characters.
struct TTVFormat {
    int32_t Code;
    const char* Name;
};
extern const std::array<TTVFormat, 20> TVFormats;

// The name of a code ("PAL-B   "), or empty for a code that is not one row.
std::string TVFormatName(int32_t code);

// Input connector types of a crossbar: the inputs this system routes, and the
// output that feeds the video decoder.
constexpr int kConnectorComposite = 2;
constexpr int kConnectorSVideo = 3;
constexpr int kConnectorVideoDecoder = 12;

// Default TV standard when a device has no standard to report: PAL-D.
constexpr int32_t kTVStandardUnknown = 32;
constexpr int32_t kTVStandardPAL_B = 16;
constexpr int32_t kTVStandardNTSC_M = 1;

} // namespace pixmira
