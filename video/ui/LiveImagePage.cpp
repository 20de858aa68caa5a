/*
 * Keeps the picture sliders and the border zoom in step with the live video, in both directions. A
 * user's move of a picture slider goes through VideoProcAmpChange with the slider's Tag to the
 * live video. SlidersChanged comes back, and mirror() writes the models into the widgets. While
 * mirror() runs, mirroring_ is set and the slider being written has its signals blocked, so a
 * mirrored value is not taken for a user's move.
 */
#include "video/ui/LiveImagePage.h"

#include "common/ChildSignals.h"
#include "video/LiveVideo.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace pixmira {

namespace {

QSlider* pictureSlider(QWidget* parent, const char* name, int tag)
{
    auto* slider = new QSlider(Qt::Vertical, parent);
    slider->setObjectName(QString::fromLatin1(name));
    // The shared change handler reads this number back to tell the live video which of its sliders
    // moved.
    slider->setProperty("Tag", tag);
    // Minimum at the top, as the positions count; the values grow upwards.
    slider->setInvertedAppearance(true);
    slider->setInvertedControls(true);
    slider->setTickPosition(QSlider::TicksBothSides);
    // A provisional range: mirror() replaces it once the slider's model is enabled.
    slider->setRange(0, 10);
    slider->setMinimumHeight(80);
    return slider;
}

} // namespace

TLiveImagePage::TLiveImagePage(TLiveVideo& liveVideo, QWidget* parent) : QWidget(parent), live_(liveVideo)
{
    setObjectName(QStringLiteral("tsAdjustLiveImage"));
    tbBrightness = pictureSlider(this, "tbBrightness", TLiveVideo::Brightness);
    tbContrast = pictureSlider(this, "tbContrast", TLiveVideo::Contrast);
    tbHue = pictureSlider(this, "tbHue", TLiveVideo::Hue);
    tbSaturation = pictureSlider(this, "tbSaturation", TLiveVideo::Saturation);
    btnDefault = new QPushButton(this);
    btnDefault->setObjectName(QStringLiteral("btnDefault"));
    tbBorderZoom = new QSlider(Qt::Horizontal, this);
    tbBorderZoom->setObjectName(QStringLiteral("tbBorderZoom"));
    tbBorderZoom->setRange(0, 100);
    // Set before valueChanged is connected, so this start value does not reach the live video;
    // mirror() at the end of the constructor replaces it.
    tbBorderZoom->setValue(10);
    tbBorderZoom->setTickPosition(QSlider::TicksBelow);
    tbBorderZoom->setTickInterval(10);
    lblBrightness = new QLabel(this);
    lblContrast = new QLabel(this);
    lblHue = new QLabel(this);
    lblSaturation = new QLabel(this);
    lblBorderZoom = new QLabel(this);

    auto* sliders = new QGridLayout;
    QSlider* all[] = {tbBrightness, tbContrast, tbHue, tbSaturation};
    QLabel* labels[] = {lblBrightness, lblContrast, lblHue, lblSaturation};
    for (int column = 0; column < 4; ++column) {
        sliders->addWidget(all[column], 0, column, Qt::AlignHCenter);
        labels[column]->setAlignment(Qt::AlignHCenter);
        sliders->addWidget(labels[column], 1, column);
    }
    // The sliders beside the default button and the border zoom, so that
    // the page is no taller than the camera page above which it is a tab:
    // the live video keeps the rest of the panel.
    auto* others = new QVBoxLayout;
    others->addWidget(btnDefault);
    others->addSpacing(8);
    others->addWidget(lblBorderZoom);
    others->addWidget(tbBorderZoom);
    others->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(sliders, 3);
    layout->addLayout(others, 2);

    for (QSlider* slider : {tbBrightness, tbContrast, tbHue, tbSaturation})
        connect(slider, &QSlider::valueChanged, this, [this, slider] { VideoProcAmpChange(slider); });
    connect(btnDefault, &QPushButton::clicked, this, &TLiveImagePage::btnDefaultClick);
    connect(tbBorderZoom, &QSlider::valueChanged, this, [this](int position) {
        if (mirroring_)
            return;
        live_.SetBorderZoom(position);
        emit BorderZoomChanged(position);
    });
    connect(&live_, &TLiveVideo::SlidersChanged, this, &TLiveImagePage::mirror);
    retranslateUi();
    mirror();
}

TLiveImagePage::~TLiveImagePage()
{
    // The child widgets are deleted in the QWidget destructor, after this class's own part is
    // gone. Cutting the connections first keeps a late signal from running a handler on a
    // half-destroyed page.
    disconnectChildSignals(this);
    QObject::disconnect(&live_, nullptr, this, nullptr);
}

QString TLiveImagePage::Title()
{
    return tr("Live image");
}

void TLiveImagePage::retranslateUi()
{
    btnDefault->setText(tr("Default values"));
    lblBrightness->setText(tr("Brightness"));
    lblContrast->setText(tr("Contrast"));
    lblHue->setText(tr("Hue"));
    lblSaturation->setText(tr("Saturation"));
    lblBorderZoom->setText(tr("Border zoom"));
}

void TLiveImagePage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

void TLiveImagePage::mirror()
{
    // The models are the truth; the sliders follow without reporting back.
    mirroring_ = true;
    // The place in this array is also the index into Sliders(), so the order must stay that of the
    // models: place 2 is Hue and is filled from Sliders()[2].
    QSlider* sliders[] = {tbBrightness, tbContrast, tbHue, tbSaturation};
    for (int tag = 0; tag < 4; ++tag) {
        const TProcAmpSlider& model = live_.Sliders()[static_cast<size_t>(tag)];
        QSlider* slider = sliders[tag];
        const QSignalBlocker block(slider);
        slider->setEnabled(model.Enabled);
        // A disabled model gives no range or position; its greyed slider keeps what it showed
        // last.
        if (!model.Enabled)
            continue;
        // The range must come before the value, because QSlider clamps to the range in force: a
        // position of 180 set while the range is still 0..10 would end up as 10.
        slider->setRange(model.Min, model.Max);
        slider->setPageStep(model.PageSize);
        slider->setTickInterval(model.TickFrequency);
        slider->setValue(model.Position);
    }
    {
        const QSignalBlocker block(tbBorderZoom);
        tbBorderZoom->setValue(live_.BorderZoomPosition());
    }
    mirroring_ = false;
}

void TLiveImagePage::ReadProcAmp(bool useDefault)
{
    live_.ReadProcAmp(useDefault);
}

void TLiveImagePage::btnDefaultClick()
{
    live_.btnDefaultClick();
    // Announced here because mirror() moves the zoom slider with its signals blocked, so a new
    // position set that way would not reach the panel through valueChanged.
    emit BorderZoomChanged(tbBorderZoom->value());
}

void TLiveImagePage::VideoProcAmpChange(QSlider* slider)
{
    if (mirroring_ || slider == nullptr)
        return;
    live_.VideoProcAmpChange(slider->property("Tag").toInt(), slider->value());
}

} // namespace pixmira
