#pragma once
// Autofocus as one of the camera panel's sequences: the panel's binding moves
// the focus (each command in the panel's command log), the progress window
// shows the frames judged, and at the end the panel shows manual focus at the
// position found. Cancelled, with nothing to focus on, or without live
// video, the camera and the panel keep the focus they had, and the user is
// told why.
//
// Runs where the panel's sequences run (PanelSequencer.h); the frames come
// from the live video through the mailbox, and Esc cancels through it.

#include "capture/Autofocus.h"
#include "capture/CameraPanel.h"

#include <QtGlobal>
#include <optional>

namespace pixmira {

inline constexpr const char* kNothingToFocusText = QT_TRANSLATE_NOOP("pixmira::Autofocus", "Nothing to focus on here");
inline constexpr const char* kAutofocusNoVideoText =
    QT_TRANSLATE_NOOP("pixmira::Autofocus", "Autofocus needs the live video, and none came from the capture device.");
// Shown through the panel window's own translation of progress texts.
inline constexpr const char* kFocusingText = QT_TRANSLATE_NOOP("pixmira::TfrmVistalControl", "Focusing (Esc cancels)");

// The panel's focus through its binding, logged as the panel logs it.
class PanelFocusDrive final : public FocusDrive {
public:
    explicit PanelFocusDrive(TCameraPanel& panel) : panel_(panel) {}
    void SetFocusMode(int mode) override;
    void SetFocusPosition(int position) override;

private:
    TCameraPanel& panel_;
};

// The sequence: nothing when the panel is not connected (nullopt); a camera
// error ends in the panel's HandleCameraLost (nullopt).
std::optional<AutofocusResult> RunPanelAutofocus(TCameraPanel& panel, TCameraPanelHost& host, LiveFrameMailbox& frames,
                                                 const AutofocusSettings& settings = {});

} // namespace pixmira
