#pragma once
// TCameraPanel: the logic of the camera control panel, without widgets. It
// owns the panel's states (not connected, connected, busy), runs the command
// sequences (connect, profiles, settings, capture, card, disconnect) through
// the binding, writes what the window shows into the state it is
// (TPanelState, PanelState.h), keeps its command log, and tells its host
// (the window, or a test) what to show besides: messages, progress, the
// live video, and the captured picture. ControlsChanged asks the host to
// show the state; the window answers with TPanelState::Publish.
//
// Every failed camera command ends in HandleCameraLost: the connection is
// closed, "Camera has been disconnected..." is shown once, and the panel is
// left not connected with the camera controls disabled.
//
// Threads: the commands run on one thread at a time, the window's or the
// sequencer's (PanelSequencer.h); the panel reaches the window only through
// its host and RunOnWindowThread. Busy() may be read from any thread.

#include "capture/PanelState.h"
#include "capture/Profile.h"
#include "capture/SettingsTables.h"
#include "capture/WrenDLL.h"
#include "imaging/core/Bitmap24.h"

#include <QObject>
#include <QTimer>
#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pixmira {

class TOptions;

// What the panel needs of its window.
class TCameraPanelHost {
public:
    enum class MessageKind { Error = 0, Warning = 1, Information = 2 };
    virtual ~TCameraPanelHost() = default;

    virtual void ShowMessage(const std::string& text, MessageKind kind) = 0;
    // Yes, No and Cancel with a question icon and No as the default; true
    // only for Yes.
    virtual bool AskQuestion(const std::string& text) = 0;

    // The progress window (a caption, a text and a bar).
    virtual void ShowProgressWindow(const std::string& text, int maximum) = 0;
    virtual void CloseProgressWindow() = 0;
    virtual bool ProgressWindowVisible() const = 0;
    // Sets the progress window's text and paints it at once.
    virtual void SetProgressText(const std::string& text) = 0;
    // The progress bar over the live video in full screen.
    virtual bool Fullscreen() const = 0;
    virtual void ShowFullscreenProgress(int maximum) = 0;
    virtual void HideFullscreenProgress() = 0;
    // One step of the bar that is shown (full screen or window), painted.
    virtual void StepProgress() = 0;

    virtual void SetLiveVideoVisible(bool visible) = 0;
    virtual void LeaveFullscreen() = 0;
    // The live-image page's controls follow the global enabling.
    virtual void EnableLiveImageControls(bool on) = 0;
    // The controls (PanelControls) changed: show them.
    virtual void ControlsChanged() = 0;
    // Runs `call` where the window's objects live (the hand-over of a
    // picture, the poll timer), and returns once it ran.
    virtual void RunOnWindowThread(const std::function<void()>& call) { call(); }
};

// The panel's messages.
// Marked for translation; the panel shows them through tr().
inline constexpr const char* kCameraNotFoundText = QT_TRANSLATE_NOOP(
    "pixmira::TCameraPanel",
    "Camera not found.\n\r1. Make sure that the camera is on, connected to your PC and switched to Camera Control "
    "Mode.\n\r2. Press Connect button to continue.");
inline constexpr const char* kCameraDisconnectedText =
    QT_TRANSLATE_NOOP("pixmira::TCameraPanel",
                      "Camera has been disconnected.\n\rCheck, whether the memory card is full if so free some space");
inline constexpr const char* kLibraryMissingText =
    QT_TRANSLATE_NOOP("pixmira::TCameraPanel", "Camera control module isn't properly registered.");
inline constexpr const char* kCardFullText =
    QT_TRANSLATE_NOOP("pixmira::TCameraPanel", "Memory card is full.\n\rMake room for further capturing.");

class TCameraPanel : public TPanelState {
    Q_OBJECT
public:
    // Creation: creates the binding (which initialises the library), the four
    // profiles from `configFile`, and loads the white balance list. `debugMode`:
    // the command log is written to `logFile` after every line.
    TCameraPanel(TOptions& options, TCameraPanelHost& host, std::filesystem::path configFile,
                 std::filesystem::path logFile, bool debugMode);
    // Destruction at program end: closes the connection (errors ignored) and
    // saves the profiles. Use SaveProfiles() first to learn of a failed save.
    ~TCameraPanel() override;

    TWrenDLL& Binding() { return *binding_; }

    // ---- Commands of the panel (actions and control changes).
    void acConnectExecute();
    void acLCDExecute();
    void acRefreshLCDExecute();
    void acDeleteCardExecute();
    void acStandardExecute(int tag); // the four profile actions
    void acCaptureExecute();

    void cbResolutionChange();
    void cbSensitivityChange();
    void cbCameraModeChange();
    void cbExposureAdjustmentChange();
    void cbWBChange();
    void cbFlashChange();
    void tbZoomChange();
    void tbFocusChange();
    void cbApertureChange(); // also the shutter slider's change
    void cbExposureMeteringChange();

    // ---- Operations other windows call.
    // m: a model index to store as CameraType, or -1 to keep it.
    void ApplyCameraType(int m);
    void CheckProfileAction(int tag);
    // The profile action whose Tag is `action`, or none (-1): marks the
    // settings as changed by hand when none.
    void MarkProfileModified(int action);
    // Copies the current settings into profile `tag` (the settings dialog).
    void SaveSettingsToProfile(int tag);

