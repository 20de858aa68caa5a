/*
 * Runs an autofocus search from the camera panel and shows its outcome there. The search moves the
 * focus through PanelFocusDrive, which sends each command to the panel's binding and logs it. Its
 * progress drives the host's progress window, and the result then updates the controls or brings
 * up a message. An exception on the way is handled as a lost camera.
 */
#include "capture/AutofocusSequence.h"

#include <QCoreApplication>

namespace pixmira {

void PanelFocusDrive::SetFocusMode(int mode)
{
    panel_.Binding().SetPropFocusMode(mode);
    panel_.LogValue("Focusmode", mode);
}

void PanelFocusDrive::SetFocusPosition(int position)
{
    panel_.Binding().SetPropFocusPosition(position);
    panel_.LogValue("Focus", position);
}

std::optional<AutofocusResult> RunPanelAutofocus(TCameraPanel& panel, TCameraPanelHost& host, LiveFrameMailbox& frames,
                                                 const AutofocusSettings& settings)
{
    if (!panel.Connected)
        return std::nullopt;
    // Items count from 0 and modes from 1, so item 0 is mode 1. Without a selection, mode 2 (auto)
    // is what a failed search restores.
    const int startMode = panel.cbCameraMode.HasSelection() ? panel.cbCameraMode.ItemIndex + 1 : 2;
    const int startPosition = panel.tbFocus.Position;
    PanelFocusDrive drive(panel);
    Autofocus autofocus(drive, frames, settings);
    panel.LogLine("Autofocus");
    std::optional<AutofocusResult> result;
    int shown = 0, maximum = 0;
    try {
        result = autofocus.Run(startMode, startPosition, [&](int done, int total) {
            // The window opens with the first scored frame and keeps that first total, even if
            // later estimates grow; 0 means it is not open.
            if (!maximum) {
                maximum = total;
                host.ShowProgressWindow(kFocusingText, maximum);
            }
            // The bar steps up to its end; a longer search waits there.
            for (; shown < std::min(done, maximum); ++shown)
                host.StepProgress();
        });
    } catch (const std::exception&) {
        if (maximum)
            host.CloseProgressWindow();
        panel.HandleCameraLost();
        return std::nullopt;
    }
    if (maximum)
        host.CloseProgressWindow();
    switch (result->outcome) {
    case AutofocusResult::Outcome::Focused:
        // Only this outcome leaves the camera changed, so only here do the controls have to follow
        // it.
        panel.cbCameraMode.ItemIndex = kFocusModeManual;
        panel.tbFocus.SetPosition(result->position);
        panel.tbFocus.Hint = std::to_string(result->position);
        panel.tbFocus.Enabled = panel.lblFocusMax.Enabled = true;
        panel.MarkProfileModified(-1);
        host.ControlsChanged();
        break;
    case AutofocusResult::Outcome::NothingToFocus:
        host.ShowMessage(QCoreApplication::translate("pixmira::Autofocus", kNothingToFocusText).toStdString(),
                         TCameraPanelHost::MessageKind::Information);
        break;
    case AutofocusResult::Outcome::NoVideo:
        host.ShowMessage(QCoreApplication::translate("pixmira::Autofocus", kAutofocusNoVideoText).toStdString(),
                         TCameraPanelHost::MessageKind::Warning);
        break;
    case AutofocusResult::Outcome::Cancelled:
        break;
    }
    return result;
}

} // namespace pixmira
