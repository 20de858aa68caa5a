#pragma once
// TfrmZoomCalibration: the zoom calibration assistant's window. With the
// stage micrometer in view it runs the assistant's camera sequence
// (ZoomCalibrationSequence.h) through the camera panel, lists each step as
// it is measured (its pixel size and how regular the divisions were, or why
// it was skipped) and stores the steps found in the current calibration on
// OK. Cancel during a run stops it after the step under way; nothing is
// stored and the zoom returns to where it was.

#include "capture/ZoomCalibrationSequence.h"

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace pixmira {

class TCalibrationList;
class TfrmVistalControl;

class TfrmZoomCalibration : public QDialog {
    Q_OBJECT
public:
    // Neither the panel nor the list is owned; both outlive this window.
    TfrmZoomCalibration(TfrmVistalControl& panel, TCalibrationList& list, QWidget* parent = nullptr);
    ~TfrmZoomCalibration() override;

    // A run is under way (started and not yet ended).
    bool Running() const { return static_cast<bool>(run_); }
    // What the last run measured, step by step.
    const std::vector<ZoomCalibrationStep>& Steps() const { return steps_; }
    // The entries OK stores (empty until a run has ended with a step found).
    const std::vector<TMagnification>& Entries() const { return entries_; }

    QLabel* lblCalibration = nullptr;
    QLabel* lblMagnification = nullptr;
    QLineEdit* eMagnification = nullptr;
    QLabel* lblDivision = nullptr;
    QLineEdit* eDivision = nullptr;
    QLabel* lblSteps = nullptr;
    QSpinBox* seSteps = nullptr;
    QTableWidget* lvSteps = nullptr;
    QProgressBar* pbSteps = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

signals:
    // OK stored entries in the current calibration.
    void OnStored(QObject* sender);

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void RetranslateUi();
    void Start();
    void Store();
    void StepStarted(int step, int zoom, int steps);
    void StepDone(int step, const ZoomCalibrationStep& result);
    void Finished(ZoomCalibrationRun::End end, int restoredZoom);
    void ShowStep(int row);
    void ShowState();
    double MagnificationValue() const;
    double DivisionValue() const;

    TfrmVistalControl& panel_;
    TCalibrationList& list_;
    std::shared_ptr<ZoomCalibrationRun> run_;
    std::vector<ZoomCalibrationStep> steps_;
    std::vector<TMagnification> entries_;
    double runDivision_ = 0;
    QString status_;
};

} // namespace pixmira
