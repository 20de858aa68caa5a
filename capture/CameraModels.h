#pragma once
// What differs between the camera models, one row per model (the option
// CameraType, 0..7: VX-E, VX-C, VX-B, VX-A, VX-D, VX-F, VX-G, VX-H): the
// rules of the panel's sequences and the model's code tables. The tables
// shared by every model and the lookups by model are in SettingsTables.h.

#include "capture/SettingsTables.h"

#include <array>
#include <cstdint>
#include <optional>

namespace pixmira {

// Which of a profile's stored zoom positions a model uses.
enum class ProfileZoomField { Common, VXG, VXH };

struct CameraModelRules {
    // Capture: the older models take the picture as it is and select the
    // newest by the picture count, and a picture not to be kept on the card
    // is erased after its download; the newer ones write capture mode 2 into
    // the capture record first and select picture 1.
    bool capturesInModeTwo;
    bool erasesDownloadedPicture;
    // The test shot of a profile on an empty card stays on the card, and a
    // capture that finds the card empty takes a preliminary shot first.
    bool keepsFirstShot;
    // EraseAll is sent this many times to empty the card.
    int eraseAllPasses;
    // The white balance list loaded when the panel is created is the long
    // one (the model change loads it for every model from VX-F on).
    bool longWhiteBalanceAtStart;
    // Where the optical zoom ends and the digital begins (a marker over the
    // zoom slider), for the models that have a digital zoom.
    std::optional<int> digitalZoomFrom;

    // ---- The model's code tables.
    // The resolution codes of the qualities UHQ, HQ, NQ1, NQ2 and TIFF.
    std::array<int32_t, 5> resolutionCodes;
    // The white balance list the model change loads.
    WhiteBalanceList whiteBalance;
    ZoomRange zoom;
    ProfileZoomField profileZoom;
    const ApertureTable* apertures;
    // The last row of kShutterSpeeds the shutter slider reaches.
    int shutterMaximum;
};

// The rules of a model; a stored index outside 0..7 reads as 0.
const CameraModelRules& CameraModelRulesFor(int cameraType);

} // namespace pixmira
