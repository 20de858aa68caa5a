#pragma once
// TfrmVistalControl: the camera control panel window. It shows the panel's
// controls as TCameraPanel keeps them, hands every user action to the
// sequencer as a request (PanelSequencer.h), and is the logic's host:
// messages, the progress window, the live video area. Camera sequences run
// on the sequencer's thread while this window keeps painting; the window
// reads the panel's state only while no sequence runs or while a sequence
// waits for it.

#include "capture/CameraCallRunner.h"
#include "capture/CameraPanel.h"
#include "capture/LiveFrames.h"
#include "capture/PanelSequencer.h"

#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAbstractButton;
class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QSlider;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QPushButton;

namespace pixmira {

class TFocusSeriesRunner;
class TfrmGraphConfig;
class TfrmProgress;
class TfrmSetup;
class TFullscreenSwitch;
class TLiveImagePage;
class TLiveVideo;
class TOptions;
class TVideoCapture;
class TRegionPicker;

class TfrmVistalControl : public QWidget, public TCameraPanelHost {
    Q_OBJECT
public:
    // `dataFolder` holds config.xml and RUDazi.log. `debugMode`: the command
    // log is written after every line.
    TfrmVistalControl(TOptions& options, std::filesystem::path dataFolder, bool debugMode, QWidget* parent = nullptr);
    ~TfrmVistalControl() override;

    TCameraPanel& panel() { return *panel_; }
    TfrmProgress* progressWindow() const { return frmProgress; }
    TfrmSetup* setupDialog() const { return frmSetup; }
    TfrmGraphConfig* graphConfigDialog() const { return frmGraphConfig; }
    TLiveVideo& liveVideo() { return *liveVideo_; }
    TLiveImagePage* liveImagePage() const { return liveImage_; }

    // Lays the live video out in its area (the border zoom pushes the
    // picture's edge out of view).
    void pnlVideoResize();
    // Switches the live video to full screen and back (double-click, Esc).
    void acFullscreenExecute();
    bool IsFullscreen() const;
    // The key that shows the camera's command log while it is held:
    // Ctrl+Alt+F2, or Ctrl+Shift+L.
    static bool IsCameraLogKey(int key, Qt::KeyboardModifiers modifiers);
    // Chooses and sets up the live-video device again (the settings
    // dialog's "Refresh", a reloaded configuration), once no sequence runs.
    void InitLiveVideo();
    // Runs `work` on this thread once no camera sequence runs or waits
    // before it (the settings dialog's OK, a reloaded configuration).
    void RunWhenIdle(const QString& name, std::function<void()> work);
    TPanelSequencer& sequencer() { return *sequencer_; }
    // Ends the connection on the sequence thread, then closes the window
    // (the window's close button does the same).
    void CloseWhenIdle();

    // The settings dialog's OK: the model may have changed.
    void ApplyCameraType(int m);
    // The capture command of the panel's own buttons and Ctrl+Enter.
    void acCaptureExecute();
    // Autofocus from the live video (its button and Ctrl+Shift+A); Esc cancels.
    void acAutofocusExecute();
    // F1 in the panel and its dialogs.
    std::function<void()> OnHelp;

    // The focus series: its action and button (enabled as autofocus is), and
    // what runs it (FocusSeriesRunner.h).
    QAction* acFocusSeries = nullptr;
    QPushButton* btnFocusSeries = nullptr;
    TFocusSeriesRunner* focusSeries() const { return focusSeries_; }

    // ---- TCameraPanelHost
    void ShowMessage(const std::string& text, MessageKind kind) override;
    bool AskQuestion(const std::string& text) override;
    void ShowProgressWindow(const std::string& text, int maximum) override;
    void CloseProgressWindow() override;
    bool ProgressWindowVisible() const override;
    void SetProgressText(const std::string& text) override;
    bool Fullscreen() const override;
    void ShowFullscreenProgress(int maximum) override;
    void HideFullscreenProgress() override;
    void StepProgress() override;
    void SetLiveVideoVisible(bool visible) override;
    void LeaveFullscreen() override;
    void EnableLiveImageControls(bool on) override;
    void ControlsChanged() override;

