/*
 * Holds one constant row of rules per camera model and looks a row up by the stored model index.
 */
#include "capture/CameraModels.h"

#include "capture/SettingsTables.h"

#include <array>

namespace pixmira {

namespace {

// The values are matched to the fields of CameraModelRules by position, so swapping two bools
// there would change their meaning here without a compile error.
constexpr CameraModelRules kOlder{false, true, false, 1, false, std::nullopt};
constexpr CameraModelRules kNewer{true, false, false, 1, false, std::nullopt};

// A row's position is its CameraType, so the order must stay.
const std::array<CameraModelRules, kCameraModelCount> kRules = {{
    kOlder,                                      // 0 VX-E
    kOlder,                                      // 1 VX-C
    kOlder,                                      // 2 VX-B
    kNewer,                                      // 3 VX-A
    kNewer,                                      // 4 VX-D
    {true, false, false, 1, true, std::nullopt}, // 5 VX-F
    {true, false, true, 2, true, 213},           // 6 VX-G
    {true, false, false, 2, false, std::nullopt} // 7 VX-H
}};

} // namespace

const CameraModelRules& CameraModelRulesFor(int cameraType)
{
    // The index is made valid before the cast, since -1 would become a huge unsigned number and
    // operator[] does not check its range.
    return kRules[static_cast<std::size_t>(ValidCameraType(cameraType))];
}

} // namespace pixmira
