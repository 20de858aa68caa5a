#pragma once
// TCaptureGraph: the capture control's pipeline, without widgets. It owns
// one GStreamer pipeline for one video capture device (and optionally one
// audio capture device), can be rebuilt as a whole from a TGraphConfig, and
// hands the frames of its display path to whoever shows them.
//
// The pipeline, element by element (names in quotes):
//
//   source "VideoSource" -> capsfilter "VCapFilter" (mode, frame rate)
//     -> tee "MySmartTee" (with capture, a grabber, or UseSmartTee)
//        -> valve "CaptureValve" -> queue -> [videoconvert -> encoder
//           "MyVideoCompressor"] -> avimux "MyAviMux" -> filesink "MyFileSink"
//           (fdsink over a preallocated file)          (with WantCapture)
//        -> queue -> appsink "MyBitmapGrabber"           (with WantBitmaps)
//        -> queue -> [deinterlace "DeinterlaceFilter"] -> videoconvert
//           -> appsink "MyVideoSink" (BGRx frames)     (with WantPreview)
//   audio source "AudioSource" -> audioconvert -> tee "MyInfTee"
//        -> queue -> autoaudiosink                     (with WantAudioPreview)
//        -> valve -> queue -> [encoder] -> avimux     (with WantCapture)
//
// The capture branch runs only while a capture runs: the file is created
// when StartCapture begins and finished (EOS, so that the AVI has its index)
// when StopCapture ends it; building or previewing never touches it.
//
// States: empty (no source) -> filters built (source created, modes known)
// -> graph built (pipeline linked) -> previewing -> capturing. TearDownGraph
// returns to "filters built". Failures report a TCaptureMessage (signal
// Message) and return false; the state is as the failure left it.
//
// Threads: every method runs on the thread that owns the object (the
// user-interface thread). GStreamer's streaming threads only store frames
// and post queued signals; bus messages arrive through a synchronous handler
// that posts them to the owner's thread, so no signal is emitted on another
// thread.

#include "video/GraphConfig.h"
#include "video/gst/CaptureMessages.h"
#include "video/gst/DeviceList.h"
#include "video/gst/DeviceTuning.h"
#include "video/gst/GstPtr.h"
#include "video/gst/VideoFrame.h"

#include <QImage>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <exception>
#include <filesystem>
#include <gst/app/gstappsink.h>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pixmira {

// Kinds of configuration dialog (their names in GraphDialogNames).
enum class TGraphDialog {
    VideoFormat = 0,
    VideoSource = 1,
    VideoDisplay = 2,
    VideoCaptureFilter = 3,
    VideoCrossbar = 4,
    TVTuner = 5,
    AudioCaptureFilter = 6,
    AudioCrossbar = 7,
    TVAudio = 8,
    VideoCapturePin = 9,
    VideoPreviewPin = 10,
    AudioCapturePin = 11,
    VideoCompressor = 12,
    AudioCompressor = 13,
};
inline constexpr int kGraphDialogCount = 14;
extern const char* const GraphDialogNames[kGraphDialogCount];

// How a running capture goes.
struct TCaptureProgress {
    double ElapsedSeconds = 0;
    int64_t FramesDelivered = 0;
    int64_t FramesDropped = 0;
};

// Counts of the display path, for the benchmark and the tests.
struct TDisplayCounters {
    int64_t Frames = 0;     // frames that reached the display sink
    int64_t Replaced = 0;   // frames replaced before anyone took them
    int64_t SignalGaps = 0; // frames of the signal the source never delivered
};

class TCaptureGraph : public QObject {
    Q_OBJECT

public:
    explicit TCaptureGraph(QObject* parent = nullptr);
    ~TCaptureGraph() override;

