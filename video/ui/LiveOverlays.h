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

struct TLiveOverlaySettings {
    bool ScaleBar = false;
    bool Grid = false;
    bool Crosshair = false;
    bool MeasuringLine = false;
    double GridSpacingUm = 100;

    bool Any() const { return ScaleBar || Grid || Crosshair || MeasuringLine; }
    friend bool operator==(const TLiveOverlaySettings&, const TLiveOverlaySettings&) = default;
};

class TLiveOverlays : public QObject {
    Q_OBJECT

public:
    explicit TLiveOverlays(QObject* parent = nullptr) : QObject(parent) {}

    const TLiveOverlaySettings& Settings() const { return settings_; }
    void SetSettings(const TLiveOverlaySettings& settings);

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

    // Adds the overlays' checkable entries to a menu.
    void AddToMenu(QMenu& menu);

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
};

} // namespace pixmira