    // The controls (named as the panel's logic names them).
    QAction* acConnect = nullptr;
    QAction* acLCD = nullptr;
    QAction* acRefreshLCD = nullptr;
    QAction* acDeleteCard = nullptr;
    QAction* acSetup = nullptr;
    QAction* ProfileActions[kProfileCount] = {};
    QAction* acCapture = nullptr;
    QAction* acCapture2 = nullptr;
    QAction* acFullscreen = nullptr;
    QAction* acAutofocus = nullptr;
    QWidget* ToolBands = nullptr;
    QToolBar* CameraToolBar = nullptr;
    QToolBar* ProfileToolBar = nullptr;
    QLabel* lblProfiles = nullptr;
    QToolButton* btnConnect = nullptr;
    QToolButton* btnLCD = nullptr;
    QToolButton* btnRefreshLCD = nullptr;
    QToolButton* btnErase = nullptr;
    QToolButton* btnSetup = nullptr;
    QToolButton* btnStandard = nullptr;
    QToolButton* btnMicroscope = nullptr;
    QToolButton* btnMakro = nullptr;
    QToolButton* btnUser = nullptr;
    QWidget* pnlVideo = nullptr;
    TVideoCapture* Cap = nullptr;             // the live video
    TRegionPicker* AutofocusRegion = nullptr; // over Cap: where autofocus looks
    QLabel* lblNoVideo = nullptr;
    // Full screen: the capture bar over the video, and the capture's progress.
    QWidget* pnlFullscreenCapture = nullptr;
    QToolBar* tbFullscreenCapture = nullptr;
    QToolButton* bbCapture = nullptr;
    QToolButton* bbRefreshLCD = nullptr;
    QToolButton* bbFullscreen = nullptr;
    QWidget* pnlFullscreenProgress = nullptr;
    QProgressBar* pbFullscreen = nullptr;
    QListWidget* LogView = nullptr;
    QTabWidget* pcControl = nullptr; // the pages "Picture" and "Live image"
    QWidget* tbCamera = nullptr;
    QWidget* tsAdjustLiveImage = nullptr;
    QPushButton* btnCapture = nullptr;
    QPushButton* btnFullscreen = nullptr;
    QPushButton* btnAutofocus = nullptr;
    QComboBox* cbResolution = nullptr;
    QComboBox* cbSensitivity = nullptr;
    QComboBox* cbWB = nullptr;
    QSlider* tbZoom = nullptr;
    QLabel* lblZoomMin = nullptr;
    QLabel* lblZoomMax = nullptr;
    QWidget* ZoomMarker = nullptr;
    QSlider* tbFocus = nullptr;
    QLabel* lblFocus = nullptr;
    QLabel* lblFocusMin = nullptr;
    QLabel* lblFocusMax = nullptr;
    QComboBox* cbFlash = nullptr;
    QComboBox* cbCameraMode = nullptr;
    QComboBox* cbExposureMetering = nullptr;
    QComboBox* cbExposureAdjustment = nullptr;
    QLabel* lblExposureCorrection = nullptr;
    QWidget* pShutter = nullptr;
    QLabel* lblShutterSpeed = nullptr;
    QSlider* tbShutter = nullptr;
    QLabel* lblShutterText = nullptr;
    QLabel* lblAperture = nullptr;
    QComboBox* cbAperture = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createActions();
    void createToolBars();
    void createVideoArea();
    void createCameraPage();
    void createLiveVideo(TOptions& options);
    void arrangeForFullscreen(bool fullscreen);
    void videoPresenceChanged(bool hasVideo);
    QToolButton* toolButton(QAction* action, const char* name, int tag);
    // A button showing an action: enabled when the action and the button's
    // own state (its Tag group) are, checked as the action.
    struct ActionButton {
        QAbstractButton* button;
        QAction* action;
        const PanelControl* own;
    };
    void bindActions();
    void bindButton(QAbstractButton* button, QAction* action, const PanelControl& own);
    void showButton(const ActionButton& shown);
    void showControls();
    void firstShow();
    void showLog();
    void hideLog();
    void showWaiting();
    // A user's command: a camera sequence, queued behind the one that runs.
    void request(const char* name, std::function<void()> sequence);
    void requestFullscreen();
    void feedAutofocus();
    void createFocusSeries();
    // After a connect: the live video comes back if it was lost or missing.
    void recoverLiveVideo();
    void endCameraBeforeQuit();
    void retranslate();
    // A user change of a list or slider goes to the logic's handler.
    void listChosen(QComboBox* box, ListControl TCameraPanel::*model, void (TCameraPanel::*handler)());
    void sliderChosen(QSlider* slider, SliderControl TCameraPanel::*model, void (TCameraPanel::*handler)());

    std::filesystem::path dataFolder_;
    // The runner and the sequencer outlive the panel, whose destruction may
    // still talk to the camera.
    WatchedCallRunner runner_;
    // Live frames for a running autofocus; fed from the live video.
    LiveFrameMailbox autofocusFrames_;
    std::unique_ptr<TPanelSequencer> sequencer_;
    std::unique_ptr<TCameraPanelHost> sequenceHost_;
    std::unique_ptr<TCameraPanel> panel_;
    QTimer* waitWatch_ = nullptr;
    bool closeApproved_ = false;
    std::unique_ptr<TLiveVideo> liveVideo_;
    std::unique_ptr<TFullscreenSwitch> fullscreen_;
    TLiveImagePage* liveImage_ = nullptr;
    TfrmProgress* frmProgress = nullptr;
    TfrmSetup* frmSetup = nullptr;
    TfrmGraphConfig* frmGraphConfig = nullptr;
    TFocusSeriesRunner* focusSeries_ = nullptr;
    bool firstShow_ = true;
    bool showing_ = false;
    bool waitWindow_ = false; // the progress window shows only a wait
    // What the window shows of the panel's state (TPanelState): the state
    // each action carries, and the buttons showing an action.
    std::vector<std::pair<QAction*, const ButtonControl*>> actionStates_;
    std::vector<ActionButton> actionButtons_;
};

} // namespace pixmira