    struct CaptureResult {
        std::shared_ptr<PictureBytes> stream;
        int kind = 0; // 1 TIFF, 0 JPEG
    };
    // Takes a picture and downloads it; with handOver the OnPictureCaptured
    // event runs. Nothing when not connected, the card is full, the picture
    // is empty or a command failed.
    std::optional<CaptureResult> CapturePicture(bool handOver);

    // The connection's orderly end (errors ignored).
    void CloseCamera();
    // The panel window was closed.
    void FormClose();
    // Writes the four profiles; throws FileError for the first that fails.
    void SaveProfiles();

    // The poll of the remaining picture count (PollTimer), every 2500 ms while
    // connected.
    void PollRemainCount();
    QTimer& PollTimer() { return pollTimer_; }

    // ---- State (what the window shows is in TPanelState).
    bool ApplyingProfile = false;
    bool ProfileModified = false;
    int CameraCount = 0;
    int RemainCount = 0;
    int PictureCount = 0;
    int LastPictureSize = 0;
    int InitialZoom = 0;
    bool LibraryMissing = false;
    bool DebugMode = false;
    WhiteBalanceList WhiteBalanceListKind = WhiteBalanceList::None;
    std::array<std::unique_ptr<TProfile>, kProfileCount> Profiles;

    bool Busy() const { return busy_.load() > 0; }

    // The last captured picture: the decoded picture (the receiver takes it),
    // the camera's file bytes (shared with the document that shows it) and
    // the camera's file name with the extension of its format.
    Bitmap24 CapturedGraphic;
    std::shared_ptr<PictureBytes> CapturedStream = std::make_shared<PictureBytes>();
    std::string CapturedFileName;
    // What the camera was set to for that picture: its model, zoom code and
    // resolution code. A pixel size calibrated at one zoom is wrong at
    // another, so the receiver keeps them with the picture.
    std::string CapturedModel;
    int CapturedZoom = 0;
    int CapturedResolution = 0;
    std::function<void()> OnPictureCaptured;

    // ---- The command log ("RUDazi.log").
    const std::vector<std::string>& LogLines() const { return logLines_; }
    void LogLine(const std::string& text);
    void LogValue(const std::string& name, long long value);
    // Writes the log to its file; false when it cannot be written.
    bool SaveLog() const;

    // The model-dependent working tables.
    ApertureTable Apertures{};
    std::array<int32_t, 5> ResolutionCodes{};

    // Group enabling by Tag (-1: every control but Tag 99).
    void EnableControls(int group, bool on);
    void FillApertureList();
    void FillWhiteBalanceList(WhiteBalanceList kind);
    void UpdateCardCounts();
    // Every panel setting to the camera, before a capture.
    void PushAllSettings();
    void ApplyProfile(int index);
    void HandleCameraLost();

private:
    // Busy counts nested sequences, so that a handler run inside a capture
    // leaves the capture busy.
    struct BusyScope {
        explicit BusyScope(TCameraPanel& panel) : panel_(panel) { ++panel_.busy_; }
        ~BusyScope() { --panel_.busy_; }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;
        TCameraPanel& panel_;
    };
    bool ConnectCamera();
    void OpenCamera();
    void StepProgress();
    void DownloadProgress(int received);
    int cameraType() const;
    int profileIndex() const;
    TProfile& currentProfile();
    void changed();
    // Starts or stops PollTimer on the thread it belongs to.
    void setPolling(bool on);
    // Runs a setting handler: only when connected, busy while it runs, and
    // any camera error ends in HandleCameraLost.
    template <class F> void settingHandler(F&& steps);
    void sendFocusMode();
    void sendMetering(int index, bool fromHandler);
    void setShutterChildren(bool on);
    void fillStaticLists();

    TOptions& options_;
    TCameraPanelHost& host_;
    std::filesystem::path configFile_;
    std::filesystem::path logFile_;
    std::unique_ptr<TWrenDLL> binding_;
    QTimer pollTimer_;
    std::atomic<int> busy_{0};
    std::vector<std::string> logLines_;
};

// Captures made while this lives go into a stream of their own. The picture
// the main window shows shares the panel's stream of the camera's bytes, so
// a sequence whose pictures are not handed over (a focus series, the zoom
// calibration) would otherwise replace the bytes that picture saves as
// captured.
class PrivateCapturedStream {
public:
    explicit PrivateCapturedStream(TCameraPanel& panel) : panel_(panel), shown_(panel.CapturedStream)
    {
        panel_.CapturedStream = std::make_shared<PictureBytes>();
    }
    ~PrivateCapturedStream() { panel_.CapturedStream = shown_; }
    PrivateCapturedStream(const PrivateCapturedStream&) = delete;
    PrivateCapturedStream& operator=(const PrivateCapturedStream&) = delete;

private:
    TCameraPanel& panel_;
    std::shared_ptr<PictureBytes> shown_;
};

// "WREN0001.JPG" with the extension of the bytes' format: ".tif" for TIFF,
// ".jpg" otherwise.
std::string CapturedFileNameFor(const std::string& cameraFileName, bool tiff);

} // namespace pixmira
