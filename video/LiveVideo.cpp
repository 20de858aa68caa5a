/*
 * Sets up the live-video device and keeps three things in step: the capture graph, the program's
 * options and the slider models. Initialisation first tries the configuration from the file and,
 * if that is refused, builds one from the graph, applying it and reading it back. Most device
 * steps return early while noVideo_ is set, so that flag has to be settled before them. Changes
 * are announced by signals, and listeners then ask this object for the new state, so state is
 * stored before the signal goes out.
 */
#include "video/LiveVideo.h"

#include "video/CaptureCards.h"
#include "video/CaptureDeviceSection.h"
#include "video/gst/CaptureGraph.h"
#include "video/gst/CaptureHelpers.h"

#include <algorithm>
#include <cstdio>

namespace pixmira {

// The graph and the options are held by reference and must outlive this object. The graph's own
// mode and device signals are passed on as LayoutChanged, since either may change the frame size.
TLiveVideo::TLiveVideo(TCaptureGraph& graph, TOptions& options, std::filesystem::path configFile, QObject* parent)
    : QObject(parent), graph_(graph), options_(options), configFile_(std::move(configFile))
{
    graph_.WantCapture = false;
    graph_.WantAudio = false;
    graph_.WantAudioPreview = false;
    graph_.WantBitmaps = false;
    graph_.WantPreview = true;
    connect(&graph_, &TCaptureGraph::OnChangeVCapMode, this, &TLiveVideo::LayoutChanged);
    connect(&graph_, &TCaptureGraph::OnChangeDevice, this, &TLiveVideo::LayoutChanged);
}

void TLiveVideo::SetNoVideo(bool noVideo)
{
    // noVideo_ starts false, so a first call with false emits nothing; listeners hear of changes
    // only.
    if (noVideo_ == noVideo)
        return;
    noVideo_ = noVideo;
    emit VideoPresenceChanged(!noVideo_);
}

// Asked afresh from the device name at each call, so it follows a change of device.
int TLiveVideo::cardKind() const
{
    return CaptureCardKind(graph_.DeviceName());
}

std::vector<std::string> TLiveVideo::LiveVideoDevices(bool refresh)
{
    return UsableVideoDevices(graph_.ListVideoDevices(refresh));
}

void TLiveVideo::InitLiveVideo()
{
    const std::vector<std::string> devices = LiveVideoDevices();
    // Must come before the steps below, which test noVideo_.
    SetNoVideo(devices.empty());
    if (!noVideo_) {
        panelGraphConfig_.Reset();
        // Even when this returns false it has already filled options_.LiveImage from the section,
        // and the fresh set-up goes on from those values.
        if (!LoadCaptureDeviceConfig(configFile_)) {
            const std::string chosen = ChooseLiveVideoDevice(devices, options_.CapSource);
            options_.CapSource = chosen;
            graph_.ReadConfig(panelGraphConfig_);
            panelGraphConfig_.VCapSource = chosen;
            panelGraphConfig_.WantPreview = true;
            // 0 is dvrDontWorry here, and Device for the pixel format below.
            panelGraphConfig_.DVResolution = 0;
            panelGraphConfig_.PixelFormat = 0;
            graph_.ApplyConfig(panelGraphConfig_);
            // Read back after applying, so that the mode choice below starts from what the graph
            // holds now and not from what was asked for.
            graph_.ReadConfig(panelGraphConfig_);

            // The decoder output is no input: this routing changes nothing on
            // any device and is kept as the set-up always made it.
            RouteCrossbarInput(graph_, kConnectorVideoDecoder);

            // Listed after the chosen device has been applied, so that the modes are those of that
            // device.
            std::vector<TVideoMode> modes;
            for (int i = 0; i < graph_.VideoModeCount(); ++i)
                modes.push_back(graph_.GetVideoMode(i));
            panelGraphConfig_.VideoMode = ChooseLiveVideoMode(panelGraphConfig_.VideoMode, modes);

            // The standard is set on both sides of the apply, which sets the new mode in between.
            SetVideoStandard(options_.VideoFormat);
            graph_.ApplyConfig(panelGraphConfig_);
            SetVideoStandard(options_.VideoFormat);
            btnDefaultClick();
        }
    }
    // Without video these two calls return at once, but the layout signal is still sent.
    ReadProcAmp(false);
    StoreLiveImageState();
    emit LayoutChanged();
}

// The live-image values are read and announced before the configuration is judged, so they change
// even when the result is false. panelGraphConfig_ and the graph are touched only after both
// checks have passed.
bool TLiveVideo::LoadCaptureDeviceConfig(const std::filesystem::path& file)
{
    TGraphConfig config;
    ReadCaptureDeviceSection(file, options_.LiveImage, config);
    emit LiveImageLoaded();
    // The stored size is overridden; only the subtype of the stored mode decides whether it is
    // accepted.
    config.VideoMode.Width = 320;
    config.VideoMode.Height = 240;
    if (config.VideoMode.SubType != MEDIASUBTYPE_YUY2)
        return false;
    const auto devices = LiveVideoDevices();
    if (std::find(devices.begin(), devices.end(), config.VCapSource) == devices.end())
        return false;
    panelGraphConfig_ = config;
    graph_.ApplyConfig(panelGraphConfig_);
    ReadProcAmp(false);
    ApplyStandardAndInput();
    return true;
}

// Saves what the graph reports now, not panelGraphConfig_, which may be older.
bool TLiveVideo::SaveCaptureDeviceConfig(const std::filesystem::path& file)
{
    TGraphConfig config;
    graph_.ReadConfig(config);
    try {
        WriteCaptureDeviceSection(file, options_.LiveImage, config);
        return true;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "The capture device settings were not saved: %s\n", error.what());
        return false;
    }
}

