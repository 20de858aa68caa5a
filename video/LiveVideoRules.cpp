/*
 * Works out which device and capture mode the live picture uses, where the video lies in its panel
 * and how a picture control's range becomes slider settings. The functions work on plain values
 * and keep no state between calls. Filtering and choosing are separate steps:
 * ChooseLiveVideoDevice does not reject excluded names itself, so its list has to come from
 * UsableVideoDevices if webcams are to stay out.
 */
#include "video/LiveVideoRules.h"

#include "common/TextCase.h"
#include "imaging/core/Rounding.h"

#include <algorithm>
#include <cctype>

namespace pixmira {

// Entries have to be upper case: only the device name goes through UpperAscii before the search.
const std::array<std::string_view, 2> ExcludedVideoDeviceFragments = {"WEBCAM", "VIRTUAL CAMERA"};

bool IsExcludedVideoDevice(std::string_view name)
{
    const std::string upper = UpperAscii(name);
    return std::any_of(ExcludedVideoDeviceFragments.begin(), ExcludedVideoDeviceFragments.end(),
                       [&upper](std::string_view fragment) { return upper.find(fragment) != std::string::npos; });
}

std::vector<std::string> UsableVideoDevices(const std::vector<std::string>& names)
{
    std::vector<std::string> usable;
    std::copy_if(names.begin(), names.end(), std::back_inserter(usable),
                 [](const std::string& name) { return !IsExcludedVideoDevice(name); });
    return usable;
}

std::string ChooseLiveVideoDevice(const std::vector<std::string>& devices, const std::string& capSource)
{
    if (std::find(devices.begin(), devices.end(), capSource) != devices.end())
        return capSource;
    if (devices.size() == 1)
        return devices.front();
    std::string chosen;
    // There is no break after a match, so list order decides and not fragment order: "Grand A"
    // followed by "ATI B" gives "ATI B".
    for (const std::string& name : devices)
        for (const char* fragment : {"USB 2.0", "Grand", "ATI"})
            if (name.find(fragment) != std::string::npos)
                chosen = name;
    return chosen;
}

TVideoMode ChooseLiveVideoMode(const TVideoMode& current, const std::vector<TVideoMode>& modes)
{
    TVideoMode chosen = current;
    // Comparing with the mode chosen so far lets the width only grow, and >= lets a later equal
    // width win. From a current width of 160, the widths 320, 176, 320 end at the second 320.
    // Without a qualifying entry the current mode is returned, even if it is not YUY2.
    for (const TVideoMode& mode : modes)
        if (mode.SubType == MEDIASUBTYPE_YUY2 && mode.Width >= chosen.Width && mode.Width <= 320)
            chosen = mode;
    return chosen;
}

double LiveVideoAspect(int frameWidth, int frameHeight)
{
    // The lines of a PAL (576) or NTSC (480) picture, whole or halved: the
    // field is 4:3 however many samples a line has.
    for (int lines : {576, 288, 144, 480, 240, 120})
        if (frameHeight == lines)
            return 4.0 / 3.0;
    // Needs a height other than 0; LiveVideoBounds rejects such frames before it calls this.
    return static_cast<double>(frameWidth) / frameHeight;
}

std::optional<TVideoBounds> LiveVideoBounds(int panelWidth, int panelHeight, int frameWidth, int frameHeight,
                                            int borderZoom)
{
    if (frameWidth <= 0 || frameHeight <= 0 || panelWidth <= 0 || panelHeight <= 0)
        return std::nullopt;
    const double a = LiveVideoAspect(frameWidth, frameHeight);
    const double d = panelWidth / 640.0;
    const double b = std::max(borderZoom, 0);
    TVideoBounds bounds;
    // The picture is at least as wide in shape as the panel, so the width fills it. Panel 640 x
    // 600, frame 720 x 576, zoom 10: width 640 + 27 = 667, height 480 + 20 = 500, left -13, top
    // 50.
    if (a >= static_cast<double>(panelWidth) / panelHeight) {
        bounds.Width = panelWidth + roundHalfEven(2 * b * d * a);
        bounds.Height = roundHalfEven(panelWidth / a) + roundHalfEven(2 * b * d);
        bounds.Left = -roundHalfEven(b * d * a);
        bounds.Top = (panelHeight - bounds.Height) / 2;
    } else {
        // The panel is the wider shape, so the height fills it: 800 x 480 with a 4:3 picture and
        // zoom 0 gives 640 x 480 at left 80.
        bounds.Height = panelHeight + roundHalfEven(2 * b * d);
        bounds.Width = roundHalfEven(panelHeight * a) + roundHalfEven(2 * b * d * a);
        bounds.Left = (panelWidth - bounds.Width) / 2;
        bounds.Top = -roundHalfEven(b * d);
    }
    return bounds;
}

TProcAmpSlider InitProcAmpSlider(TProcAmpSlider slider, const std::optional<TProcAmpRange>& range, bool useDefault)
{
    if (!range) {
        slider.Enabled = false;
        return slider;
    }
    slider.Enabled = true;
    slider.Min = range->Min;
    slider.Max = range->Max;
    slider.PageSize = range->Step;
    slider.TickFrequency = (range->Max - range->Min) / 20;
    // Mirrored because the maximum is at the top: in a range of 0 to 255 the value 200 sits at
    // position 55, and Value() turns 55 back into 200.
    slider.Position = range->Max + range->Min - (useDefault ? range->Default : range->Value);
    return slider;
}

} // namespace pixmira
