// Taking a picture: the settings pushed before it, the capture itself for
// every model, the download with its progress, and the hand-over.
#include "capture/CameraModels.h"
#include "capture/CameraPanel.h"
#include "config/Options.h"
#include "imaging/codec/PictureFile.h"

#include <cmath>
#include <cstdio>

namespace pixmira {

namespace {

// The format is read from the downloaded bytes, so the camera's own file extension has no say in
// it.
bool isTiff(const PictureBytes& bytes)
{
    return formatOfBytes(bytes) == PictureFormat::Tiff;
}

} // namespace

// Swaps the extension for one that matches the picture's real format: "DCIM/P1.JPG" with tiff set
// gives "DCIM/P1.tif".
std::string CapturedFileNameFor(const std::string& cameraFileName, bool tiff)
{
    const std::string extension = tiff ? ".tif" : ".jpg";
    const std::size_t dot = cameraFileName.find_last_of('.');
    const std::size_t slash = cameraFileName.find_last_of("/\\");
    // A dot in front of the last slash belongs to a folder, so "a.b/c" must become "a.b/c.jpg" and
    // not "a.jpg".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return cameraFileName + extension;
    return cameraFileName.substr(0, dot) + extension;
}

void TCameraPanel::StepProgress()
{
    host_.StepProgress();
}

void TCameraPanel::DownloadProgress(int received)
{
    // The percentage of the picture being downloaded: on the newer models
    // LastPictureSize is that of picture 1, which need not be the newest.
    const int size = binding_->DownloadSize > 0 ? binding_->DownloadSize : LastPictureSize;
    // Without a known size there is no percentage, and zero would be a divisor below. With 1000000
    // as size, 250000 received shows 25%.
    if (size <= 0)
        return;
    const long percent = std::lround(static_cast<double>(received) / size * 100.0);
    host_.SetProgressText(tr("Downloading image %1%").arg(percent).toStdString());
}

// Writes the panel's settings straight to the camera without going through the change handlers.
// The profile therefore isn't marked as modified, and a camera error reaches the caller's catch. A
// list without a selection leaves that setting alone.
void TCameraPanel::PushAllSettings()
{
    if (cbResolution.HasSelection())
        binding_->SetPropResolution(ResolutionCodes[static_cast<std::size_t>(cbResolution.ItemIndex)]);
    if (cbSensitivity.HasSelection())
        binding_->SetPropIsoSpeed(cbSensitivity.ItemIndex);
    if (cbWB.HasSelection())
        binding_->SetPropWhiteBalance(cbWB.SelectedCode());
    if (cbFlash.HasSelection())
        binding_->SetPropFlash(cbFlash.ItemIndex);
    sendFocusMode();
    if (cbExposureAdjustment.HasSelection())
        binding_->SetPropExpoBias(cbExposureAdjustment.SelectedCode());

    const int32_t aperture = cbAperture.HasSelection() ? cbAperture.SelectedCode() : 0;
    // A negative position would turn into a huge row here and fail the size check, leaving the
    // shutter at 0.
    const std::size_t row = static_cast<std::size_t>(tbShutter.Position);
    const int32_t shutter = row < kShutterSpeeds.size() ? kShutterSpeeds[row].microseconds : 0;
    switch (cbExposureMetering.ItemIndex) {
    case 0:
    case 1:
        // Passing false makes sendMetering write program mode even when the camera already reports
        // it.
        sendMetering(cbExposureMetering.ItemIndex, false);
        break;
    case 2:
        binding_->SetExposureProp({kExposureManual, aperture, kExposureConstant, shutter, 0});
        break;
    case 3:
        // In the two priority modes the value the camera chooses for itself goes as 0: the
        // aperture here, the shutter in the next case.
        binding_->SetExposureProp({kExposureShutterPriority, 0, 0, shutter, 0});
        break;
    case 4:
        binding_->SetExposureProp({kExposureAperturePriority, aperture, kExposureConstant, 0, 0});
        break;
    default:
        break;
    }
}

void TCameraPanel::acCaptureExecute()
{
    CapturePicture(true);
}

// Returns nothing when the camera is absent or lost, the card is full, the picture has no size or
// it can't be decoded. The result points at the buffer in CapturedStream, which a later capture
// writes into again, so use the bytes before taking another picture.
std::optional<TCameraPanel::CaptureResult> TCameraPanel::CapturePicture(bool handOver)
{
    BusyScope busy(*this);
    if (!Connected)
        return std::nullopt;
    const bool liveImageWasOn = acLCD.Checked;
    const bool profileWasModified = ProfileModified;
    const CameraModelRules& model = CameraModelRulesFor(cameraType());
    // Read once, so that the capture mode and the later erasing follow the same choice.
    const bool keepOnCard = options_.PicOnCard;
    std::optional<CaptureResult> result;
    bool progressShown = false;

    try {
        UpdateCardCounts(); // a lost camera is handled there
        // The update can end the connection without throwing, so Connected is tested again before
        // the counts are used.
        if (!Connected) {
        } else if (RemainCount == 0) {
            host_.ShowMessage(tr(kCardFullText).toStdString(), TCameraPanelHost::MessageKind::Warning);
        } else {
            if (host_.Fullscreen())
                host_.ShowFullscreenProgress(6);
            else
                host_.ShowProgressWindow(tr("Capturing image").toStdString(), 6);
            progressShown = true;
            EnableControls(-1, false);
            host_.SetLiveVideoVisible(false);
            // acLCD.Checked is set to the opposite of the wanted state before acLCDExecute runs.
            // The restore at the end uses !liveImageWasOn for the same reason.
            acLCD.Checked = true;
            acLCDExecute(); // the camera's live output off

            // A model that keeps its first shot takes one before the real
            // one on an empty card.
            if (model.keepsFirstShot && PictureCount == 0) {
                // The extra shot changes resolution and flash, so it has to come before
                // PushAllSettings, which puts the user's selections back.
                binding_->SetPropResolution(kTestShotResolution);
                binding_->SetPropFlash(kTestShotFlash);
                binding_->Capture(0);
                ++PictureCount;
            }

            PushAllSettings();
            // PushAllSettings sends the focus mode but not the position, so the slider's position
            // follows here, once manual mode is set.
            if (cbCameraMode.ItemIndex == kFocusModeManual)
                tbFocusChange();
            if (cbExposureMetering.ItemIndex == 2)
                cbApertureChange();
            StepProgress();

            if (!model.capturesInModeTwo || keepOnCard) {
                binding_->Capture(0);
                StepProgress();
                // With the picture kept on the card, the newest one has the highest number: with
                // 12 pictures, number 12 is selected for download.
                binding_->SetPropCurrentPicture(binding_->GetPropPicCount());
            } else {
                // The record is read first so that its other fields go back unchanged.
                CaptureRecord record = binding_->GetCaptureProp();
                record.SetFirstField(2);
                binding_->SetCaptureProp(record);
                binding_->Capture(0);
                StepProgress();
                binding_->SetPropCurrentPicture(1);
            }

            // DownloadProgress falls back on this size when the binding has none of its own, so it
            // must be set before the download.
            LastPictureSize = binding_->GetPropPicSize();
            StepProgress();
            if (LastPictureSize > 0) {
                binding_->DownloadPicture(-1);
                host_.SetProgressText(tr("Opening").toStdString());
                StepProgress();

                const PictureBytes& bytes = binding_->PictureStream;
                const bool tiff = isTiff(bytes);
                bool decoded = false;
                try {
                    // Whatever isn't TIFF is decoded as JPEG. The inner try keeps a bad picture
                    // from being treated as a lost camera by the outer one.
                    CapturedGraphic = DecodePicture(bytes, tiff ? PictureFormat::Tiff : PictureFormat::Jpeg);
                    decoded = true;
                } catch (const std::exception& error) {
                    // The camera is fine; its file is not. The picture stays
                    // on the card, and the user learns why nothing opened.
                    host_.ShowMessage(tr("The picture from the camera could not be read: %1")
                                          .arg(QString::fromLocal8Bit(error.what()))
                                          .toStdString(),
                                      TCameraPanelHost::MessageKind::Error);
                }
                if (decoded) {
                    // These fields change only after a successful decode, so they keep describing
                    // the picture in CapturedGraphic.
                    CapturedFileName = CapturedFileNameFor(binding_->PictureFileName, tiff);
                    CapturedModel = std::string(options_.ModelName());
                    CapturedZoom = tbZoom.Position;
                    const auto resolution = static_cast<std::size_t>(cbResolution.ItemIndex);
                    CapturedResolution = cbResolution.HasSelection() && resolution < ResolutionCodes.size()
                                             ? ResolutionCodes[resolution]
                                             : 0;
                    StepProgress();
                    *CapturedStream = bytes;
                    StepProgress();
                    // The stream and the Captured fields are complete before the window is told.
                    // The focus series passes false and uses the returned result instead.
                    if (handOver && OnPictureCaptured)
                        host_.RunOnWindowThread(OnPictureCaptured);
                    if (model.erasesDownloadedPicture && !keepOnCard)
                        binding_->ErasePicture();
                    result = CaptureResult{CapturedStream, tiff ? 1 : 0};
                }
            }
        }
    } catch (const std::exception&) {
        HandleCameraLost();
        result.reset();
    }

    // Restore what the capture changed, whichever way it ended.
    // The live video comes back whichever way the capture ended: hidden
    // after a lost camera, it would stay black past the next connect.
    if (progressShown)
        host_.SetLiveVideoVisible(true);
    if (Connected) {
        acLCD.Checked = !liveImageWasOn;
        acLCDExecute();
        EnableControls(-1, true);
        // EnableControls has just switched everything on, so the metering handler runs again to
        // disable what the current mode doesn't use. It also marks the profile as modified, which
        // is why the saved flag is restored after it.
        cbExposureMeteringChange();
        ProfileModified = profileWasModified;
        // The metering handler cleared the profile marks too, so an unmodified profile gets its
        // mark back.
        if (!ProfileModified)
            CheckProfileAction(profileIndex());
    }
    if (progressShown) {
        if (host_.Fullscreen())
            host_.HideFullscreenProgress();
        else
            host_.CloseProgressWindow();
    }
    changed();
    return result;
}

} // namespace pixmira
