#pragma once
// TfrmFocusSeries: the focus series dialog. It shows and edits a
// FocusSeriesSettings (the range, the number of pictures, how and where
// they are kept) and the positions those choices plan; the planning itself
// is FocusSeriesSettings' own.

#include "capture/FocusSeriesSettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace pixmira {

class TfrmFocusSeries : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFocusSeries(QWidget* parent = nullptr);
    ~TfrmFocusSeries() override;

    // The choices shown, with the focus the around-focus range centres on.
    void SetSettings(const FocusSeriesSettings& settings, int currentFocus);
    FocusSeriesSettings Settings() const;

    QRadioButton* rbNearFar = nullptr;
    QRadioButton* rbAround = nullptr;
    QSpinBox* seNear = nullptr;
    QSpinBox* seFar = nullptr;
    QSpinBox* seCount = nullptr;
    QSpinBox* seSteps = nullptr;
    QSpinBox* seStep = nullptr;
    QCheckBox* cbAutomatic = nullptr;
    QComboBox* cbKeep = nullptr;
    QLineEdit* edTarget = nullptr;
    QPushButton* btnBrowse = nullptr;
    QLabel* lblPositions = nullptr;
    QDialogButtonBox* buttons = nullptr;

private:
    void showPlan();
    void browse();
    int currentFocus_ = 121;
};

} // namespace pixmira