    // --- Properties (the control's own defaults) ---
    TDVResolution DVResolution = TDVResolution::dvrFull;
    bool WantBitmaps = true;
    TBitmapPixelFormat BitmapPixelFormat = TBitmapPixelFormat::Bits24;
    bool UseSmartTee = true;
    bool UseDeinterlace = false;
    bool UseVMR = false; // no effect: every preview goes through the same sink here
    bool WantAudio = true;
    bool WantDVAudio = true;
    bool WantAudioPreview = true;
    bool WantPreview = true;
    bool WantCapture = true;
    bool UseFrameRate = false;
    std::string CaptureFileName;
    bool UseTempFile = false;
    std::string TempCaptureFileName;
    bool UseTimeLimit = false;
    int TimeLimit = 0; // seconds
    bool DoPreallocFile = false;
    uint32_t PreallocFileSize = 1; // megabytes
    bool SetCapMode = false;

    // The forced frame rate: 1 to 50 frames per second; anything else is 25.
    double FrameRate() const { return frameRate_; }
    void SetFrameRate(double rate);

    // --- Devices ---
    bool HasVideoDevices();
    std::vector<std::string> ListVideoDevices(bool refresh = false);
    std::vector<std::string> ListAudioDevices(bool refresh = false);
    std::vector<std::string> ListVideoCompressors(bool refresh = false);
    std::vector<std::string> ListAudioCompressors(bool refresh = false);
    // Indexes into the lists; -1 for none. When forced or changed: tear
    // down, build the filters and the graph, preview when WantPreview, and
    // report OnChangeDevice.
    void SelectDevices(int videoIndex, int audioIndex, bool force);
    void SetDevices(const std::string& video, const std::string& audio, bool force);
    // Display names of the selected devices; empty for none (or for a
    // device that is no longer in its list).
    std::string DeviceName() const;
    std::string AudioDeviceName() const;
    std::string VideoCompressorName() const;
    std::string AudioCompressorName() const;
    // The selected video device, null for none.
    std::shared_ptr<const TCapDeviceInfo> VideoDevice() const { return videoDevice_; }

    // --- Configuration ---
    void ReadConfig(TGraphConfig& config);
    void ApplyConfig(const TGraphConfig& config);

    // --- Modes ---
    int VideoModeCount() const;
    TVideoMode GetVideoMode(int index) const;
    std::optional<TVideoMode> GetCurrentVideoMode() const;
    bool SetVideoMode(int index);
    // The same with a frame rate of its own (within the mode's range).
    bool SetVideoMode(int index, double frameRate);
    bool SelectVideoMode(const TVideoMode& mode);
    int AudioModeCount() const;
    TAudioMode GetAudioMode(int index) const;
    std::optional<TAudioMode> GetCurrentAudioMode() const;
    bool SetAudioMode(int index);
    bool SelectAudioMode(const TAudioMode& mode);
    bool IsDVSource() const;

    // --- Building and running ---
    bool BuildCaptureFilters();
    bool BuildGraph();
    void TearDownGraph();
    bool StartPreview();
    bool StopPreview();
    // Starts writing the file (previewing first when needed).
    bool StartCapture();
    // Ends the capture: the streams' end goes to the file, and once it has
    // reached it (or after ten seconds) the file is finished, the capture
    // reported stopped (OnStopCapture) and the preview started again.
    // Capturing() is true until then; the window does not wait for it.
    bool StopCapture();

    bool FiltersBuilt() const { return videoSource_ != nullptr; }
    bool Built() const { return built_; }
    bool Previewing() const { return previewing_; }
    bool Capturing() const { return capturing_; }

    // --- Dialogs ---
    std::set<TGraphDialog> AvailableDialogs() const { return availableDialogs_; }
    // What showing a dialog needs before and after it: false when the kind is
    // not offered or a capture runs. The control shows its own dialog in
    // between.
    bool BeginDialog(TGraphDialog kind);
    void EndDialog(TGraphDialog kind);