// Cards of kind 2 are switched by pressing buttons on their property page, others through the TV
// standard and the crossbar. On the page any TVFormat but 0 means NTSC, and any input but S-Video
// means composite.
void TLiveVideo::ApplyStandardAndInput()
{
    if (noVideo_)
        return;
    const TLiveImageProperties& live = options_.LiveImage;
    if (cardKind() == 2) {
        ClickPageButton(graph_, live.TVFormat != 0 ? "NTSC" : "PAL");
        ClickPageButton(graph_, live.Input == kConnectorSVideo ? "S-Video" : "Composite Video");
    } else {
        SetTVStandard(graph_, live.TVFormat);
        RouteCrossbarInput(graph_, live.Input);
    }
}

// The reverse of ApplyStandardAndInput: the device's state goes into the options. Width and height
// keep their old values when there is no current format.
void TLiveVideo::StoreLiveImageState()
{
    if (noVideo_)
        return;
    TLiveImageProperties& live = options_.LiveImage;
    options_.CapSource = graph_.DeviceName();
    if (const auto format = GetCurrentFormat(graph_)) {
        live.Width = format->Width;
        live.Height = format->Height;
    }
    if (cardKind() == 2) {
        // With neither button of a pair checked, the result is 1 for the format and S-Video for
        // the input.
        live.TVFormat = IsPageButtonChecked(graph_, "PAL") ? 0 : 1;
        live.Input = IsPageButtonChecked(graph_, "Composite Video") ? kConnectorComposite : kConnectorSVideo;
    } else {
        live.TVFormat = GetTVStandard(graph_);
        live.Input = GetCrossbarInput(graph_);
    }
}

void TLiveVideo::SetVideoStandard(int32_t code)
{
    if (noVideo_)
        return;
    // The code is remembered only when the device took it, so the option does not name a refused
    // standard.
    if (SetTVStandard(graph_, code))
        options_.VideoFormat = code;
}

void TLiveVideo::GraphConfigClosed()
{
    // Setting the standard the device already reports brings options_.VideoFormat into line with
    // what the dialog left.
    SetVideoStandard(GetTVStandard(graph_));
    emit LayoutChanged();
}

// ---------------------------------------------------------------- sliders ---

void TLiveVideo::storeSliderValue(int tag, int value)
{
    TLiveImageProperties& live = options_.LiveImage;
    switch (tag) {
    case Brightness:
        live.Brightness = value;
        break;
    case Contrast:
        live.Contrast = value;
        break;
    case Hue:
        live.Hue = value;
        break;
    case Saturation:
        live.Saturation = value;
        break;
    default:
        break;
    }
}

