// The camera panel's life: creation, connection, the enabling of its
// controls, the connection's end and the answer to a lost camera.
#include "capture/CameraPanel.h"

#include "capture/CameraError.h"
#include "capture/CameraModels.h"
#include "common/AtomicFile.h"
#include "config/Options.h"

#include <QTime>
#include <algorithm>

namespace pixmira {

TCameraPanel::TCameraPanel(TOptions& options, TCameraPanelHost& host, std::filesystem::path configFile,
                           std::filesystem::path logFile, bool debugMode)
    : options_(options), host_(host), configFile_(std::move(configFile)), logFile_(std::move(logFile))
{
    DebugMode = debugMode;
    acFullscreen.Visible = false; // full screen stays reachable by double-click and Esc
    ProfileActions[0].Checked = true;
    fillStaticLists();
    try {
        binding_ = std::make_unique<TWrenDLL>();
        binding_->InitControl();
        LogLine("Init");
        binding_->OnProgress = [this](void*, int32_t received, int32_t) { DownloadProgress(received); };
    } catch (const std::exception&) {
        host_.ShowMessage(tr(kLibraryMissingText).toStdString(), TCameraPanelHost::MessageKind::Error);
        EnableControls(kTagCamera, false);
        LibraryMissing = true;
    }
    Profiles[0] = std::make_unique<TProfile>(ProfileKind::Standard, configFile_);
    Profiles[1] = std::make_unique<TProfile>(ProfileKind::Microscope, configFile_);
    Profiles[2] = std::make_unique<TProfile>(ProfileKind::Makro, configFile_);
    Profiles[3] = std::make_unique<TProfile>(ProfileKind::User, configFile_);
    lblFocusMax.Text = "\u221E";
    WhiteBalanceListKind = WhiteBalanceList::None;
    FillWhiteBalanceList(CameraModelRulesFor(cameraType()).longWhiteBalanceAtStart ? WhiteBalanceList::Long
                                                                                   : WhiteBalanceList::Short);

    pollTimer_.setInterval(2500);
    connect(&pollTimer_, &QTimer::timeout, this, &TCameraPanel::PollRemainCount);
}

TCameraPanel::~TCameraPanel()
{
    pollTimer_.stop();
    if (CameraCount > 0 && Connected)
        CloseCamera();
    try {
        SaveProfiles();
    } catch (const std::exception&) {
        // The window saves first and reports; this is the last attempt.
    }
    LogLine("Free");
}

void TCameraPanel::fillStaticLists()
{
    for (std::string_view text : kQualityTexts)
        cbResolution.Items.emplace_back(text);
    for (std::string_view text : kSensitivityTexts)
        cbSensitivity.Items.emplace_back(text);
    cbFlash.Items = {"Auto ", "Vynucený", "Vypnutý", "Redukce č. očí"};
    cbCameraMode.Items = {"Makro", "Auto", "Manuální"};
    // The manual and priority modes are not offered.
    cbExposureMetering.Items = {"Digitální vícezónové", "Bodové"};
    for (const ExposureCorrection& c : kExposureCorrections) {
        cbExposureAdjustment.Items.emplace_back(c.text);
        cbExposureAdjustment.Codes.push_back(c.code);
    }
    tbZoom.SetRange(57, 229);
    tbZoom.SetPosition(57);
    tbFocus.SetRange(kFocusMin, kFocusMax);
    tbFocus.SetPosition(121);
    tbShutter.SetRange(0, 42);
    ZoomMarker.Visible = false;
    ResolutionCodes = pixmira::ResolutionCodes(cameraType());
    Apertures = ApertureTableFor(cameraType());
}

int TCameraPanel::cameraType() const
{
    return ValidCameraType(options_.CameraType);
}

int TCameraPanel::profileIndex() const
{
    // A stored profile number outside the four profiles reads as the
    // options' default (Microscope).
    return options_.Profile >= 0 && options_.Profile < kProfileCount ? options_.Profile : 1;
}

TProfile& TCameraPanel::currentProfile()
{
    return *Profiles[static_cast<std::size_t>(profileIndex())];
}

void TCameraPanel::changed()
{
    host_.ControlsChanged();
}

void TCameraPanel::setPolling(bool on)
{
    host_.RunOnWindowThread([this, on] {
        if (on)
            pollTimer_.start();
        else
            pollTimer_.stop();
    });
}

// ---------------------------------------------------------------- log

void TCameraPanel::LogLine(const std::string& text)
{
    logLines_.push_back(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")).toStdString() + ": " + text);
    if (DebugMode)
        SaveLog();
}

void TCameraPanel::LogValue(const std::string& name, long long value)
{
    LogLine(name + " = " + std::to_string(value));
}

bool TCameraPanel::SaveLog() const
{
    std::string text;
    for (const std::string& line : logLines_)
        text += line + "\r\n";
    try {
        writeFileAtomically(logFile_, text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---------------------------------------------------------------- enabling

void TCameraPanel::setShutterChildren(bool on)
{
    for (PanelControl* c :
         std::initializer_list<PanelControl*>{&lblShutterSpeed, &tbShutter, &lblShutterText, &lblAperture, &cbAperture})
        c->Enabled = on;
}

void TCameraPanel::EnableControls(int group, bool on)
{
    for (PanelControl* c : Controls())
        if (group == -1 ? c->Tag != kTagUntouched : c->Tag == group)
            c->Enabled = on;
    if (group == -1)
        host_.EnableLiveImageControls(on);
    // The settings stay reachable whatever the groups did: the action and
    // its button, whose own enabling the global group switched.
    acSetup.Enabled = true;
    btnSetup.Enabled = true;
    // Automatic metering hides the shutter and aperture; manual exposure
    // has no correction.
    if (on && cbExposureMetering.ItemIndex != 2) {
        setShutterChildren(false);
        lblExposureCorrection.Enabled = true;
        cbExposureAdjustment.Enabled = true;
    } else {
        setShutterChildren(on);
        lblExposureCorrection.Enabled = false;
        cbExposureAdjustment.Enabled = false;
    }
    if (Connected) {
        tbFocus.Enabled = lblFocusMax.Enabled = on && cbCameraMode.ItemIndex == kFocusModeManual;
    } else {
        tbFocus.Enabled = lblFocusMax.Enabled = false;
        ToolBands.Enabled = true;
        CameraToolBar.Enabled = true;
    }
    // The actions carry these to every button that shows them.
    acConnect.Enabled = !Connected;
    acCapture.Enabled = on && Connected;
    acFullscreen.Enabled = on && !NoVideo;
    changed();
}

// ---------------------------------------------------------------- connection

void TCameraPanel::acConnectExecute()
{
    if (!Connected)
        Connected = ConnectCamera();
    changed();
}

bool TCameraPanel::ConnectCamera()
{
    LogLine("Connect Camera");
    if (LibraryMissing) {
        EnableControls(kTagCamera, false);
        acConnect.Enabled = false;
        changed();
        return false;
    }
    CameraCount = binding_->GetPropCameraCount();
    LogValue("CameraCount", CameraCount);
    if (CameraCount <= 0) {
        host_.ShowMessage(tr(kCameraNotFoundText).toStdString(), TCameraPanelHost::MessageKind::Warning);
        EnableControls(kTagCamera, false);
        return false;
    }
    OpenCamera();
    if (!Connected) {
        host_.ShowMessage(tr(kCameraNotFoundText).toStdString(), TCameraPanelHost::MessageKind::Warning);
        EnableControls(kTagCamera, false);
        return false;
    }
    UpdateCardCounts();
    // A camera lost while counting has been handled there: nothing of the
    // connected state may be switched on after it.
    if (!Connected)
        return false;
    EnableControls(kTagCamera, true);
    setPolling(true);
    FillApertureList();
    ApplyProfile(profileIndex());
    CheckProfileAction(profileIndex());
    acLCD.Checked = false;
    acLCDExecute();
    // A camera lost while the profile was applied leaves the panel not
    // connected; the result says so instead of claiming a connection.
    return Connected;
}

void TCameraPanel::OpenCamera()
{
    try {
        binding_->Connect();
        LogLine("Connect");
        ApplyCameraType(-1);
        InitialZoom = binding_->GetPropOpticalZoom();
        LogValue("InitialZoom", InitialZoom);
    } catch (const std::exception&) {
        Connected = false;
        return;
    }
    Connected = true;
    try {
        binding_->SetPropIsoSpeed(0);
        LogValue("isospeed", 0);
    } catch (const std::exception&) {
        // The camera takes no commands after all: undo the connection.
        Connected = false;
        try {
            binding_->SetPropOpticalZoom(InitialZoom);
        } catch (const std::exception&) {
        }
        try {
            binding_->DisConnect();
        } catch (const std::exception&) {
        }
        if (host_.ProgressWindowVisible())
            host_.CloseProgressWindow();
        EnableControls(kTagCamera, false);
        setPolling(false);
    }
}

void TCameraPanel::CloseCamera()
{
    try {
        setPolling(false);
        binding_->SetLcdMode(kLcdOff);
        LogValue("LCD", kLcdOff);
        binding_->SetPropOpticalZoom(InitialZoom);
        LogValue("Zoom", binding_->GetPropOpticalZoom());
        binding_->DisConnect();
        LogLine("Disconnect");
    } catch (const std::exception&) {
        // The orderly end ignores a camera that is already gone.
    }
    Connected = false;
    changed();
}

void TCameraPanel::FormClose()
{
    if (Connected)
        CloseCamera();
    // Shown again later, the panel offers Connect instead of camera
    // controls that would only meet a closed connection.
    EnableControls(-1, true);
    EnableControls(kTagCamera, false);
}

void TCameraPanel::SaveProfiles()
{
    for (const auto& profile : Profiles)
        if (profile)
            profile->Save();
}

void TCameraPanel::HandleCameraLost()
{
    if (Connected) {
        Connected = false;
        try {
            // A camera that let a command time out would keep the zoom
            // waiting as long again before the user learns anything.
            if (!binding_->CameraSilent())
                binding_->SetPropOpticalZoom(InitialZoom);
            binding_->DisConnect();
        } catch (const std::exception&) {
        }
        if (host_.ProgressWindowVisible())
            host_.CloseProgressWindow();
        host_.ShowMessage(tr(kCameraDisconnectedText).toStdString(), TCameraPanelHost::MessageKind::Error);
    }
    if (host_.ProgressWindowVisible())
        host_.CloseProgressWindow();
    Connected = false;
    if (host_.Fullscreen())
        host_.LeaveFullscreen();
    EnableControls(-1, true);
    EnableControls(kTagCamera, false);
    setPolling(false);
}

// ---------------------------------------------------------------- card

void TCameraPanel::UpdateCardCounts()
{
    if (!Connected || CameraCount <= 0)
        return;
    try {
        RemainCount = binding_->GetRemainCount();
        PictureCount = binding_->GetPropPicCount();
    } catch (const std::exception&) {
        HandleCameraLost();
    }
}

void TCameraPanel::PollRemainCount()
{
    if (!Connected || ApplyingProfile || Busy())
        return;
    try {
        RemainCount = binding_->GetRemainCount();
    } catch (const std::exception&) {
        setPolling(false);
        HandleCameraLost();
    }
}

void TCameraPanel::acLCDExecute()
{
    if (!Connected)
        return;
    BusyScope busy(*this);
    try {
        acLCD.Checked = !acLCD.Checked;
        binding_->SetLcdMode(acLCD.Checked ? kLcdOn : kLcdOff);
        LogLine("LCD");
        // The refresh buttons (tool bar and full-screen bar) show the action.
        acRefreshLCD.Enabled = acLCD.Checked;
    } catch (const std::exception&) {
        HandleCameraLost();
    }
    changed();
}

void TCameraPanel::acRefreshLCDExecute()
{
    // An action that is off does nothing: the live output is only refreshed
    // while it is on.
    if (!Connected || ApplyingProfile || !acRefreshLCD.Enabled)
        return;
    BusyScope busy(*this);
    try {
        binding_->SetLcdMode(kLcdOn);
    } catch (const std::exception&) {
        HandleCameraLost();
    }
}

void TCameraPanel::acDeleteCardExecute()
{
    if (!Connected)
        return;
    BusyScope busy(*this);
    try {
        if (!host_.AskQuestion(tr("Erase memory card contents?").toStdString()))
            return;
        for (int pass = 0; pass < CameraModelRulesFor(cameraType()).eraseAllPasses; ++pass)
            binding_->EraseAll();
    } catch (const std::exception&) {
        HandleCameraLost();
    }
}

} // namespace pixmira
