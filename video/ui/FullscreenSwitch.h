#pragma once
// The window's part of the live video's full screen, for the camera panel:
// entering keeps the window's bounds and shows it without a border over the
// whole screen; leaving gives it its border, normal state and former bounds
// back. Around it the pipeline is read before and rebuilt after for the
// changed window (TLiveVideo::BeginFullscreenToggle / EndFullscreenToggle).

#include <QRect>
#include <functional>

class QWidget;

namespace pixmira {

class TLiveVideo;

class TFullscreenSwitch {
public:
    explicit TFullscreenSwitch(TLiveVideo& liveVideo) : live_(liveVideo) {}

    bool IsFullscreen() const { return fullscreen_; }
    // The window's bounds before full screen.
    QRect SavedBounds() const { return savedBounds_; }

    // Switches `window`. arrangePanels(fullscreen) hides or shows the panel's
    // own bars and tool bars; it runs after the window changed and before
    // the pipeline is rebuilt.
    void Toggle(QWidget* window, const std::function<void(bool fullscreen)>& arrangePanels = {});

private:
    TLiveVideo& live_;
    bool fullscreen_ = false;
    QRect savedBounds_;
};

} // namespace pixmira
