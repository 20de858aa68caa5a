#pragma once
// The camera's analogue video output as a stream of frames: what the camera
// sees at its current zoom, exposure and white balance (the same specimen as
// its pictures, over the field of view its zoom selects), with light sensor
// noise, or black while the output is off.
//
// Rendering the specimen is slow, so it is rendered once per change of what
// the camera sees into a cached frame; each frame is that frame plus noise
// from a table at a new offset, a few additions per pixel. On a slide in
// relief the sharp specimen and its blur levels are kept as well while only
// the focus changes: a new focus costs the blend of the levels and the
// breathing, a slight magnification about the centre applied to the blended
// picture. A frame covers the
// camera's 4:3 field, sampled as 720 columns (PAL: 576 rows, NTSC: 480) of
// pixels that are wider than high, as an analogue signal is.

#include "imaging/core/Bitmap24.h"
#include "wrendll/sim/Defocus.h"
#include "wrendll/sim/SlideRenderer.h"
#include "wrendll/wire/VideoWire.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pixmira::wren::sim {

class AnalogOutput {
public:
    explicit AnalogOutput(video::Standard standard);

    int width() const { return timing_.width; }
    int height() const { return timing_.height; }
    std::size_t frameBytes() const { return static_cast<std::size_t>(width()) * height() * 2; }

    // Writes frame `sequence` as YUY2 (Y0 U Y1 V, frameBytes() bytes) into
    // out: the scene under `view`, or black when view is empty (output off).
    void frame(const std::optional<ShotConditions>& view, uint32_t sequence, uint8_t* out);

    // How often the specimen was rendered (tests check the caching).
    int scenesRendered() const { return scenesRendered_; }

private:
    void renderScene(const ShotConditions& view);
    void renderInRelief(const ShotConditions& shot);

    video::StandardTiming timing_;
    std::optional<ShotConditions> sceneFor_;
    std::vector<uint8_t> scene_; // YUY2 without noise
    std::vector<int8_t> noise_;  // grey levels, table of kNoiseTable + one row
    int noiseAmplitude_ = 0;
    pixmira::Bitmap24 canvas_; // square pixels, 4:3
    // On a slide in relief: the levels of the sharp specimen rendered under
    // levelsFor_, and the last blend before the breathing.
    std::unique_ptr<DefocusLevels> levels_;
    std::optional<ShotConditions> levelsFor_;
    pixmira::Bitmap24 blurred_;
    int scenesRendered_ = 0;
};

} // namespace pixmira::wren::sim
