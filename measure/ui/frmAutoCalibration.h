#pragma once
// TfrmAutoCalibration: calibrates from a stage micrometer in the picture. It
// finds the scale's divisions, asks only how far apart they are, shows the
// stretch of the scale it measured on a small copy of the picture and how
// sure it is, and hands the result to the calibration dialog. Where no scale
// is found it says why and offers the calibration by hand.

#include "imaging/core/Bitmap24.h"
#include "measure/MicrometerFinder.h"

#include <QDialog>
#include <QImage>

class QLabel;
class QLineEdit;
class QPushButton;

namespace pixmira {

class TCalibrationList;

class TfrmAutoCalibration : public QDialog {
    Q_OBJECT
public:
    // `list` keeps the division spacing between uses; not owned.
    explicit TfrmAutoCalibration(TCalibrationList& list, QWidget* parent = nullptr);

    // Looks for the scale in `picture` (a captured picture or a live frame)
    // and shows what was found. The picture is not kept.
    void SetPicture(ConstPixelView picture);

    const MicrometerScale& Scale() const { return scale_; }
    int PictureWidth() const { return pictureWidth_; }
    // The division spacing as typed, µm; 0 while it is no positive number.
    double DivisionUm() const;

    QLabel* lblPreview = nullptr;
    QLabel* lblDivision = nullptr;
    QLineEdit* eDivision = nullptr;
    QLabel* lblResult = nullptr;
    QPushButton* btnUse = nullptr;
    QPushButton* btnManual = nullptr;
    QPushButton* btnCancel = nullptr;

signals:
    // The user took the result: the scale and the division spacing.
    void OnUse(QObject* sender);
    // No scale, or the user prefers to draw the calibration line by hand.
    void OnManual(QObject* sender);

protected:
    void changeEvent(QEvent* event) override;

private:
    void RetranslateUi();
    void ShowResult();
    void Use();

    TCalibrationList& list_;
    MicrometerScale scale_;
    int pictureWidth_ = 0;
    QImage preview_;
    double previewScale_ = 1;
};

} // namespace pixmira
