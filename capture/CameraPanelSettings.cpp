// The camera panel's settings: the model's tables, the setting handlers,
// the profile marks and the application of a profile.
#include "capture/CameraModels.h"
#include "capture/CameraPanel.h"
#include "config/Options.h"

namespace pixmira {

// Common frame of the change handlers: nothing is sent without a camera, and an exception from the
// steps is treated as a lost camera instead of reaching the caller. Callers therefore have to look
// at Connected to learn that a handler failed. A return inside the steps leaves only the lambda,
// so changed() still runs.
template <class F> void TCameraPanel::settingHandler(F&& steps)
{
    if (!Connected)
        return;
    {
        // The inner block ends the busy scope before changed() is called.
        BusyScope busy(*this);
        try {
            steps();
        } catch (const std::exception&) {
            HandleCameraLost();
        }
    }
    changed();
}

// ---------------------------------------------------------------- model

void TCameraPanel::ApplyCameraType(int m)
{
    // With -1 the stored model stays and the panel is just filled again from its tables.
    if (m != -1)
        options_.CameraType = m;
    const int model = cameraType();
    const ZoomRange zoom = ZoomRangeFor(model);
    tbZoom.SetRange(zoom.minimum, zoom.maximum);
    ZoomMarker.Visible = zoom.markerVisible;
    // The marker stands where digital zoom begins, or at the maximum for a model without it.
    ZoomMarkerAt = CameraModelRulesFor(model).digitalZoomFrom.value_or(zoom.maximum);
    FillWhiteBalanceList(WhiteBalanceListFor(model));
    // FillApertureList reads this table, so it must be replaced first.
    Apertures = ApertureTableFor(model);
    tbShutter.SetRange(0, ShutterMaximumFor(model));
    FillApertureList();
    // The qualified name is needed because the member of the same name hides the free function.
    ResolutionCodes = pixmira::ResolutionCodes(model);
    Caption = tr("Digital camera control panel - VISTAL ").toStdString() + std::string(options_.ModelName());
    changed();
}

void TCameraPanel::FillApertureList()
{
    cbAperture.Clear();
    // Rows with code -1 are not offered. Items and Codes grow together, so a list index fits both,
    // though it need not equal the row in Apertures.
    for (const Aperture& row : Apertures)
        if (row.code != -1) {
            cbAperture.Items.emplace_back(row.text);
            cbAperture.Codes.push_back(row.code);
        }
    cbAperture.Select(0);
}

void TCameraPanel::FillWhiteBalanceList(WhiteBalanceList kind)
{
    // When the new model uses the same list, the user's selection survives.
    if (kind == WhiteBalanceListKind)
        return;
    cbWB.Clear();
    for (const WhiteBalance& item : WhiteBalanceItems(kind)) {
        cbWB.Items.emplace_back(item.text);
        cbWB.Codes.push_back(item.code);
    }
    WhiteBalanceListKind = kind;
    // An old index means nothing in a new list, so the current profile's row is selected.
    cbWB.Select(currentProfile().WB);
}

// ---------------------------------------------------------------- marks

void TCameraPanel::MarkProfileModified(int action)
{
    // A negative action matches no index in the loop below, so it clears every mark as well as
    // setting the flag. An action of 0 or more checks that one profile and leaves ProfileModified
    // as it was.
    if (action < 0)
        ProfileModified = true;
    for (std::size_t i = 0; i < ProfileActions.size(); ++i)
        ProfileActions[i].Checked = static_cast<int>(i) == action;
    changed();
}

void TCameraPanel::CheckProfileAction(int tag)
{
    // Compares the Tag, not the place in the list, and doesn't touch ProfileModified.
    // CapturePicture relies on this to put a mark back.
    for (ButtonControl& action : ProfileActions)
        action.Checked = action.Tag == tag;
    changed();
}

// ---------------------------------------------------------------- handlers

void TCameraPanel::cbResolutionChange()
{
    settingHandler([this] {
        // Without a selection the profile isn't marked here, while the other list handlers mark it
        // before they check.
        if (!cbResolution.HasSelection())
            return;
        const int32_t code = ResolutionCodes[static_cast<std::size_t>(cbResolution.ItemIndex)];
        binding_->SetPropResolution(code);
        LogValue("Resolution", code);
        MarkProfileModified(-1);
    });
}

void TCameraPanel::cbSensitivityChange()
{
    settingHandler([this] {
        MarkProfileModified(-1);
        if (!cbSensitivity.HasSelection())
            return;
        // The list index itself is the value the camera takes; exposure correction and white
        // balance go through a code table instead.
        binding_->SetPropIsoSpeed(cbSensitivity.ItemIndex);
        LogValue("IsoSpeed", cbSensitivity.ItemIndex);
        acRefreshLCDExecute();
    });
}

// The focus mode goes as index + 1; the camera takes auto only after manual.
void TCameraPanel::sendFocusMode()
{
    if (!cbCameraMode.HasSelection())
        return;
    // Index 1 therefore sends 3 and then 2, while index 0 sends just 1.
    if (cbCameraMode.ItemIndex == 1)
        binding_->SetPropFocusMode(3);
    binding_->SetPropFocusMode(cbCameraMode.ItemIndex + 1);
    LogValue("Focusmode", cbCameraMode.ItemIndex + 1);
}

void TCameraPanel::cbCameraModeChange()
{
    settingHandler([this] {
        MarkProfileModified(-1);
        // The position slider is usable in manual focus alone, the one mode in which
        // CapturePicture and ApplyProfile send its position.
        tbFocus.Enabled = lblFocusMax.Enabled = cbCameraMode.ItemIndex == kFocusModeManual;
        sendFocusMode();
    });
}

void TCameraPanel::cbExposureAdjustmentChange()
{
    settingHandler([this] {
        MarkProfileModified(-1);
        if (!cbExposureAdjustment.HasSelection())
            return;
        const int32_t code = cbExposureAdjustment.SelectedCode();
        binding_->SetPropExpoBias(code);
        LogValue("ExpoBias", code);
        acRefreshLCDExecute();
    });
}

void TCameraPanel::cbWBChange()
{
    settingHandler([this] {
        MarkProfileModified(-1);
        if (!cbWB.HasSelection())
            return;
        const int32_t code = cbWB.SelectedCode();
        binding_->SetPropWhiteBalance(code);
        LogValue("WB", code);
        acRefreshLCDExecute();
    });
}

void TCameraPanel::cbFlashChange()
{
    settingHandler([this] {
        MarkProfileModified(-1);
        if (!cbFlash.HasSelection())
            return;
        binding_->SetPropFlash(cbFlash.ItemIndex);
        // The value is read back from the camera, so the log shows what it reports and not the
        // index that was sent.
        LogValue("Flash", binding_->GetPropFlash());
    });
}

void TCameraPanel::tbZoomChange()
{
    settingHandler([this] {
        MarkProfileModified(-1);
        binding_->SetPropOpticalZoom(tbZoom.Position);
        LogValue("Zoom", tbZoom.Position);
    });
}

// Doesn't mark the profile as modified, so CapturePicture can resend the position without changing
// the profile's state.
void TCameraPanel::tbFocusChange()
{
    settingHandler([this] {
        binding_->SetPropFocusPosition(tbFocus.Position);
        LogValue("Focus", tbFocus.Position);
        tbFocus.Hint = std::to_string(tbFocus.Position);
    });
}

void TCameraPanel::cbApertureChange()
{
    const std::size_t row = static_cast<std::size_t>(tbShutter.Position);
    // The label is updated outside settingHandler, so it follows the slider even without a camera.
    if (row < kShutterSpeeds.size())
        lblShutterText.Text = std::string(kShutterSpeeds[row].text);
    changed();
    settingHandler([this, row] {
        if (!cbAperture.HasSelection() || row >= kShutterSpeeds.size())
            return;
        // Aperture and shutter share one record, so both go together, in manual mode.
        binding_->SetExposureProp(
            {kExposureManual, cbAperture.SelectedCode(), kExposureConstant, kShutterSpeeds[row].microseconds, 0});
    });
}

// Metering by list index: 0 and 1 are automatic exposure with multi-zone or
// spot metering; 2 to 4 (not offered at run time) manual, shutter priority
// and aperture priority.
void TCameraPanel::sendMetering(int index, bool fromHandler)
{
    if (index == 0 || index == 1) {
        // The record is read, given a new mode and written back, which keeps its other fields. A
        // change by the user skips the write when program mode is already set; PushAllSettings
        // asks for it regardless.
        ExposureRecord record = binding_->GetExposureProp();
        if (!fromHandler || record.Mode != kExposureProgram) {
            record.Mode = kExposureProgram;
            binding_->SetExposureProp(record);
        }
        binding_->SetPropMetering(index == 0 ? kMeteringMultiZone : kMeteringSpot);
    }
}

// Matches both the camera's exposure mode and the enabled controls to the selected row. It marks
// the profile as modified on each run, so callers that merely want the controls refreshed reset
// ProfileModified afterwards.
void TCameraPanel::cbExposureMeteringChange()
{
    settingHandler([this] {
        MarkProfileModified(-1);
        const int index = cbExposureMetering.ItemIndex;
        if (index == 0 || index == 1) {
            setShutterChildren(false);
            // While a profile is applied its controls stay disabled. ApplyProfile calls this
            // handler again at the end, with the flag cleared, to enable the right ones.
            if (!ApplyingProfile) {
                lblExposureCorrection.Enabled = true;
                cbExposureAdjustment.Enabled = true;
            }
            sendMetering(index, true);
        } else if (index >= 2 && index <= 4) {
            if (!ApplyingProfile) {
                setShutterChildren(true);
                lblExposureCorrection.Enabled = false;
                cbExposureAdjustment.Enabled = false;
            }
            // Only the mode changes here; the aperture and shutter values go back as the camera
            // reported them.
            ExposureRecord record = binding_->GetExposureProp();
            if (index == 2) {
                record.Mode = kExposureManual;
            } else if (index == 3) {
                record.Mode = kExposureShutterPriority;
                // In shutter priority the camera picks the aperture, so that list is off. Aperture
                // priority turns off the shutter controls below in the same way.
                lblAperture.Enabled = false;
                cbAperture.Enabled = false;
            } else {
                record.Mode = kExposureAperturePriority;
                lblShutterSpeed.Enabled = false;
                lblShutterText.Enabled = false;
                tbShutter.Enabled = false;
            }
            binding_->SetExposureProp(record);
        }
    });
}

// ---------------------------------------------------------------- profiles

void TCameraPanel::acStandardExecute(int tag)
{
    if (tag < 0 || tag >= kProfileCount)
        return;
    // The handlers run by ApplyProfile clear the profile marks, so the new mark has to be set
    // after it.
    ApplyProfile(tag);
    MarkProfileModified(tag);
}

// Selects each stored value and runs its handler, takes a test shot, and then sets flash and
// resolution. The handlers swallow camera errors, so Connected is checked between the stages.
void TCameraPanel::ApplyProfile(int index)
{
    if (!Connected || index < 0 || index >= kProfileCount)
        return;
    const TProfile& p = *Profiles[static_cast<std::size_t>(index)];
    try {
        LogValue("Profile", index);
        ApplyingProfile = true;
        options_.Profile = index;
        EnableControls(-1, false);
        host_.ShowProgressWindow(tr("Setting up profile").toStdString(), 8);

        // The order must match values[] below. The profile's Mode is the metering row and its
        // Exposure the focus mode row, the same pairing SaveSettingsToProfile writes.
        const std::pair<ListControl*, void (TCameraPanel::*)()> steps[] = {
            {&cbExposureMetering, &TCameraPanel::cbExposureMeteringChange},
            {&cbSensitivity, &TCameraPanel::cbSensitivityChange},
            {&cbCameraMode, &TCameraPanel::cbCameraModeChange},
            {&cbWB, &TCameraPanel::cbWBChange},
            {&cbExposureAdjustment, &TCameraPanel::cbExposureAdjustmentChange},
        };
        const int values[] = {p.Mode, p.Sensitivity, p.Exposure, p.WB, p.Correction};
        for (std::size_t i = 0; i < std::size(steps) && Connected; ++i) {
            StepProgress();
            steps[i].first->Select(values[i]);
            (this->*steps[i].second)();
        }

        tbZoom.SetPosition(p.ZoomFor(cameraType()));
        tbZoomChange();
        // The slider takes the stored focus in any mode, but the camera receives it only in
        // manual.
        tbFocus.SetPosition(p.Focus);
        if (cbCameraMode.ItemIndex == kFocusModeManual)
            tbFocusChange();
        StepProgress();

        // The profile stores the aperture's code, not its row, because the rows differ between
        // models. Without a match the selection stays. Aperture and shutter are only shown here;
        // PushAllSettings sends them at the next capture if the mode uses them.
        for (std::size_t i = 0; i < cbAperture.Codes.size(); ++i)
            if (cbAperture.Codes[i] == p.ApertureSize) {
                cbAperture.Select(static_cast<int>(i));
                break;
            }
        if (const int row = ShutterRowOf(p.ShutterSpeed); row >= 0) {
            tbShutter.SetPosition(row); // a row beyond the model's maximum stops at it
            lblShutterText.Text = std::string(kShutterSpeeds[static_cast<std::size_t>(row)].text);
        }
        changed();

        // Both tests below need current counts: RemainCount for a full card, PictureCount for
        // whether the shot is kept.
        UpdateCardCounts();
        if (!Connected) {
            // Lost at an earlier step: the library would refuse the test
            // shot, and a silent camera would keep it waiting first.
        } else if (RemainCount == 0) {
            host_.ShowMessage(tr(kCardFullText).toStdString(), TCameraPanelHost::MessageKind::Warning);
        } else {
            // A test shot settles the camera's exposure for the new settings;
            // it is erased again unless it is the first picture of a VX-G.
            const bool keepShot = CameraModelRulesFor(cameraType()).keepsFirstShot && PictureCount == 0;
            binding_->SetPropResolution(kTestShotResolution);
            binding_->SetPropFlash(kTestShotFlash);
            binding_->Capture(0);
            if (!keepShot)
                binding_->EraseLast();
        }

        // Flash and resolution come last because the test shot used its own values for both.
        cbFlash.Select(p.Flash);
        cbFlashChange();
        cbResolution.Select(p.Resolution);
        cbResolutionChange();

        if (Connected) {
            StepProgress();
            host_.CloseProgressWindow();
            EnableControls(-1, true);
            // Cleared before the metering handler runs, since that handler leaves the controls
            // alone while the flag is set.
            ApplyingProfile = false;
            cbExposureMeteringChange();
            // Every handler above marked the profile as modified, so the flag is reset after the
            // last of them.
            ProfileModified = false;
            acRefreshLCD.Enabled = acLCD.Checked;
        } else {
            ApplyingProfile = false;
        }
    } catch (const std::exception&) {
        // Reached by direct calls such as the test shot, since the handlers catch their own camera
        // errors.
        ApplyingProfile = false;
        EnableControls(-1, true);
        HandleCameraLost();
    }
    // A camera lost inside a handler ends the profile too.
    ApplyingProfile = false;
    changed();
}

void TCameraPanel::SaveSettingsToProfile(int tag)
{
    if (!Connected || tag < 0 || tag >= kProfileCount)
        return;
    TProfile& p = *Profiles[static_cast<std::size_t>(tag)];
    // The one slider position replaces all three zoom values, even if they differed before.
    p.Zoom = p.ZoomVXG = p.ZoomVXH = tbZoom.Position;
    p.Flash = cbFlash.ItemIndex;
    p.Exposure = cbCameraMode.ItemIndex;
    p.Mode = cbExposureMetering.ItemIndex;
    p.Resolution = cbResolution.ItemIndex;
    p.Correction = cbExposureAdjustment.ItemIndex;
    p.Sensitivity = cbSensitivity.ItemIndex;
    p.WB = cbWB.ItemIndex;
    p.Focus = tbFocus.Position;
    // Without a selected aperture the profile keeps its old one.
    if (cbAperture.HasSelection())
        p.ApertureSize = cbAperture.SelectedCode();
    // The exposure time is stored, not the row; ApplyProfile finds the row again with
    // ShutterRowOf.
    p.ShutterSpeed = kShutterSpeeds[static_cast<std::size_t>(tbShutter.Position)].microseconds;
    CheckProfileAction(tag);
}

} // namespace pixmira
