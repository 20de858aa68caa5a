// The main window and the camera: the capture commands, which bring up the
// camera control panel, and the picture the panel hands over.
#include "MainWindow.h"
#include "capture/ui/FocusSeriesRunner.h"
#include "capture/ui/frmVistalControl.h"
#include "capture/ui/frmZoomCalibration.h"
#include "common/ui/Icons.h"
#include "measure/ui/frmCalibration.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

namespace pixmira {

void TfrmTwain::createCaptureActions()
{
    acCapture = makeAction("acCapture", tr("Capture"), "camera", 0, &TfrmTwain::acCaptureExecute);
    acCapture->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    acScanOver = makeAction("acScanOver", tr("Capture"), "camera", 0, &TfrmTwain::acCaptureExecute);
    acScanOver->setToolTip(tr("Recapture"));
    // Shown once the program has given this window its camera panel.
    acCapture->setVisible(false);
    acScanOver->setVisible(false);
}

void TfrmTwain::SetCameraPanel(TfrmVistalControl* panel)
{
    cameraPanel_ = panel;
    acCapture->setVisible(panel != nullptr);
    acScanOver->setVisible(panel != nullptr);
    frmCalibration->btnAcquire->setVisible(panel != nullptr);
    frmCalibration->btnZoomSteps->setVisible(panel != nullptr);
    // The zoom calibration assistant runs on the panel it was made with.
    delete frmZoomCalibration;
    frmZoomCalibration = nullptr;
    if (!panel)
        return;
    frmZoomCalibration = new TfrmZoomCalibration(*panel, *calibrations_, this);
    connect(frmCalibration, &TfrmCalibration::OnZoomCalibration, frmZoomCalibration, &QWidget::show);
    connect(frmZoomCalibration, &TfrmZoomCalibration::OnStored, this, [this] {
        useNewCalibrationEntries();
        RefreshMagnifications();
    });
    // The document keeps a reference to the panel's stream of the camera's
    // bytes, to save and restore the picture as captured.
    document_.CapturedStream = panel->panel().CapturedStream;
    panel->OnHelp = [this] { acHelpContents->trigger(); };
    // A focus series is calibrated as a capture is; its height map opens here.
    panel->focusSeries()->OnOpenPicture = [this](const QString& file) { LoadPictureFile(file); };
    panel->focusSeries()->PixelSizeFor = [this](const std::string& model, int zoom, int resolution, int width) {
        const TCalibration* current = calibrations_->Current();
        const TMagnification* entry = current ? current->EntryFor({model, zoom, resolution}) : nullptr;
        return entry ? current->ScaleFor(width, entry->Magnification) : 0.0;
    };
    showLiveCalibration();
}

void TfrmTwain::acCaptureExecute()
{
    if (!cameraPanel_)
        return;
    cameraPanel_->setWindowState(cameraPanel_->acFullscreen->isChecked() ? Qt::WindowMaximized : Qt::WindowNoState);
    if (cameraPanel_->isVisible()) {
        cameraPanel_->raise();
        cameraPanel_->activateWindow();
    } else {
        cameraPanel_->show();
    }
}

void TfrmTwain::AcceptPanelPicture()
{
    if (!cameraPanel_)
        return;
    TCameraPanel& panel = cameraPanel_->panel();
    if (panel.CapturedGraphic.empty())
        return;
    // The picture moves into the document; the panel keeps nothing of it.
    Bitmap24 picture = std::move(panel.CapturedGraphic);
    panel.CapturedGraphic = Bitmap24();
    pictureCamera_ = {panel.CapturedModel, panel.CapturedZoom, panel.CapturedResolution};
    matchCameraCalibration();
    AcceptCapturedPicture(std::move(picture), QString::fromStdString(panel.CapturedFileName), panel.CapturedStream);
    cameraPanel_->showMinimized();
    // Back in front of the user, where the picture is.
    raise();
    activateWindow();
}

} // namespace pixmira
