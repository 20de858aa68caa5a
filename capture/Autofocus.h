#pragma once
// Autofocus from the live video: the camera goes to manual focus and the
// search moves its focus position, scoring a region of a live frame taken
// after each move, until it finds the sharpest position. Widget-free: it
// drives the camera through FocusDrive and takes frames from a
// LiveFrameMailbox, so it runs as a step of a camera sequence and in tests.
//
// The search: a coarse scan upwards (every `coarseStep` positions) that stops
// once the scores have clearly fallen past a peak, then a few positions
// around the best: the peak guessed from three scores (a parabola through
// their logarithms), a climb with a step of a few positions, a second guess,
// and single positions at the end. About six frames after the scan instead of
// a dozen for a bisection. The coarse scan also tells a field with nothing to
// focus on (black, empty, or the same at every position): its scores barely
// change, and it runs to the end.
//
// A frame counts only when it was captured after the reply to the last
// focus command, so a frame in flight from before the move is never scored.
// Cancelled, with nothing to focus on, or without live video, the camera
// returns to the focus mode and position it had before.

#include "capture/LiveFrames.h"
#include "imaging/focus/FocusMeasures.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>

namespace pixmira {

// The camera's focus as the search drives it; each call returns once the
// camera answered and throws on a camera error.
class FocusDrive {
public:
    virtual ~FocusDrive() = default;
    // The focus mode register's values: 1 macro, 2 auto, 3 manual.
    virtual void SetFocusMode(int mode) = 0;
    virtual void SetFocusPosition(int position) = 0;
};

inline constexpr int kManualFocusMode = 3;

// A region of the live frame as fractions of its width and height.
struct FrameRegion {
    double left = 1.0 / 3, top = 1.0 / 3, width = 1.0 / 3, height = 1.0 / 3; // the central third
};

struct AutofocusSettings {
    int lowest = 1;
    int highest = 240;
    int coarseStep = 20;
    FocusMeasure measure = FocusMeasure::Tenengrad;
    FrameRegion region;
    // How long a fresh frame may take before the video counts as missing:
    // generous, as a simulated camera renders a new focus slowly on a busy
    // machine.
    std::chrono::milliseconds frameTimeout{10000};
    // The coarse scores must rise at least this much (a fraction of the
    // highest) above the lowest, or the field has nothing to focus on.
    double minimumRise = 0.2;
};

struct AutofocusResult {
    enum class Outcome { Focused, NothingToFocus, Cancelled, NoVideo };
    Outcome outcome = Outcome::Cancelled;
    int position = 0;     // where the focus stands now
    int moves = 0;        // focus position commands sent
    int framesScored = 0; // fresh frames judged
    int framesWaited = 0; // frames that arrived while the search waited
};

class Autofocus {
public:
    Autofocus(FocusDrive& drive, LiveFrameMailbox& frames, AutofocusSettings settings = {});

    // From the camera's focus mode and position before; `progress(done,
    // total)` after each frame scored (the total is an estimate).
    AutofocusResult Run(int startMode, int startPosition, const std::function<void(int, int)>& progress = {});

    // The region of a frame of this size that the settings select, at least
    // 8 x 8 pixels where the frame has them.
    static FocusRegion RegionIn(const FrameRegion& region, int width, int height);

private:
    enum class Step { Scored, Cancelled, NoVideo };
    Step scoreAt(int position, double& score);
    Step search(int& best);
    void restore(int startMode, int startPosition);

    FocusDrive& drive_;
    LiveFrameMailbox& frames_;
    AutofocusSettings settings_;
    std::map<int, double> scores_;
    int position_ = 0;
    AutofocusResult result_;
    std::function<void(int, int)> progress_;
    int expectedSteps_ = 0;
};

} // namespace pixmira
