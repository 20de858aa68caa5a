#pragma once
// TLiveVideo: the camera panel's live video, apart from its windows. It
// chooses and sets up the live-video device, keeps the CaptureDevice section
// of config.xml, applies and records the TV standard and input, keeps the
// picture sliders (as models the live-image page mirrors), lays the video
// out in its panel, and does the pipeline's part of switching to full screen.
//
// It works on the panel's capture graph and the program's options; it
// creates no window and links no widgets. The panel calls it at the moments listed in
// video/README.md. Every operation marked "with video" does nothing while
// NoVideo() is true.

#include "config/Options.h"
#include "video/GraphConfig.h"
#include "video/LiveVideoRules.h"

#include <QColor>
#include <QObject>
#include <QRect>
#include <QSize>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pixmira {

class TCaptureGraph;

class TLiveVideo : public QObject {
    Q_OBJECT

public:
    // Picture properties by slider Tag.
    enum TProcAmpProperty { Brightness = 0, Contrast = 1, Hue = 2, Saturation = 3 };

    // The graph gets the panel's settings: preview only (no file capture,
    // audio or frame grabbing).
    TLiveVideo(TCaptureGraph& graph, TOptions& options, std::filesystem::path configFile, QObject* parent = nullptr);

    // What the live video's area shows where there is no picture: whoever
    // shows the graph's frames paints this.
    static QColor BackgroundColor() { return Qt::black; }

    TCaptureGraph& Graph() { return graph_; }
    TOptions& Options() { return options_; }
    const std::filesystem::path& ConfigFile() const { return configFile_; }

    // No usable live-video device.
    bool NoVideo() const { return noVideo_; }
    void SetNoVideo(bool noVideo);
    TGraphConfig& PanelGraphConfig() { return panelGraphConfig_; }
    bool TogglingFullscreen() const { return togglingFullscreen_; }

    // The devices that may carry the live video, in list order (the graph's
    // list without the excluded names); enumerates only when the graph's
    // list is empty, or when refresh.
    std::vector<std::string> LiveVideoDevices(bool refresh = false);

    // --- Set-up ---
    // Chooses and configures the device (config.xml first, else afresh).
    void InitLiveVideo();
    // Reads the section; true when its configuration was applied (it names a
    // listed device and a YUY2 mode, which is taken at 320 x 240).
    bool LoadCaptureDeviceConfig(const std::filesystem::path& file);
    // Writes the graph's configuration and the live-image values; false
    // (with a message on stderr) when the file cannot be written.
    bool SaveCaptureDeviceConfig(const std::filesystem::path& file);

    // --- Standard and input (with video) ---
    void ApplyStandardAndInput();
    void StoreLiveImageState();
    void SetVideoStandard(int32_t code);
    // The advanced settings dialog closed.
    void GraphConfigClosed();

    // --- Picture sliders ---
    const std::array<TProcAmpSlider, 4>& Sliders() const { return sliders_; }
    int BorderZoomPosition() const { return borderZoomPosition_; }
    // With video: the sliders take the device's ranges and current values
    // (or defaults), the border zoom the stored one. A slider that moves
    // sends its value, as a moved slider does.
    void ReadProcAmp(bool useDefault);
    // A picture slider moved to `position` (Tag 0..3): its value
    // Max + Min - position goes to the device and into the options.
    void VideoProcAmpChange(int tag, int position);
    // "Default values": the device's defaults on every slider and device, and
    // the slider values and the border zoom into the options.
    void btnDefaultClick();
    // The border zoom slider moved.
    void SetBorderZoom(int position);

    // --- Layout ---
    // Where the picture goes in a video panel of this size; nullopt
    // without a current frame size.
    std::optional<QRect> VideoBounds(const QSize& panel) const;

    // --- Full screen: the pipeline's steps around the window's ---
    void BeginFullscreenToggle();
    void EndFullscreenToggle();

signals:
    // The sliders or the border zoom position changed: mirror them.
    void SlidersChanged();
    // NoVideo changed: full screen and the settings page follow it.
    void VideoPresenceChanged(bool hasVideo);
    // The video must be laid out again (border zoom or frame size changed).
    void LayoutChanged();
    // The live-image values were read from the configuration file (the
    // overlays restore their choices from them).
    void LiveImageLoaded();

private:
    int cardKind() const;
    void storeSliderValue(int tag, int value);

    TCaptureGraph& graph_;
    TOptions& options_;
    std::filesystem::path configFile_;
    TGraphConfig panelGraphConfig_;
    bool noVideo_ = false;
    bool togglingFullscreen_ = false;
    std::array<TProcAmpSlider, 4> sliders_{};
    int borderZoomPosition_ = 10;
};

} // namespace pixmira
