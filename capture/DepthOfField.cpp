/*
 * Steps the focus through the positions around a centre, scores one fresh live frame at each and
 * derives the depth of field from the resulting curve. The scores are collected in rising order of
 * position, which the width calculation needs. A width is calculated only after a full sweep; a
 * cancelled sweep or missing video ends it early and sets the outcome. Both ways then lead to the
 * steps that give the camera back its focus position and mode.
 */
#include "capture/DepthOfField.h"

#include <algorithm>

namespace pixmira {

std::optional<double> PeakWidthAtHalfHeight(const std::vector<std::pair<int, double>>& scores, double minimumRise)
{
    if (scores.size() < 3)
        return std::nullopt;
    std::size_t peak = 0;
    double lowest = scores.front().second;
    for (std::size_t i = 0; i < scores.size(); ++i) {
        if (scores[i].second > scores[peak].second)
            peak = i;
        lowest = std::min(lowest, scores[i].second);
    }
    const double highest = scores[peak].second;
    // The rise is relative to the peak: with 0.2, a curve from 85 to 100 rises 15, less than the
    // 20 needed. The negated test also turns away a peak that is not a number.
    if (!(highest > 0) || highest - lowest < minimumRise * highest)
        return std::nullopt;
    // Halfway between lowest and highest, not half the peak: 20 and 100 give 60.
    const double half = lowest + (highest - lowest) / 2;
    // Where the curve crosses `half` between neighbours i (below) and j.
    auto crossing = [&](std::size_t below, std::size_t above) {
        const auto& [p0, s0] = scores[below];
        const auto& [p1, s1] = scores[above];
        // Linear interpolation: scores 40 at position 10 and 80 at 11 cross 60 at 10.5. The
        // divisor can't be zero, because the outer score is below half and the inner one isn't.
        return p0 + (p1 - p0) * (half - s0) / (s1 - s0);
    };
    std::optional<double> left, right;
    // Searches outwards from the peak, so a second hump further out doesn't widen the result.
    for (std::size_t i = peak; i-- > 0;)
        if (scores[i].second < half) {
            left = crossing(i, i + 1);
            break;
        }
    for (std::size_t i = peak + 1; i < scores.size(); ++i)
        if (scores[i].second < half) {
            right = crossing(i, i - 1);
            break;
        }
    if (!left || !right)
        return std::nullopt;
    return *right - *left;
}

DepthOfFieldResult MeasureDepthOfField(FocusDrive& drive, LiveFrameMailbox& frames, int centre, int startMode,
                                       int startPosition, const DepthOfFieldSettings& settings,
                                       const std::function<void(int, int)>& progress)
{
    DepthOfFieldResult result;
    // Two positions each side leave at least three even at the end of the range, the minimum for a
    // width: centre 1 gives 1 to 3.
    const int span = std::max(settings.span, 2);
    const int lowest = std::max(1, centre - span), highest = std::min(240, centre + span);
    const int total = highest - lowest + 1;
    int position = startPosition;
    {
        WantLiveFrames want(frames);
        drive.SetFocusMode(kManualFocusMode);
        for (int p = lowest; p <= highest; ++p) {
            if (frames.Cancelled()) {
                result.outcome = DepthOfFieldResult::Outcome::Cancelled;
                break;
            }
            drive.SetFocusPosition(p);
            position = p;
            // Taken after the move has returned, so a frame captured during the move doesn't
            // count.
            const uint64_t answered = MonotonicNanoseconds();
            LiveFrame frame;
            const LiveFrameMailbox::Wait waited = frames.WaitCapturedAfter(answered, settings.frameTimeout, frame);
            if (waited != LiveFrameMailbox::Wait::Frame) {
                result.outcome = waited == LiveFrameMailbox::Wait::Cancelled ? DepthOfFieldResult::Outcome::Cancelled
                                                                             : DepthOfFieldResult::Outcome::NoVideo;
                break;
            }
            const GreyView view{frame.grey.data(), frame.width, frame.height, frame.width};
            result.scores.emplace_back(
                p, focusScore(view, Autofocus::RegionIn(settings.region, frame.width, frame.height), settings.measure));
            if (progress)
                progress(static_cast<int>(result.scores.size()), total);
        }
    }
    // Without a usable peak the outcome keeps its initial NoPeak.
    if (static_cast<int>(result.scores.size()) == total) {
        if (const std::optional<double> width = PeakWidthAtHalfHeight(result.scores, settings.minimumRise)) {
            result.outcome = DepthOfFieldResult::Outcome::Measured;
            result.positions = *width;
            result.peak = std::max_element(result.scores.begin(), result.scores.end(), [](auto& a, auto& b) {
                              return a.second < b.second;
                          })->first;
        }
    }
    // The position goes back while the camera is still in manual mode, and the mode follows.
    if (position != startPosition)
        drive.SetFocusPosition(startPosition);
    if (startMode != kManualFocusMode)
        drive.SetFocusMode(startMode);
    return result;
}

} // namespace pixmira
