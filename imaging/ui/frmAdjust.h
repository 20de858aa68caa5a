#pragma once
// TfrmAdjust: the modeless "Adjust" dialog for brightness, contrast and a
// shift of the red, green and blue channels, each -255 to 255. A preview
// shows the sample from the middle of the picture unaltered (imOrig) and
// adjusted (imDest) while the sliders move. Every show starts from all zeros.
//
// The main window cuts the sample (CutAdjustSample), calls setSample() and
// selectPage(), then show(). On OK, OnApply is emitted before the dialog
// hides; the main window reads values() and applies them to the picture with
// ApplyAdjustment (imaging/ops/AdjustColours.h).

#include "imaging/core/Bitmap24.h"
#include "imaging/ops/AdjustColours.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QSlider;
class QTabWidget;
class QWidget;

namespace pixmira {

class SampleView;
class UpDown;

class TfrmAdjust : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAdjust(QWidget* parent = nullptr);
    ~TfrmAdjust() override;

    // The unaltered sample shown in both previews (copied). Normally 180 x
    // 140 pixels; a smaller sample is centred, a larger one shows its middle.
    void setSample(const Bitmap24& sample);
    // 0: brightness and contrast, 1: red, green and blue.
    void selectPage(int page);
    int currentPage() const;

    // The five values of the sliders.
    AdjustValues values() const;
    // Sets all five up-downs (and through them the sliders and the preview).
    void setValues(const AdjustValues& values);

    const Bitmap24& sample() const { return original_; }
    // The adjusted sample as shown in imDest.
    const Bitmap24& preview() const { return adjusted_; }

    static constexpr int kSampleWidth = 180;
    static constexpr int kSampleHeight = 140;

signals:
    // OK was pressed; emitted while the dialog is still shown.
    void OnApply();
    // The preview was recomputed.
    void previewChanged();
    // F1 was pressed in the dialog.
    void helpRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Row {
        QWidget* caption = nullptr; // the label, with a colour mark on the channel rows
        QLabel* label = nullptr;
        QSlider* slider = nullptr;
        UpDown* upDown = nullptr;
    };
    Row makeRow(QWidget* page, const char* name, const QColor& mark);
    void retranslateUi();
    void updatePreview();
    void okClicked();

    Bitmap24 original_;
    Bitmap24 adjusted_;

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    Row brightness_; // tbBrightness, udBrightness, eBrightness
    Row contrast_;   // tbContrast, udContrast, eContrast
    Row red_;        // tbHue, udHue, eHue
    Row green_;      // tbSaturation, udSaturation, eSaturation
    Row blue_;       // tbLuminance, udLuminance, eLuminance
    SampleView* imOrig;
    SampleView* imDest;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};

// The sample the dialog previews: 180 x 140 pixels whose top-left corner is at
// (width / 2 - 90, height / 2 - 70) of the picture. For a picture smaller than
// that the sample is the part of that rectangle that lies on the picture.
Bitmap24 CutAdjustSample(ConstPixelView picture);

} // namespace pixmira