// Refreshes the slider models, tells the listeners, then sends on the values that moved. Without
// picture controls on the device the four sliders stay as they were and only the border zoom can
// change.
void TLiveVideo::ReadProcAmp(bool useDefault)
{
    if (noVideo_)
        return;
    // Kept because the loop overwrites the sliders, and the old positions decide below which of
    // them moved.
    const std::array<TProcAmpSlider, 4> before = sliders_;
    if (HasProcAmp(graph_))
        for (int tag = 0; tag < 4; ++tag)
            sliders_[static_cast<size_t>(tag)] =
                InitProcAmpSlider(graph_, sliders_[static_cast<size_t>(tag)], tag, useDefault);
    const int borderBefore = borderZoomPosition_;
    // The zoom comes from the options even when useDefault is set; a stored 150 becomes 100.
    borderZoomPosition_ = std::clamp(options_.LiveImage.BorderZoom, 0, 100);
    emit SlidersChanged();
    // A slider whose position moved reports its new value, as its change
    // handler does: the device gets it and the options keep it.
    for (int tag = 0; tag < 4; ++tag) {
        const TProcAmpSlider& slider = sliders_[static_cast<size_t>(tag)];
        if (slider.Enabled && slider.Position != before[static_cast<size_t>(tag)].Position)
            VideoProcAmpChange(tag, slider.Position);
    }
    if (borderZoomPosition_ != borderBefore)
        SetBorderZoom(borderZoomPosition_);
}

void TLiveVideo::VideoProcAmpChange(int tag, int position)
{
    if (noVideo_ || tag < 0 || tag > 3)
        return;
    TProcAmpSlider& slider = sliders_[static_cast<size_t>(tag)];
    // A disabled slider still records its position, but neither the device nor the options get a
    // value.
    slider.Position = position;
    if (!slider.Enabled)
        return;
    // The slider runs against the value: with Min 0 and Max 255, position 55 gives 200.
    const int value = slider.Value();
    SetProcAmp(graph_, tag, value);
    storeSliderValue(tag, value);
}

void TLiveVideo::btnDefaultClick()
{
    ReadProcAmp(true);
    // ReadProcAmp reports only enabled sliders that moved, so the options are written here for all
    // four, including those already at their default.
    for (int tag = 0; tag < 4; ++tag) {
        const TProcAmpSlider& slider = sliders_[static_cast<size_t>(tag)];
        storeSliderValue(tag, slider.Value());
    }
    options_.LiveImage.BorderZoom = borderZoomPosition_;
}

void TLiveVideo::SetBorderZoom(int position)
{
    borderZoomPosition_ = std::clamp(position, 0, 100);
    // Must be stored before the signal, because VideoBounds takes the zoom from the options and
    // not from borderZoomPosition_.
    options_.LiveImage.BorderZoom = borderZoomPosition_;
    emit LayoutChanged();
}

// ----------------------------------------------------------------- layout ---

std::optional<QRect> TLiveVideo::VideoBounds(const QSize& panel) const
{
    const auto format = graph_.GetCurrentVideoMode();
    if (!format)
        return std::nullopt;
    const auto bounds =
        LiveVideoBounds(panel.width(), panel.height(), format->Width, format->Height, options_.LiveImage.BorderZoom);
    if (!bounds)
        return std::nullopt;
    return QRect(bounds->Left, bounds->Top, bounds->Width, bounds->Height);
}

// ------------------------------------------------------------ full screen ---

void TLiveVideo::BeginFullscreenToggle()
{
    togglingFullscreen_ = true;
    // This snapshot is what EndFullscreenToggle applies, so the two calls belong together in this
    // order.
    graph_.ReadConfig(panelGraphConfig_);
}

void TLiveVideo::EndFullscreenToggle()
{
    graph_.ApplyConfig(panelGraphConfig_);
    // Standard and input are kept in the options, so they are set again from there once the
    // configuration is back.
    ApplyStandardAndInput();
    // Cleared before the signal, so that a listener laying out the video no longer sees a toggle
    // in progress.
    togglingFullscreen_ = false;
    emit LayoutChanged();
}

} // namespace pixmira
