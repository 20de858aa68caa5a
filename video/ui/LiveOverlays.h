#pragma once
// The calibrated overlays over the live video: a scale bar, a grid, a
// crosshair and a measuring line the user drags. They are painted over the
// widget only; the frames, and so every picture grabbed from them, stay as
// the device delivered them.

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QSize>
#include <optional>

class QPainter;
class QMenu;

namespace pixmira {

struct TLiveImageProperties;
class TLiveOverlays;
class TLiveVideo;

struct TLiveOverlaySettings {
    bool ScaleBar = false;
    bool Grid = false;
    bool Crosshair = false;
    bool MeasuringLine = false;
    // µm between grid lines; 0 chooses a round spacing for the field shown
    // (AutomaticGridSpacingUm).
    double GridSpacingUm = 0;

    bool Any() const { return ScaleBar || Grid || Crosshair || MeasuringLine; }
    friend bool operator==(const TLiveOverlaySettings&, const TLiveOverlaySettings&) = default;
};

// The choices as the CaptureDevice section of config.xml keeps them, with
// the live-image values of the options.
TLiveOverlaySettings LiveOverlaySettingsOf(const TLiveImageProperties& live);
void StoreLiveOverlaySettings(const TLiveOverlaySettings& settings, TLiveImageProperties& live);
// Keeps the overlays' choices with `liveImage`, the live video's values that
// go to the CaptureDevice section: each choice is stored there, and when the
// live video reads the section the overlays take the stored choices.
void KeepOverlaysWithLiveImage(TLiveOverlays& overlays, TLiveVideo& live, TLiveImageProperties& liveImage);

class TLiveOverlays : public QObject {
    Q_OBJECT

public:
    explicit TLiveOverlays(QObject* parent = nullptr) : QObject(parent) {}

    const TLiveOverlaySettings& Settings() const { return settings_; }
    void SetSettings(const TLiveOverlaySettings& settings);
    // The choices stored in config.xml, taken only while nothing was chosen
    // yet: when the section is read again (the live video set up afresh),
    // the choices made since stay.
    void RestoreSettings(const TLiveOverlaySettings& stored);

    // The calibration: µm per pixel of a captured picture `captureWidth`
    // pixels wide, whose field the live frames show. Not positive when
    // uncalibrated (then only the crosshair is drawn, and the line without a
    // length).
    void SetCapturePixelSize(double umPerPixel, int captureWidth);
    // µm per pixel of a live frame `frameWidth` pixels wide; 0 when unknown.
    double FramePixelSize(int frameWidth) const;

    // The measuring line in frame pixels, when the user has drawn one.
    std::optional<std::pair<QPointF, QPointF>> Line() const;
    // Its length in µm (0 without a line or a pixel size).
    double LineLengthUm() const;

    // Paints over a widget of `widget` size showing a frame of `frame` size.
    void Paint(QPainter& painter, QSize widget, QSize frame) const;

    // The measuring line follows the left button while it is on. Positions
    // are the widget's; each returns whether it took the event.
    bool Press(QPointF at, QSize widget, QSize frame);
    bool Move(QPointF at, QSize widget, QSize frame);
    bool Release(QPointF at, QSize widget, QSize frame);

    // Adds the overlays' checkable entries to a menu, and the grid's
    // spacings (automatic or a fixed one) as a submenu.
    void AddToMenu(QMenu& menu);
    // The spacing of the grid as last painted, µm (0 before).
    double ShownGridSpacingUm() const { return shownGridSpacingUm_; }

signals:
    void Changed();
    void SettingsChanged(const pixmira::TLiveOverlaySettings& settings);

private:
    void render(QPainter& painter, QSize widget, QSize frame) const;

    TLiveOverlaySettings settings_;
    double captureUmPerPixel_ = 0;
    int captureWidth_ = 0;
    int lineFrameWidth_ = 0;      // the width of the frames the line was drawn on
    QPointF lineStart_, lineEnd_; // frame pixels
    bool hasLine_ = false;
    bool dragging_ = false;
    // The overlays change far less often than the frames: painted once into
    // an image and blended over each frame until something changes.
    mutable QImage cache_;
    mutable QSize cacheFrame_;
    mutable bool cacheValid_ = false;
    mutable double shownGridSpacingUm_ = 0;
    bool restored_ = false;
};

} // namespace pixmira
