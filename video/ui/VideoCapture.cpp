#include "video/ui/VideoCapture.h"

#include "common/ChildSignals.h"
#include "video/ui/DeviceDialogs.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <cstdio>

namespace pixmira {

namespace {

TVideoCapture::TMessageHandler& messageHandler()
{
    static TVideoCapture::TMessageHandler handler;
    return handler;
}

} // namespace

void TVideoCapture::SetMessageHandler(TMessageHandler handler)
{
    messageHandler() = std::move(handler);
}

void TVideoCapture::ShowCaptureMessage(QWidget* control, const TCaptureMessage& message)
{
    if (messageHandler()) {
        messageHandler()(control, message);
        return;
    }
    // Without a screen nobody could close the box.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr, "%s: %s\n", kCaptureMessageCaption, message.Text.c_str());
        return;
    }
    QWidget* owner = QApplication::activeWindow();
    if (owner == nullptr && control != nullptr)
        owner = control->window();
    // Shown without a loop of its own: the caller goes on, and the box
    // closes (and goes) with its button.
    QMessageBox* box = CaptureMessageBox(owner, message).release();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}

std::unique_ptr<QMessageBox> TVideoCapture::CaptureMessageBox(QWidget* owner, const TCaptureMessage& message)
{
    // The texts keep the line breaks they have always had (CR LF).
    QString text = QString::fromStdString(message.Text);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, QString::fromLatin1(kCaptureMessageCaption), text,
                                             QMessageBox::Ok, owner);
    if (!message.Detail.empty())
        box->setDetailedText(QString::fromStdString(message.Detail));
    return box;
}

TVideoCapture::TVideoCapture(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(16, 16);
    overlays_ = new TLiveOverlays(this);
    connect(overlays_, &TLiveOverlays::Changed, this, qOverload<>(&QWidget::update));
    connect(&graph_, &TCaptureGraph::FrameReady, this, &TVideoCapture::takeFrame);
    connect(&graph_, &TCaptureGraph::FrameCleared, this, [this] {
        frame_.reset();
        update();
    });
    connect(&graph_, &TCaptureGraph::Message, this, &TVideoCapture::queueMessage);
    connect(&graph_, &TCaptureGraph::OnDeviceLost, this, [this] {
        deviceLost_ = true;
        frame_.reset();
        update();
    });
}

TVideoCapture::~TVideoCapture()
{
    // The graph is a member: its signals must not reach this half-destroyed
    // widget while the pipeline winds down.
    QObject::disconnect(&graph_, nullptr, this, nullptr);
    disconnectChildSignals(this);
}

void TVideoCapture::queueMessage(const TCaptureMessage& message)
{
    // A message comes in the middle of building or tearing down the
    // pipeline; it is shown once that operation has returned, so that
    // nothing the message's showing runs can reach a half-built pipeline.
    pendingMessages_.push_back(message);
    if (pendingMessages_.size() == 1)
        QMetaObject::invokeMethod(this, &TVideoCapture::showPendingMessages, Qt::QueuedConnection);
}

void TVideoCapture::showPendingMessages()
{
    const std::vector<TCaptureMessage> messages = std::move(pendingMessages_);
    pendingMessages_.clear();
    for (const TCaptureMessage& message : messages)
        ShowCaptureMessage(this, message);
}

void TVideoCapture::SetColor(const QColor& color)
{
    color_ = color;
    update();
}

void TVideoCapture::takeFrame()
{
    frame_ = graph_.LatestFrame();
    deviceLost_ = false;
    update();
}

void TVideoCapture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!frame_ || frame_->Image().isNull()) {
        painter.fillRect(rect(), color_);
        if (deviceLost_) {
            painter.setPen(color_.lightness() < 128 ? Qt::white : Qt::black);
            painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap,
                             tr("The video device was disconnected.\nConnect it and choose \"Restore\" in the "
                                "settings."));
        }
        return;
    }
    // The control's bounds keep the picture's proportions (the panel lays
    // it out so); the picture fills it.
    painter.drawImage(rect(), frame_->Image());
    overlays_->Paint(painter, size(), frame_->Image().size());
    painter.end();
    if (frame_->Sequence() != lastPainted_ || frame_->Sequence() < 0) {
        lastPainted_ = frame_->Sequence();
        ++framesPainted_;
        emit FramePainted(frame_->Sequence(), frame_->CaptureTimeNs());
    }
}

QSize TVideoCapture::frameSize() const
{
    return frame_ ? frame_->Image().size() : size();
}

void TVideoCapture::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && overlays_->Press(event->position(), size(), frameSize()))
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void TVideoCapture::mouseMoveEvent(QMouseEvent* event)
{
    if (overlays_->Move(event->position(), size(), frameSize()))
        event->accept();
    else
        QWidget::mouseMoveEvent(event);
}

void TVideoCapture::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && overlays_->Release(event->position(), size(), frameSize()))
        event->accept();
    else
        QWidget::mouseReleaseEvent(event);
}

void TVideoCapture::contextMenuEvent(QContextMenuEvent* event)
{
    // Shown without a loop of its own; the menu goes when it closes.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    overlays_->AddToMenu(*menu);
    emit ContextMenuAboutToShow(menu);
    menu->popup(event->globalPos());
    event->accept();
}

void TVideoCapture::mouseDoubleClickEvent(QMouseEvent* event)
{
    emit DoubleClicked();
    event->accept();
}

bool TVideoCapture::ShowDialog(TGraphDialog kind)
{
    if (!graph_.BeginDialog(kind))
        return false;
    TfrmDeviceProperties dialog(graph_, kind, window());
    dialog.move(mapToGlobal(QPoint(30, 30)));
    dialog.exec();
    graph_.EndDialog(kind);
    return true;
}

} // namespace pixmira
