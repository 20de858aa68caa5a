#pragma once
// TRegionPicker: the region of the live video where autofocus looks, chosen
// by dragging a rectangle on the live picture ("Autofocus region" in the live
// video's context menu, then a drag; Esc leaves it as it was) and reset to
// the central third from the same menu. It is remembered for as long as the
// video control lives, in fractions of the frame (FrameRegionGeometry.h).
//
// A transparent child laid over the whole video control: it outlines the
// region while the user chooses it and while ShownWhile() says so (autofocus
// running), and takes the mouse only while the user chooses, so the control's
// own overlays keep theirs the rest of the time. Nothing is drawn into the
// frames.

#include "video/FrameRegionGeometry.h"

#include <QWidget>
#include <functional>

class QMenu;

namespace pixmira {

class TVideoCapture;

class TRegionPicker : public QWidget {
    Q_OBJECT

public:
    // Lies over `video`, follows its size and adds its entries to its menu.
    explicit TRegionPicker(TVideoCapture* video);

    const TFrameFraction& Region() const { return region_; }
    void SetRegion(const TFrameFraction& region);
    void ResetToCentre() { SetRegion(TFrameFraction{}); }

    // The next drag on the live video chooses the region.
    void StartChoosing();
    bool Choosing() const { return choosing_; }

    // The region is outlined while this answers true (it is asked at every
    // repaint of the video, from the window thread).
    void SetShownWhile(std::function<bool()> shown) { shownWhile_ = std::move(shown); }

    // The entries of the live video's context menu.
    void AddToMenu(QMenu& menu);

signals:
    void RegionChanged(const pixmira::TFrameFraction& region);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void stopChoosing();
    TRectF picture() const;
    QSize frameSize() const;
    std::optional<TPointF> toFrame(QPointF at) const;

    TVideoCapture* video_;
    TFrameFraction region_;
    std::function<bool()> shownWhile_;
    bool choosing_ = false;
    bool dragging_ = false;
    TPointF dragStart_, dragEnd_; // frame pixels
};

} // namespace pixmira
