#pragma once
// The camera's register and action numbers, and the room a read of each data
// register needs.

#include <cstddef>
#include <cstdint>

namespace pixmira::wren {

enum Register : uint8_t {
    kRegResolution = 1,
    kRegCameraTime = 2,
    kRegCurrentPicture = 4,
    kRegFlash = 7,
    kRegPicCount = 10,
    kRegRemainCount = 11,
    kRegPicSize = 12,
    kRegIndexSize = 13,
    kRegPicture = 14,
    kRegIndex = 15,
    kRegWhiteBalance = 20,
    kRegCameraId = 22,
    kRegPowerSaveHost = 23,
    kRegPowerSaveCamera = 24,
    kRegLed = 30,
    kRegFocusMode = 33,
    kRegLcdBrightness = 35,
    kRegPowerSaveLcd = 38,
    kRegProtect = 39,
    kRegCameraRecord = 46,
    kRegPictureRecord = 47,
    kRegMemoryRecord = 67,
    kRegExpoBias = 69,
    kRegMetering = 70,
    kRegOpticalZoom = 71,
    kRegElectricZoom = 72,
    kRegPicTagRecord = 74,
    kRegFileName = 79,
    kRegFolder = 83,
    kRegFolderName = 84,
    kRegIsoSpeed = 85,
    kRegCaptureRecord = 87,
    kRegFolderRecord = 91,
    kRegExposureRecord = 102,
    kRegFocusPosition = 103,
    kRegCustomRecord = 124,
};

enum Action : uint8_t {
    kActionEraseLast = 0,
    kActionEraseAll = 1,
    kActionCapture = 2,
    kActionPreview = 5,
    kActionErasePicture = 7,
    kActionLcdMode = 8,
    kActionProtect = 9,
};

constexpr size_t kTextRegisterSize = 32;
constexpr size_t kPairedRegisterSize = 8;
// The second value written with every paired register.
constexpr int32_t kPairedConstant = 10;
// At most this many characters of a camera identification are written.
constexpr size_t kCameraIdMaxLength = 31;

} // namespace pixmira::wren
