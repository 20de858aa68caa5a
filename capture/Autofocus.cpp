#include "capture/Autofocus.h"

#include <algorithm>
#include <cmath>

namespace pixmira {

namespace {

// The frames' mailbox wants frames while it lives; the video's side stops
// converting them afterwards.
struct WantFrames {
    explicit WantFrames(LiveFrameMailbox& m) : mailbox(m) { mailbox.Want(true); }
    ~WantFrames() { mailbox.Want(false); }
    WantFrames(const WantFrames&) = delete;
    WantFrames& operator=(const WantFrames&) = delete;
    LiveFrameMailbox& mailbox;
};

constexpr double kGolden = 0.3819660112501051; // 1 - 1 / phi

} // namespace

Autofocus::Autofocus(FocusDrive& drive, LiveFrameMailbox& frames, AutofocusSettings settings)
    : drive_(drive), frames_(frames), settings_(settings)
{
    settings_.lowest = std::max(1, settings_.lowest);
    settings_.highest = std::max(settings_.lowest, settings_.highest);
    settings_.coarseStep = std::max(2, settings_.coarseStep);
}

FocusRegion Autofocus::RegionIn(const FrameRegion& r, int width, int height)
{
    auto span = [](double from, double length, int size, int& start, int& count) {
        const double f = std::clamp(from, 0.0, 1.0);
        const double l = std::clamp(length, 0.0, 1.0 - f);
        start = static_cast<int>(std::lround(f * size));
        count = static_cast<int>(std::lround(l * size));
        const int least = std::min(8, size);
        if (count < least) {
            start = std::clamp(start + count / 2 - least / 2, 0, size - least);
            count = least;
        }
    };
    FocusRegion out;
    span(r.left, r.width, width, out.x, out.width);
    span(r.top, r.height, height, out.y, out.height);
    return out;
}

Autofocus::Step Autofocus::scoreAt(int position, double& score)
{
    if (auto known = scores_.find(position); known != scores_.end()) {
        score = known->second;
        return Step::Scored;
    }
    if (frames_.Cancelled())
        return Step::Cancelled;
    drive_.SetFocusPosition(position);
    position_ = position;
    ++result_.moves;
    // The camera had applied the position when it answered: a frame captured
    // later shows it, one captured earlier may not.
    const uint64_t answered = MonotonicNanoseconds();
    LiveFrame frame;
    switch (frames_.WaitCapturedAfter(answered, settings_.frameTimeout, frame)) {
    case LiveFrameMailbox::Wait::Cancelled:
        return Step::Cancelled;
    case LiveFrameMailbox::Wait::TimedOut:
        return Step::NoVideo;
    case LiveFrameMailbox::Wait::Frame:
        break;
    }
    const GreyView view{frame.grey.data(), frame.width, frame.height, frame.width};
    score = focusScore(view, RegionIn(settings_.region, frame.width, frame.height), settings_.measure);
    scores_[position] = score;
    ++result_.framesScored;
    if (progress_)
        progress_(result_.framesScored, std::max(expectedSteps_, result_.framesScored + 1));
    return Step::Scored;
}

Autofocus::Step Autofocus::search(int& best)
{
    const int lo = settings_.lowest, hi = settings_.highest, step = settings_.coarseStep;
    std::vector<int> coarse;
    for (int p = lo; p < hi; p += step)
        coarse.push_back(p);
    coarse.push_back(hi);
    // Golden-section steps over two coarse steps, plus the last few positions.
    expectedSteps_ = static_cast<int>(coarse.size()) +
                     static_cast<int>(std::ceil(std::log(2.0 * step / 3) / std::log(1.618034))) + 3;

    double lowest = HUGE_VAL, highest = -1;
    for (int p : coarse) {
        double s = 0;
        if (const Step r = scoreAt(p, s); r != Step::Scored)
            return r;
        if (s > highest) {
            highest = s;
            best = p;
        }
        lowest = std::min(lowest, s);
    }
    if (!(highest > 0) || highest - lowest < settings_.minimumRise * highest) {
        best = 0;
        return Step::Scored;
    }

    int a = std::max(lo, best - step), b = std::min(hi, best + step);
    auto inner = [&](double fraction) { return a + static_cast<int>(std::lround((b - a) * fraction)); };
    int c = inner(kGolden), d = inner(1 - kGolden);
    if (d <= c)
        d = c + 1;
    while (b - a > 3) {
        double fc = 0, fd = 0;
        if (Step r = scoreAt(c, fc); r != Step::Scored)
            return r;
        if (Step r = scoreAt(d, fd); r != Step::Scored)
            return r;
        if (fc >= fd) {
            b = d;
            d = c;
            c = std::min(inner(kGolden), d - 1);
        } else {
            a = c;
            c = d;
            d = std::max(inner(1 - kGolden), c + 1);
        }
    }
    double bestScore = -1;
    for (int p = a; p <= b; ++p) {
        double s = 0;
        if (Step r = scoreAt(p, s); r != Step::Scored)
            return r;
        if (s > bestScore) {
            bestScore = s;
            best = p;
        }
    }
    return Step::Scored;
}

void Autofocus::restore(int startMode, int startPosition)
{
    if (position_ != startPosition) {
        drive_.SetFocusPosition(startPosition);
        ++result_.moves;
    }
    position_ = startPosition;
    if (startMode != kManualFocusMode)
        drive_.SetFocusMode(startMode);
}

AutofocusResult Autofocus::Run(int startMode, int startPosition, const std::function<void(int, int)>& progress)
{
    result_ = AutofocusResult{};
    scores_.clear();
    progress_ = progress;
    position_ = startPosition;
    const int framesBefore = frames_.FramesReceived();
    WantFrames want(frames_);

    drive_.SetFocusMode(kManualFocusMode);
    int best = 0;
    const Step step = search(best);
    result_.framesWaited = frames_.FramesReceived() - framesBefore;
    if (step == Step::Scored && best > 0) {
        if (position_ != best) {
            drive_.SetFocusPosition(best);
            ++result_.moves;
            position_ = best;
        }
        result_.outcome = AutofocusResult::Outcome::Focused;
    } else {
        restore(startMode, startPosition);
        result_.outcome = step == Step::Cancelled ? AutofocusResult::Outcome::Cancelled
                          : step == Step::NoVideo ? AutofocusResult::Outcome::NoVideo
                                                  : AutofocusResult::Outcome::NothingToFocus;
    }
    result_.position = position_;
    return result_;
}

} // namespace pixmira
