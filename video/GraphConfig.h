#pragma once
// TGraphConfig: a complete capture set-up (devices, modes, switches and file
// names) and its text form, a comma text of name=value pairs. The capture
// control reads its state into one and rebuilds itself from one; the camera
// panel keeps one in the CaptureDevice section of config.xml.
//
// Text form, in this order (see ToStrings):
//   WantBitmaps=0 WantCapture=0 WantPreview=0 WantDVAudio=0 WantAudio=0
//   WantAudioPreview=0 DoPreallocFile=0 UseTempFile=0   (each only when false)
//   PreallocFileSize TempCaptureFileName CaptureFileName DVResolution
//   PixelFormat VCapSource ACapSource AComp VComp
//   ACapModeMediaSubType ACapModeSampleRate ACapModeAvgSampleRate
//   ACapModeSampleSize ACapModeChannels
//   VCapModeMediaSubType VCapModeWidth VCapModeHeight VCapModeBits VCompState
// Subtypes and the compressor state are hex bytes in memory order.
//
// Reading is lenient and never fails: a missing switch is true, a missing or
// malformed number is its default, a value out of range is replaced (see
// FromText), hex text stops at the first pair that is not two hex digits.
// Plain C++ without Qt or GStreamer, so that the reader can be fuzzed.

#include "video/MediaTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pixmira {

// The control's BitmapPixelFormat: 0 device, 1..7 for 1, 4, 8, 15, 16, 24
// and 32 bits, 8 custom.
enum class TBitmapPixelFormat : uint8_t {
    Device = 0,
    Bits1 = 1,
    Bits4 = 2,
    Bits8 = 3,
    Bits15 = 4,
    Bits16 = 5,
    Bits24 = 6,
    Bits32 = 7,
    Custom = 8,
};

// Decoding size of DV sources.
enum class TDVResolution : uint8_t { dvrDontWorry = 0, dvrFull = 1, dvrHalf = 2, dvrQuater = 3, dvrDC = 4 };

class TGraphConfig {
public:
    TGraphConfig() = default;

    std::string VCapSource; // display names of the devices
    std::string ACapSource;
    std::string VComp;
    std::string AComp;
    TAudioMode AudioMode;
    TVideoMode VideoMode;
    std::vector<uint8_t> VCompState; // the video compressor's saved settings
    bool WantCapture = false;
    bool WantPreview = false;
    bool WantBitmaps = false;
    bool WantAudio = false;
    bool WantDVAudio = false;
    bool WantAudioPreview = true;
    uint8_t PixelFormat = static_cast<uint8_t>(TBitmapPixelFormat::Bits24);
    uint8_t DVResolution = static_cast<uint8_t>(TDVResolution::dvrFull);
    std::string CaptureFileName = "capture.avi";
    std::string TempCaptureFileName = "captemp.avi";
    bool UseTempFile = false;
    bool DoPreallocFile = false;
    uint32_t PreallocFileSize = 0; // megabytes

    // Back to the defaults above.
    void Reset();

    // The name=value items in their order.
    std::vector<std::string> ToStrings() const;
    // Their comma text.
    std::string ToText() const;

    // Reset, then take the values from a comma text / from the items.
    void FromText(std::string_view text);
    void FromStrings(const std::vector<std::string>& items);

    bool operator==(const TGraphConfig&) const = default;
};

// Decodes hex text into (length + 1) / 2 bytes, zero-filled: an odd-length
// text gets a leading "0", and decoding stops at the first pair that is not
// two hex digits (either case).
std::vector<uint8_t> HexToBytes(std::string_view text);

} // namespace pixmira