    // --- The device's own settings (standard, input, controls, format) ---
    TDeviceTuning& Tuning() { return *tuning_; }
    // Sets the device's analogue standard. A device that refuses while it
    // streams gets it with the preview stopped; when the standard's line
    // count differs, the modes are read again (and the current one kept
    // when the device still has it) before the preview starts again.
    bool SetStandard(v4l2_std_id std);
    // The device's standard or input changed behind the source element's
    // back. A V4L2 source remembers both from its first opening and sets
    // them again whenever it opens, so it is made anew before it opens next.
    void DeviceSettingsChanged() { sourceStale_ = true; }
    // Makes `mode` the current mode, stopping the preview for the change and
    // starting it again when restart (SetCaptureFormat of the helpers).
    bool SetCaptureMode(const TVideoMode& mode, bool restart);

    // The video compressor's saved settings (applied when the graph is built).
    const std::vector<uint8_t>& CompressorState() const { return compressorState_; }
    void SetCompressorState(std::vector<uint8_t> state) { compressorState_ = std::move(state); }
    // The selected compressors, null for none.
    std::shared_ptr<const TCapDeviceInfo> VideoCompressor() const { return videoCompressor_; }
    std::shared_ptr<const TCapDeviceInfo> AudioCompressor() const { return audioCompressor_; }
    // Runs a change of the device's standard or input; when the device
    // refuses it because it is streaming, the graph comes down for the
    // change and the preview starts again.
    template <class F> bool ChangeDevice(F&& change);

    // --- Frames ---
    // The newest frame of the display path, null when none came since the
    // preview started.
    std::shared_ptr<const TVideoFrame> LatestFrame() const;
    TDisplayCounters DisplayCounters() const;
    // Asks for the next frame of the grabber as a bitmap (OnBitmapGrabbed).
    void RequestBitmap();

    // The pipeline, for tests and diagnostics (null when not built).
    GstElement* Pipeline() const { return pipeline_.get(); }

signals:
    void OnAborted();
    void OnDeviceLost();
    void OnChangeDevice();
    void OnChangeCompressor();
    void OnChangeVCapMode();
    void OnChangeACapMode();
    void OnCaptureProgress(const pixmira::TCaptureProgress& progress);
    void OnStopCapture();
    void OnStopPreview();
    void OnStartCapture();
    void OnStartPreview();
    void OnBitmapGrabbed(const QImage& bitmap);
    void OnFrameRendered();
    // A new frame for the display; take it with LatestFrame().
    void FrameReady();
    // The display has nothing to show any more (preview stopped).
    void FrameCleared();
    void Message(const pixmira::TCaptureMessage& message);

public:
    // Shared with GStreamer's threads; defined with the building code.
    struct TSinkContext;

private:
    // Ends a building step after its message was reported.
    class EVideoCaptureError : public std::exception {
    public:
        const char* what() const noexcept override { return "video capture error"; }
    };

