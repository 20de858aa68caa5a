#pragma once
// TfrmSetCalibration: the calibration manager. Lists the calibrations, creates
// one for a camera and microscope pair, makes one current, removes one, or
// opens one in the calibration dialog and afterwards returns to the
// calibration that was current before.

#include "measure/CalibrationList.h"

#include <QDialog>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace pixmira {

class TfrmCalibration;

class TfrmSetCalibration : public QDialog {
    Q_OBJECT
public:
    // `list` is the program's CalibrationList and `calibration` the
    // calibration dialog that Add and Edit open; neither is owned.
    TfrmSetCalibration(TCalibrationList& list, TfrmCalibration* calibration, QWidget* parent = nullptr);
    ~TfrmSetCalibration() override;

    // Removes a camera model from the list of cameras and selects the first
    // remaining one (the main window removes "VX-H" when it is first shown).
    void RemoveCamera(const QString& model);

    // Refills the list of calibrations, selecting the current one.
    void RefreshList();

    // The name of the calibration that was current before an edit started.
    const std::string& EditedReturnName() const { return editedReturnName_; }

    QLabel* Label1 = nullptr;
    QLabel* Label4 = nullptr;
    QComboBox* cbCalibrations = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* eMicroscope = nullptr;
    QPushButton* btnAdd = nullptr;
    QLabel* Label2 = nullptr;
    QListWidget* lbCalibrations = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnSetActive = nullptr;
    QPushButton* btnRemove = nullptr;
    QPushButton* btnClose = nullptr;

signals:
    // The calibrations may have changed (the close button); the main window
    // refreshes its magnification list and measuring commands.
    void OnCalibrationsChanged(QObject* sender);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void RetranslateUi();
    void Add();
    void Edit();
    void SetActive();
    void Remove();
    void CloseManager();
    void ReturnFromEdit();
    int SelectedRow() const; // -1 without a selected row

    TCalibrationList& list_;
    TfrmCalibration* calibration_;
    std::string editedReturnName_;
};

} // namespace pixmira
