#pragma once
// TVideoCapture: the capture control. A widget that owns a capture graph
// (TCaptureGraph, which owns the GStreamer pipeline) and shows its live
// picture scaled to the whole widget. Everything else is the graph's:
// callers use it directly (Cap->Graph().StartPreview(), its signals,
// Cap->Graph().WantCapture = false); the control adds only what needs a
// widget: the picture, the device's dialogs, the messages, the overlays.
//
// Messages of the graph appear in message boxes captioned "DirectShow -
// Capture" over the foreground window, once the operation that raised them
// has returned (a box never waits inside a pipeline operation); tests and
// programs without a screen replace that with SetMessageHandler, and under
// the offscreen platform they go to stderr.

#include "video/gst/CaptureGraph.h"
#include "video/gst/CaptureHelpers.h"
#include "video/ui/LiveOverlays.h"

#include <QColor>
#include <QWidget>

class QMessageBox;
#include <functional>
#include <memory>
#include <vector>

namespace pixmira {

class TVideoCapture : public QWidget {
    Q_OBJECT

public:
    explicit TVideoCapture(QWidget* parent = nullptr);
    ~TVideoCapture() override;

    TCaptureGraph& Graph() { return graph_; }
    const TCaptureGraph& Graph() const { return graph_; }

    // The colour shown where there is no picture (default blue).
    QColor Color() const { return color_; }
    void SetColor(const QColor& color);

    // Shows a configuration dialog of the device (modal, at 30, 30 from the
    // control); false when the kind is not offered or a capture runs.
    bool ShowDialog(TGraphDialog kind);

    // Whether the control says that its device was disconnected.
    bool ShowsDeviceLost() const { return deviceLost_; }

    // The frame on screen, null when there is none.
    std::shared_ptr<const TVideoFrame> CurrentFrame() const { return frame_; }
    int64_t FramesPainted() const { return framesPainted_; }

    // The calibrated overlays painted over the frames (never into them);
    // the context menu switches them.
    TLiveOverlays& Overlays() { return *overlays_; }

    using TMessageHandler = std::function<void(QWidget* control, const TCaptureMessage& message)>;
    // Replaces how messages are shown (all controls); an empty handler
    // restores the message boxes.
    static void SetMessageHandler(TMessageHandler handler);
    // Shows a message as the control does (the handler, or a box that does
    // not wait for its button).
    static void ShowCaptureMessage(QWidget* control, const TCaptureMessage& message);
    // The box of a message: caption "DirectShow - Capture", error icon, the
    // message, and what GStreamer or the system said as its details.
    static std::unique_ptr<QMessageBox> CaptureMessageBox(QWidget* owner, const TCaptureMessage& message);

signals:
    void DoubleClicked();
    // The context menu, filled with the control's own entries, before it shows.
    void ContextMenuAboutToShow(QMenu* menu);
    // After a frame was painted: its frame number and capture time (CLOCK_MONOTONIC ns).
    void FramePainted(qint64 sequence, quint64 captureTimeNs);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void takeFrame();
    QSize frameSize() const;
    void queueMessage(const TCaptureMessage& message);
    void showPendingMessages();

    TCaptureGraph graph_;
    QColor color_ = Qt::blue;
    bool deviceLost_ = false; // says so until a picture comes again
    std::shared_ptr<const TVideoFrame> frame_;
    TLiveOverlays* overlays_ = nullptr; // child
    int64_t framesPainted_ = 0;
    int64_t lastPainted_ = -1;
    std::vector<TCaptureMessage> pendingMessages_; // raised, not shown yet
};

} // namespace pixmira
