#pragma once
// TWindowThreadHost: the panel's host as seen from a camera sequence. Each
// call is carried to the window thread (TPanelSequencer::OnWindowThread) and
// the sequence waits for it, so the window's widgets are only touched on
// their own thread. Once the window has gone (the sequencer shut down), the
// calls do nothing and answer as a window that shows nothing would: no,
// not visible, not full screen.

#include "capture/CameraPanel.h"
#include "capture/PanelSequencer.h"

namespace pixmira {

class TWindowThreadHost final : public TCameraPanelHost {
public:
    TWindowThreadHost(TCameraPanelHost& window, TPanelSequencer& sequencer) : window_(window), sequencer_(sequencer) {}

    void ShowMessage(const std::string& text, MessageKind kind) override
    {
        on([&] { window_.ShowMessage(text, kind); });
    }
    bool AskQuestion(const std::string& text) override
    {
        bool yes = false;
        on([&] { yes = window_.AskQuestion(text); });
        return yes;
    }
    void ShowProgressWindow(const std::string& text, int maximum) override
    {
        on([&] { window_.ShowProgressWindow(text, maximum); });
    }
    void CloseProgressWindow() override
    {
        on([&] { window_.CloseProgressWindow(); });
    }
    bool ProgressWindowVisible() const override
    {
        bool visible = false;
        on([&] { visible = window_.ProgressWindowVisible(); });
        return visible;
    }
    void SetProgressText(const std::string& text) override
    {
        on([&] { window_.SetProgressText(text); });
    }
    bool Fullscreen() const override
    {
        bool fullscreen = false;
        on([&] { fullscreen = window_.Fullscreen(); });
        return fullscreen;
    }
    void ShowFullscreenProgress(int maximum) override
    {
        on([&] { window_.ShowFullscreenProgress(maximum); });
    }
    void HideFullscreenProgress() override
    {
        on([&] { window_.HideFullscreenProgress(); });
    }
    void StepProgress() override
    {
        on([&] { window_.StepProgress(); });
    }
    void SetLiveVideoVisible(bool visible) override
    {
        on([&] { window_.SetLiveVideoVisible(visible); });
    }
    void LeaveFullscreen() override
    {
        on([&] { window_.LeaveFullscreen(); });
    }
    void EnableLiveImageControls(bool on_) override
    {
        on([&] { window_.EnableLiveImageControls(on_); });
    }
    void ControlsChanged() override
    {
        on([&] { window_.ControlsChanged(); });
    }
    void RunOnWindowThread(const std::function<void()>& call) override
    {
        on([&] { window_.RunOnWindowThread(call); });
    }

private:
    void on(const std::function<void()>& call) const { sequencer_.OnWindowThread(call); }

    TCameraPanelHost& window_;
    TPanelSequencer& sequencer_;
};

} // namespace pixmira
