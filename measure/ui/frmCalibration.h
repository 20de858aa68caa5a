#pragma once
// TfrmCalibration: computes the pixel size of one magnification from a line
// the user drew over a specimen of known length and stores it in the current
// calibration through the magnification table. The line itself is drawn in
// the main window's calibration mode, which hands it over with
// SetMeasuredLine().

#include "imaging/core/PixelView.h"
#include "measure/CalibrationCalculator.h"
#include "measure/CalibrationList.h"

#include <QDialog>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace pixmira {

class TfrmAutoCalibration;
class TfrmMagnification;

class TfrmCalibration : public QDialog {
    Q_OBJECT
public:
    // `list` is the program's CalibrationList and `magnifications` the
    // magnification table the save button opens; neither is owned.
    TfrmCalibration(TCalibrationList& list, TfrmMagnification* magnifications, QWidget* parent = nullptr);
    ~TfrmCalibration() override;

    // The line drawn in the main window: length in picture pixels is the
    // drawn length divided by the zoom; the picture's width is kept. Recomputes.
    void SetMeasuredLine(const TCalibrationInfo& info);
    // A picture arrived while calibrating: starts drawing the calibration line
    // on it (OnStartCalibration).
    void PictureReady();
    // Calibrates from a stage micrometer in `picture` (the main window's
    // answer to OnAutoCalibrate): shows the automatic calibration, whose
    // result becomes this dialog's line and length, or whose "by hand" starts
    // drawing the line.
    void CalibrateAutomatically(ConstPixelView picture);
    TfrmAutoCalibration* AutoCalibration() const { return autoCalibration_; }

    // The arithmetic behind the dialog (PixelCalibration, SpecimenLength,
    // LineLength, PictureWidth, MagnificationValue).
    const TCalibrationCalculator& Calculator() const { return calculator_; }
    // The camera setting of the picture being calibrated on (unknown for a
    // picture that did not come from the camera); a stored result records it.
    void SetPictureCamera(const TCameraSetting& camera) { calculator_.Camera = camera; }

    // The magnification table's add event: stores the computed pixel size in
    // the current calibration, asking before it overwrites an existing
    // magnification.
    void Store();

    // Runs once, before OnClose, when the dialog closes next; the calibration
    // manager uses it to return to the calibration that was current before an
    // edit. Replaces a hook that was set before.
    void SetReturnHook(std::function<void()> hook) { returnHook_ = std::move(hook); }
    bool HasReturnHook() const { return static_cast<bool>(returnHook_); }

    // Controls, named as in the dialog's design.
    QLabel* Label1 = nullptr;
    QLineEdit* eMagnificationName = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* ePixelCalibration = nullptr;
    QLabel* Label5 = nullptr;
    QGroupBox* rgUnits = nullptr;
    QRadioButton* rbMicrometres = nullptr;
    QRadioButton* rbMillimetres = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* eCalibrationLength = nullptr;
    QLabel* Label6 = nullptr;
    QPushButton* btnCalibrate = nullptr;
    QPushButton* btnAutomatic = nullptr;
    QPushButton* btnAcquire = nullptr;
    QPushButton* btnZoomSteps = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

signals:
    // Switch the main window to drawing the calibration line.
    void OnStartCalibration(QObject* sender);
    // Capture a new picture from the camera for calibrating.
    void OnCaptureForCalibration(QObject* sender);
    // Calibrate from a stage micrometer in the current picture: the main
    // window answers with CalibrateAutomatically.
    void OnAutoCalibrate(QObject* sender);
    // Calibrate every zoom of the camera with the stage micrometer in view
    // (shown only where a camera panel can run the assistant).
    void OnZoomCalibration(QObject* sender);
    // The dialog closed (finish, cancel, close box or Escape).
    void OnClose(QObject* sender);

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void RetranslateUi();
    void Recompute();
    void UnitsChanged();
    void MagnificationEdited();
    void LengthEdited(const QString& text);
    void Calibrate();
    void Save();
    void Finish();

    TCalibrationList& list_;
    TfrmMagnification* magnifications_;
    TfrmAutoCalibration* autoCalibration_ = nullptr;
    TCalibrationCalculator calculator_;
    std::function<void()> returnHook_;
    bool checkingMagnification_ = false;
};

} // namespace pixmira
