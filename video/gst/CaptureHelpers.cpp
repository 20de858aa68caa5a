/*
 * Turns small codes and button captions into settings of a capture graph, and reads them back.
 * Nothing is kept here: each call asks the graph or its tuning object afresh. The input and the TV
 * standard are changed through the graph, while picture controls go straight to the tuning object.
 * The page buttons lead into the same routing and standard calls, so a card set up by buttons and
 * one set up by codes share one path.
 */
#include "video/gst/CaptureHelpers.h"

#include "video/CaptureCards.h"
#include "video/virtualgrabber/V4L2Standards.h"

namespace pixmira {

namespace {

// Zero means "no such picture property"; GetProcAmp and SetProcAmp test for it before they touch
// the device.
uint32_t controlOf(int property)
{
    switch (property) {
    case 0:
        return V4L2_CID_BRIGHTNESS;
    case 1:
        return V4L2_CID_CONTRAST;
    case 2:
        return V4L2_CID_HUE;
    case 3:
        return V4L2_CID_SATURATION;
    default:
        return 0;
    }
}

// Inputs that all carry connector type 0 count as no crossbar, and so does an empty list.
bool hasCrossbar(const std::vector<TTuningInput>& inputs)
{
    for (const TTuningInput& input : inputs)
        if (input.ConnectorType != 0)
            return true;
    return false;
}

} // namespace

bool ApplyCardDefaults(TCaptureGraph& graph)
{
    const int kind = CaptureCardKind(graph.DeviceName());
    // A failing step ends the chain but does not undo the earlier ones, so false can leave the
    // card partly set up.
    switch (kind) {
    case 0:
    case 1:
    case 3:
    case 4:
        return SetCaptureFormat(graph, 1, 320, 240, true) && SetTVStandard(graph, kTVStandardPAL_B) &&
               RouteCrossbarInput(graph, kConnectorComposite);
    case 2:
        return ClickPageButton(graph, "PAL") && ClickPageButton(graph, "Composite Video") &&
               SetCaptureFormat(graph, 1, 320, 240, true);
    default:
        return false;
    }
}

bool SetCaptureFormat(TCaptureGraph& graph, int colourSpace, int width, int height, bool restart)
{
    const auto current = graph.GetCurrentVideoMode();
    // The index is tested for being negative before the cast, which would turn -1 into a huge
    // unsigned number. Table entries with a bit count of 0 are refused too.
    if (!current || colourSpace < 0 || colourSpace >= static_cast<int>(ColorSpaces.size()) ||
        ColorSpaces[static_cast<size_t>(colourSpace)].BitCount == 0)
        return false;
    const TColorSpace& space = ColorSpaces[static_cast<size_t>(colourSpace)];
    // Starting from the current mode keeps whatever is not overwritten below: at 640 x 480, a
    // width of 320 with height 0 gives 320 x 480.
    TVideoMode mode = *current;
    // A four-character code decides the subtype when the entry has one; otherwise the depth does,
    // and depths other than 32 and 24 become RGB555.
    if (space.Fourcc != nullptr)
        mode.SubType = FourccGuid(space.Fourcc);
    else
        mode.SubType = space.BitCount == 32   ? MEDIASUBTYPE_RGB32
                       : space.BitCount == 24 ? MEDIASUBTYPE_RGB24
                                              : MEDIASUBTYPE_RGB555;
    mode.BitCount = space.BitCount;
    if (width != 0)
        mode.Width = width;
    if (height != 0)
        mode.Height = height;
    return graph.SetCaptureMode(mode, restart);
}

std::optional<TVideoMode> GetCurrentFormat(TCaptureGraph& graph)
{
    return graph.GetCurrentVideoMode();
}

bool RouteCrossbarInput(TCaptureGraph& graph, int connectorType)
{
    TDeviceTuning& tuning = graph.Tuning();
    const auto inputs = tuning.Inputs();
    if (!hasCrossbar(inputs))
        return false;
    bool routed = false;
    bool any = false;
    for (const TTuningInput& input : inputs) {
        if (input.ConnectorType != connectorType)
            continue;
        any = true;
        // Each match overwrites the result: if the first of two composite inputs fails and the
        // second succeeds, the answer is true.
        routed = graph.ChangeDevice([&] { return tuning.SetInput(input.Index); });
    }
    return any && routed;
}

int GetCrossbarInput(TCaptureGraph& graph)
{
    TDeviceTuning& tuning = graph.Tuning();
    const auto inputs = tuning.Inputs();
    const auto current = tuning.GetInput();
    if (!hasCrossbar(inputs) || !current)
        return -1;
    // The routed input is found by its Index field, not by its position in the list.
    for (const TTuningInput& input : inputs)
        if (input.Index == *current)
            return input.ConnectorType;
    return -1;
}

bool SetTVStandard(TCaptureGraph& graph, int32_t code)
{
    const v4l2_std_id std = V4L2StandardOf(code);
    if (std == 0 || !graph.Tuning().GetStandard())
        return false;
    return graph.SetStandard(std);
}

int32_t GetTVStandard(TCaptureGraph& graph)
{
    const auto std = graph.Tuning().GetStandard();
    if (!std)
        return kTVStandardUnknown;
    const int32_t code = StandardCodeOf(*std);
    // A standard without a code of its own is reported just like a device that tells none.
    return code != 0 ? code : kTVStandardUnknown;
}

std::vector<std::pair<std::string, int32_t>> ListTVStandards(TCaptureGraph& graph)
{
    std::vector<std::pair<std::string, int32_t>> list;
    for (int32_t code : AvailableStandardCodes(graph.Tuning().AvailableStandards()))
        list.emplace_back(TVFormatName(code), code);
    return list;
}

std::optional<TProcAmpRange> GetProcAmp(TCaptureGraph& graph, int property)
{
    const uint32_t id = controlOf(property);
    if (id == 0)
        return std::nullopt;
    const auto control = graph.Tuning().Control(id);
    // A control of another type counts as absent, so HasProcAmp does not see it either.
    if (!control || control->Type != TTuningControl::TType::Integer)
        return std::nullopt;
    return TProcAmpRange{control->Min, control->Max, control->Step, control->Default, control->Value};
}

bool SetProcAmp(TCaptureGraph& graph, int property, int value)
{
    const uint32_t id = controlOf(property);
    return id != 0 && graph.Tuning().SetControl(id, value);
}

bool HasProcAmp(TCaptureGraph& graph)
{
    // The bound must follow the cases of controlOf, which knows properties 0 to 3.
    for (int property = 0; property < 4; ++property)
        if (GetProcAmp(graph, property))
            return true;
    return false;
}

TProcAmpSlider InitProcAmpSlider(TCaptureGraph& graph, const TProcAmpSlider& slider, int property, bool useDefault)
{
    return InitProcAmpSlider(slider, GetProcAmp(graph, property), useDefault);
}

bool ClickPageButton(TCaptureGraph& graph, const std::string& caption)
{
    // V4L2_STD_PAL is a set of several PAL variants, whereas V4L2_STD_NTSC_M is a single one.
    if (caption == "PAL")
        return graph.SetStandard(V4L2_STD_PAL);
    if (caption == "NTSC")
        return graph.SetStandard(V4L2_STD_NTSC_M);
    if (caption == "Composite Video")
        return RouteCrossbarInput(graph, kConnectorComposite);
    if (caption == "S-Video")
        return RouteCrossbarInput(graph, kConnectorSVideo);
    return false;
}

bool IsPageButtonChecked(TCaptureGraph& graph, const std::string& caption)
{
    if (caption == "PAL" || caption == "NTSC") {
        const auto std = graph.Tuning().GetStandard();
        if (!std)
            return false;
        // The line count decides first: a mask with 525-line bits and no 625-line bits checks
        // "NTSC", so PAL-M does as well. A SECAM mask checks neither button, as it has no bit of
        // V4L2_STD_PAL.
        const bool ntsc = (*std & V4L2_STD_525_60) != 0 && (*std & V4L2_STD_625_50) == 0;
        return caption == "PAL" ? !ntsc && (*std & V4L2_STD_PAL) != 0 : ntsc;
    }
    if (caption == "Composite Video")
        return GetCrossbarInput(graph) == kConnectorComposite;
    if (caption == "S-Video")
        return GetCrossbarInput(graph) == kConnectorSVideo;
    return false;
}

} // namespace pixmira
