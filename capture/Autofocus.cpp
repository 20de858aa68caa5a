#include "capture/Autofocus.h"

#include <algorithm>
#include <cmath>

namespace pixmira {

namespace {

// The coarse scan has passed the peak once two positions after it score below
// this fraction of it.
constexpr double kPassedFraction = 0.5;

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

namespace {

// Where a peak through three scores at `left`, `mid` and `right` (left < mid <
// right, the middle one the highest) lies: the vertex of the parabola through
// their logarithms, which is exact for a Gaussian-shaped curve. The middle
// position when a score is not positive or the three do not bend down.
double peakOfThree(int left, double fl, int mid, double fm, int right, double fr)
{
    if (!(fl > 0 && fm > 0 && fr > 0))
        return mid;
    const double a = std::log(fl), b = std::log(fm), c = std::log(fr);
    const double x0 = left - mid, x2 = right - mid;
    // The parabola y = p x^2 + q x + b through (x0, a), (0, b), (x2, c).
    const double p = ((a - b) / x0 - (c - b) / x2) / (x0 - x2);
    const double q = (a - b) / x0 - p * x0;
    if (!(p < 0))
        return mid;
    return std::clamp(mid - q / (2 * p), static_cast<double>(left), static_cast<double>(right));
}

} // namespace

Autofocus::Step Autofocus::search(int& best)
{
    const int lo = settings_.lowest, hi = settings_.highest, step = settings_.coarseStep;
    std::vector<int> coarse;
    for (int p = lo; p < hi; p += step)
        coarse.push_back(p);
    coarse.push_back(hi);
    // A scan that stops past the peak, halfway on average, and about six
    // positions around it.
    expectedSteps_ = static_cast<int>(coarse.size()) / 2 + 2 + 6;

    // The coarse scan, upwards, until the scores have clearly fallen from a
    // peak: two positions after the best below half its score.
    double lowest = HUGE_VAL, highest = -1;
    std::size_t bestIndex = 0;
    for (std::size_t i = 0; i < coarse.size(); ++i) {
        double s = 0;
        if (const Step r = scoreAt(coarse[i], s); r != Step::Scored)
            return r;
        if (s > highest) {
            highest = s;
            bestIndex = i;
        }
        lowest = std::min(lowest, s);
        const bool risen = highest > 0 && highest - lowest >= settings_.minimumRise * highest;
        if (risen && i >= bestIndex + 2 && scores_[coarse[i]] < kPassedFraction * highest &&
            scores_[coarse[i - 1]] < kPassedFraction * highest)
            break;
    }
    if (!(highest > 0) || highest - lowest < settings_.minimumRise * highest) {
        best = 0;
        return Step::Scored;
    }
    best = coarse[bestIndex];

    // The peak lies within a coarse step of the best position: first guess
    // it from the best and its neighbours, then climb with a step of a few
    // positions, guess again, and settle with single positions.
    const int a = bestIndex > 0 ? coarse[bestIndex - 1] : best;
    const int b = bestIndex + 1 < coarse.size() ? coarse[bestIndex + 1] : best;
    double centre = best;
    if (a < best && best < b && scores_.count(b))
        centre = peakOfThree(a, scores_[a], best, scores_[best], b, scores_[b]);
    int fine = std::max(1, step / 5);
    int at = std::clamp(static_cast<int>(std::lround(centre)), lo, hi);
    // Each round moves towards higher scores or narrows the step, and the
    // positions are bounded: the limit only guards against a flat curve
    // climbing back and forth.
    for (int rounds = 0; rounds < 4 * (hi - lo + 1); ++rounds) {
        const int left = std::max(lo, at - fine), right = std::min(hi, at + fine);
        double fl = 0, fm = 0, fr = 0;
        if (Step r = scoreAt(at, fm); r != Step::Scored)
            return r;
        if (left < at)
            if (Step r = scoreAt(left, fl); r != Step::Scored)
                return r;
        if (right > at)
            if (Step r = scoreAt(right, fr); r != Step::Scored)
                return r;
        if (left < at && fl > fm && fl >= fr) {
            at = left; // the peak lies further down
            continue;
        }
        if (right > at && fr > fm && fr > fl) {
            at = right;
            continue;
        }
        if (fine == 1) {
            best = at;
            break;
        }
        const double guess = left < at && at < right ? peakOfThree(left, fl, at, fm, right, fr) : at;
        at = std::clamp(static_cast<int>(std::lround(guess)), lo, hi);
        fine = std::max(1, fine / 4);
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
    WantLiveFrames want(frames_);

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
