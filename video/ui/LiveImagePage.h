#pragma once
// TLiveImagePage: the camera panel's "Živý obraz" page. Four vertical picture
// sliders (maximum at the top), "Default values", and the border zoom. It
// mirrors the slider models of TLiveVideo and reports the user's moves to it.

#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;

namespace pixmira {

class TLiveVideo;

class TLiveImagePage : public QWidget {
    Q_OBJECT

public:
    explicit TLiveImagePage(TLiveVideo& liveVideo, QWidget* parent = nullptr);
    ~TLiveImagePage() override;

    // The page's title ("Živý obraz" as designed).
    static QString Title();

    // The panel's operations on the page.
    void ReadProcAmp(bool useDefault);
    void btnDefaultClick();
    // The shared change handler of the four picture sliders (Tag 0..3).
    void VideoProcAmpChange(QSlider* slider);

    QSlider* tbBrightness;
    QSlider* tbContrast;
    QSlider* tbHue;
    QSlider* tbSaturation;
    QPushButton* btnDefault;
    QSlider* tbBorderZoom;

signals:
    // The border zoom moved: the panel lays the video out again.
    void BorderZoomChanged(int position);

protected:
    void changeEvent(QEvent* event) override;

private:
    void mirror();
    void retranslateUi();

    TLiveVideo& live_;
    QLabel* lblBrightness;
    QLabel* lblContrast;
    QLabel* lblHue;
    QLabel* lblSaturation;
    QLabel* lblBorderZoom;
    bool mirroring_ = false;
};

} // namespace pixmira
