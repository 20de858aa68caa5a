#pragma once
// The camera panel's rules for live video that need no device: which devices
// may show the live picture, which one is chosen, which capture mode, where
// the video lies in its panel, and how a picture control maps onto its
// slider. Plain functions, tested directly.

#include "video/MediaTypes.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pixmira {

// Fragments (compared without regard to case) of the names of webcam and
// virtual camera drivers: such devices never carry the camera's analogue
// output, so they are left out of the live-video device list.
extern const std::array<std::string_view, 2> ExcludedVideoDeviceFragments;

bool IsExcludedVideoDevice(std::string_view name);
// The names in order, without the excluded devices.
std::vector<std::string> UsableVideoDevices(const std::vector<std::string>& names);

// The device for a fresh set-up: capSource when it is in the list; else the
// only device; else the last device whose name contains "USB 2.0", "Grand" or
// "ATI" (case-sensitive); else none (empty).
std::string ChooseLiveVideoDevice(const std::vector<std::string>& devices, const std::string& capSource);

// The mode for a fresh set-up, starting from the device's current mode: the
// widest YUY2 mode not wider than 320 pixels (the last of equal widths),
// unless the current mode is wider already, in which case it stays.
TVideoMode ChooseLiveVideoMode(const TVideoMode& current, const std::vector<TVideoMode>& modes);

// The shape of the picture a frame shows: 4:3 for the heights of PAL and
// NTSC pictures and fields (576, 288, 144, 480, 240, 120 lines), whatever
// the width of the capture mode (720 x 576 samples a 4:3 picture with
// narrow pixels); the frame's own width : height otherwise.
double LiveVideoAspect(int frameWidth, int frameHeight);

// The capture control's bounds inside the video panel: the video keeps its
// aspect ratio (LiveVideoAspect), fills the panel in one direction and is enlarged by
// borderZoom scaled pixels (a 640-pixel-wide panel counts them 1:1) on each
// side, which pushes the picture's border out of view. A negative border zoom
// counts as 0. nullopt without a frame size or panel.
struct TVideoBounds {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const TVideoBounds&) const = default;
};
std::optional<TVideoBounds> LiveVideoBounds(int panelWidth, int panelHeight, int frameWidth, int frameHeight,
                                            int borderZoom);

// A picture control (brightness, contrast, hue, saturation) as the device
// reports it.
struct TProcAmpRange {
    int Min = 0;
    int Max = 0;
    int Step = 1;
    int Default = 0;
    int Value = 0;
};

// The vertical slider of a picture control. Its maximum is at the top, so a
// slider position p stands for the value Max + Min - p.
struct TProcAmpSlider {
    bool Enabled = false;
    int Min = 0;
    int Max = 10;
    int PageSize = 2;
    int TickFrequency = 1;
    int Position = 0;

    int Value() const { return Max + Min - Position; }
    bool operator==(const TProcAmpSlider&) const = default;
};

// The slider for a control: disabled (otherwise unchanged from `slider`)
// without a range; else the range's minimum and maximum, the step as page
// size, ticks every twentieth of the range, and the position of the current
// value (or of the default with useDefault).
TProcAmpSlider InitProcAmpSlider(TProcAmpSlider slider, const std::optional<TProcAmpRange>& range, bool useDefault);

} // namespace pixmira