    // What GStreamer said last from its threads, copied out of the lock that
    // guards it: nothing is reported while that lock is held.
    struct TStreamingError {
        uint32_t Code = 0;
        std::string Detail;
    };
    TStreamingError lastStreamingError() const;
    void report(TCaptureText text, uint32_t code = 0, std::string detail = {});
    [[noreturn]] void raise(TCaptureText text, uint32_t code = 0, std::string detail = {});
    void releaseAll();
    void enumerate(TDeviceCategory category);
    TDeviceList& listOf(TDeviceCategory category);
    std::shared_ptr<const TCapDeviceInfo> find(TDeviceCategory category, const std::string& displayName);
    static std::string displayNameIn(const TDeviceList& list, const std::shared_ptr<const TCapDeviceInfo>& device);
    void buildFilters();
    void buildPipeline();
    void linkCaptureBranch(GstElement* tee);
    void linkPreviewBranch(GstElement* from);
    void linkGrabberBranch(GstElement* tee);
    void linkAudio();
    void installBusHandler();
    void removeBusHandler();
    void computeDialogs();
    void queryModes();
    void renewSource();
    std::optional<double> appliedFrameRate();
    bool runPipeline(uint32_t& code, std::string& detail);
    bool captureBranchToState(GstState state);
    TCaptureProgress captureProgress() const;
    void closeCaptureValves();
    void beginDrain();
    void endCapture();
    bool captureEnded() const;
    void captureDrained();
    void onDrainTimeout();
    // Ends a running capture at once (the graph is going away): its file
    // gets a short while to be finished.
    void stopCaptureNow();
    void finishStop(bool drained);
    // finishStop, then a fresh graph with the preview when it is wanted.
    void stopAndPreviewAgain(bool drained);
    void frameArrived();
    void onBusMessage(GstMessage* message);
    void onBusError(bool fromSource, uint32_t code, const std::string& detail);
    void restartPreview();
    void onProgressTimer();
    void onGrabbedSample();
    void clearFrames();
    static GstBusSyncReply busSyncHandler(GstBus* bus, GstMessage* message, gpointer data);
    static GstFlowReturn onDisplaySample(GstAppSink* sink, gpointer data);
    static GstFlowReturn onGrabberSample(GstAppSink* sink, gpointer data);
    static GstPadProbeReturn onFileSinkEvent(GstPad* pad, GstPadProbeInfo* info, gpointer data);

    double frameRate_ = 25;
    TDeviceList lists_[4];
    std::shared_ptr<const TCapDeviceInfo> videoDevice_;
    std::shared_ptr<const TCapDeviceInfo> audioDevice_;
    std::shared_ptr<const TCapDeviceInfo> videoCompressor_;
    std::shared_ptr<const TCapDeviceInfo> audioCompressor_;
    std::vector<uint8_t> compressorState_;

    TGstPtr<GstElement> pipeline_;
    TGstPtr<GstElement> videoSource_;
    TGstPtr<GstElement> audioSource_;
    std::unique_ptr<TDeviceTuning> tuning_;
    std::vector<TVideoMode> videoModes_;
    std::optional<TVideoMode> currentVideoMode_;
    std::vector<TAudioMode> audioModes_;
    std::optional<TAudioMode> currentAudioMode_;
    std::set<TGraphDialog> availableDialogs_;
    bool built_ = false;
    bool previewing_ = false;
    bool capturing_ = false;
    bool restartedWithoutFrame_ = false;
    bool sourceStale_ = false;

    // The capture path: its elements after the valves wait in their own
    // (locked) state until a capture runs. Borrowed pointers into the pipeline.
    std::vector<TGstPtr<GstElement>> captureBranch_;
    GstElement* captureValve_ = nullptr;
    GstElement* captureQueue_ = nullptr;
    GstElement* captureMux_ = nullptr;
    GstElement* captureSink_ = nullptr;
    GstElement* audioCaptureValve_ = nullptr;
    GstElement* audioCaptureQueue_ = nullptr;
    GstElement* videoCompressorElement_ = nullptr;
    std::filesystem::path captureTarget_; // the file the multiplexer writes
    int captureFd_ = -1;                  // a preallocated file, handed to fdsink
    std::chrono::steady_clock::time_point captureStart_;
    QTimer progressTimer_;
    bool stopping_ = false;         // the file's end is on its way
    TCaptureProgress stopProgress_; // the progress when the stop began
    QTimer drainTimer_;

    std::shared_ptr<TSinkContext> sink_;
};

template <class F> bool TCaptureGraph::ChangeDevice(F&& change)
{
    if (change()) {
        DeviceSettingsChanged();
        return true;
    }
    if (tuning_->LastError() != EBUSY || !previewing_)
        return false;
    TearDownGraph();
    const bool changed = change();
    if (changed)
        DeviceSettingsChanged();
    StartPreview();
    return changed;
}

} // namespace pixmira

Q_DECLARE_METATYPE(pixmira::TCaptureProgress)
Q_DECLARE_METATYPE(pixmira::TCaptureMessage)
