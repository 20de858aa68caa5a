#pragma once
// The camera panel's fixed lists and code tables. Each choice in the panel is
// a list index or a slider position; these tables turn it into the number the
// camera takes. Some tables depend on the camera model (the option
// CameraType, 0..7: VX-E, VX-C, VX-B, VX-A, VX-D, VX-F, VX-G, VX-H): the
// lookups by model below read the model's row in CameraModels.h.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace pixmira {

inline constexpr int kCameraModelCount = 8;

// A stored model index outside 0..7 reads as 0.
int ValidCameraType(int cameraType);

// ---- Quality: "UHQ", "HQ", "NQ1", "NQ2", "TIFF" -> resolution code.
inline constexpr std::array<std::string_view, 5> kQualityTexts = {"UHQ", "HQ", "NQ1", "NQ2", "TIFF"};
std::array<int32_t, 5> ResolutionCodes(int cameraType);
// The test shots send this code whatever the model.
inline constexpr int32_t kTestShotResolution = 1;
// ... and this flash index (off).
inline constexpr int32_t kTestShotFlash = 2;

// ---- Sensitivity: the index 0..3 is sent as it is.
inline constexpr std::array<std::string_view, 4> kSensitivityTexts = {"Auto", "100", "200", "400"};

// ---- Focus mode: index + 1 is sent (1 macro, 2 auto, 3 manual); the camera
// gets 3 before auto.
inline constexpr int kFocusModeManual = 2; // list index
inline constexpr int kFocusMin = 1;
inline constexpr int kFocusMax = 240;

// ---- Metering: list index -> metering code (the last three are the
// manual and priority exposure modes, not offered at run time).
inline constexpr int32_t kMeteringMultiZone = 5;
inline constexpr int32_t kMeteringSpot = 3;
// Exposure modes, the first field of the exposure record.
inline constexpr int32_t kExposureManual = 1;
inline constexpr int32_t kExposureProgram = 2;
inline constexpr int32_t kExposureAperturePriority = 3;
inline constexpr int32_t kExposureShutterPriority = 4;
// The record's third field as the panel fills it.
inline constexpr int32_t kExposureConstant = 10;

// ---- Exposure correction: index -> tenths of a stop.
struct ExposureCorrection {
    std::string_view text;
    int32_t code;
};
inline constexpr std::array<ExposureCorrection, 13> kExposureCorrections = {{
    {"- 2", -20},
    {"- 1 2/3", -17},
    {"- 1 1/3", -13},
    {"- 1", -10},
    {"- 2/3", -7},
    {"- 1/3", -3},
    {"0", 0},
    {"+ 1/3", 3},
    {"+ 2/3", 7},
    {"+ 1 ", 10},
    {"+ 1 1/3", 13},
    {"+ 1 2/3", 17},
    {"+ 2", 20},
}};
inline constexpr int kZeroCorrectionIndex = 6;

// ---- White balance: two lists, the item's code is sent.
struct WhiteBalance {
    std::string_view text;
    int32_t code;
};
inline constexpr std::array<WhiteBalance, 10> kWhiteBalanceLong = {{
    {"Auto", 0},
    {"Daylight", 1},
    {"Tungsten (3000K)", 3},
    {"Fluorescent 1 (6700K)", 4},
    {"Fluorescent 2 (5000K)", 5},
    {"Fluorescent 3 (4200K)", 6},
    {"Fluorescent 4 (3500K)", 7},
    {"Shade", 8},
    {"Sunset", 9},
    {"Cloudy", 255},
}};
inline constexpr std::array<WhiteBalance, 5> kWhiteBalanceShort = {{
    {"Auto", 0},
    {"Daylight", 1},
    {"Tungsten", 2},
    {"Fluorescent", 3},
    {"Cloudy", 255},
}};
enum class WhiteBalanceList { Short = 0, Long = 1, None = 2 };
// The list the model change loads (the long one from VX-F on).
WhiteBalanceList WhiteBalanceListFor(int cameraType);
std::span<const WhiteBalance> WhiteBalanceItems(WhiteBalanceList list);

// ---- Zoom: the slider position is the optical zoom code.
struct ZoomRange {
    int minimum;
    int maximum;
    bool resetsSelection; // the slider's selection range is cleared
    bool markerVisible;   // the marker over the slider (VX-G only)
};
ZoomRange ZoomRangeFor(int cameraType);
inline constexpr int kZoomStep = 30; // line and page size, tick interval

// ---- Aperture: code = f-number x 10; -1 rows are not offered.
struct Aperture {
    int32_t code;
    std::string_view text;
};
using ApertureTable = std::array<Aperture, 14>;
const ApertureTable& ApertureTableFor(int cameraType);

// ---- Shutter: one table of 49 rows; the slider reaches row 48 on VX-H and
// row 42 (1/1000) on every other model.
struct ShutterSpeed {
    int32_t microseconds;
    std::string_view text;
};
extern const std::array<ShutterSpeed, 49> kShutterSpeeds;
int ShutterMaximumFor(int cameraType);
// The row whose time equals `microseconds`, or -1.
int ShutterRowOf(int32_t microseconds);

// ---- Live output of the camera (SetLcdMode).
inline constexpr int32_t kLcdOn = 2;
inline constexpr int32_t kLcdOff = 1;

} // namespace pixmira
