/*
 * Flips a window between full screen and its former state, telling the live video before the
 * window changes and again after the panels are arranged.
 */
#include "video/ui/FullscreenSwitch.h"

#include "video/LiveVideo.h"

#include <QWidget>

namespace pixmira {

void TFullscreenSwitch::Toggle(QWidget* window, const std::function<void(bool)>& arrangePanels)
{
    if (window == nullptr)
        return;
    live_.BeginFullscreenToggle();
    fullscreen_ = !fullscreen_;
    if (fullscreen_) {
        // Read while the window still has its border, because showFullScreen() replaces these
        // bounds.
        savedBounds_ = window->geometry();
        window->setWindowFlag(Qt::FramelessWindowHint, true);
        window->showFullScreen();
        window->raise();
    } else {
        window->setWindowFlag(Qt::FramelessWindowHint, false);
        window->showNormal();
        window->setGeometry(savedBounds_);
    }
    if (arrangePanels)
        arrangePanels(fullscreen_);
    live_.EndFullscreenToggle();
}

} // namespace pixmira
