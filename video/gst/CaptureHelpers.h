#pragma once
// The tuning helpers of the live video on a capture graph: the default
// set-up per card kind, the capture format, the input (crossbar), the TV
// standard, the picture controls, and the property page buttons of kind 2
// cards. Kind 2 cards offer standard and input only as buttons of their
// driver's property page ("PAL", "NTSC", "Composite Video", "S-Video"); on
// this platform the buttons are the same standard and input settings, so a
// click sets them and "checked" reads them back.
//
// Codes: TV standards are the codes of TVFormats (CaptureCards.h); inputs
// are connector types (2 composite, 3 S-Video); picture properties are 0
// brightness, 1 contrast, 2 hue, 3 saturation.

#include "video/LiveVideoRules.h"
#include "video/gst/CaptureGraph.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pixmira {

// The default set-up of the selected device by its card kind: kinds 0, 1,
// 3, 4: RGB24 320 x 240, PAL-B, composite; kind 2: the "PAL" and "Composite
// Video" buttons, then RGB24 320 x 240. Each chain stops at its first
// failing step; false then.
bool ApplyCardDefaults(TCaptureGraph& graph);

// Sets the capture format from a colour space (index into ColorSpaces) and a
// size (0 keeps the current width or height); with restart the preview
// stops around the change. True when the format read back is the one set.
bool SetCaptureFormat(TCaptureGraph& graph, int colourSpace, int width, int height, bool restart);
std::optional<TVideoMode> GetCurrentFormat(TCaptureGraph& graph);

// Routes every input of the connector type to the decoder; the result is
// that of the last routing; false without such an input (or any crossbar).
bool RouteCrossbarInput(TCaptureGraph& graph, int connectorType);
// The connector type of the routed input; -1 without a crossbar or on failure.
int GetCrossbarInput(TCaptureGraph& graph);

bool SetTVStandard(TCaptureGraph& graph, int32_t code);
// The current standard's code; 32 (PAL-D) when the device has none to tell.
int32_t GetTVStandard(TCaptureGraph& graph);
// The standards the device offers, in table order: name and code.
std::vector<std::pair<std::string, int32_t>> ListTVStandards(TCaptureGraph& graph);

// A picture control's range, default and value; nullopt when the device
// does not have it.
std::optional<TProcAmpRange> GetProcAmp(TCaptureGraph& graph, int property);
bool SetProcAmp(TCaptureGraph& graph, int property, int value);
// Whether the device has any of the four picture controls.
bool HasProcAmp(TCaptureGraph& graph);
TProcAmpSlider InitProcAmpSlider(TCaptureGraph& graph, const TProcAmpSlider& slider, int property, bool useDefault);

// The buttons of kind 2 cards, by caption; unknown captions are false.
bool ClickPageButton(TCaptureGraph& graph, const std::string& caption);
bool IsPageButtonChecked(TCaptureGraph& graph, const std::string& caption);

} // namespace pixmira
