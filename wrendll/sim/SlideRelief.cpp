/*
 * Computes how a slide with depth looks through the objective and models the slide's height map.
 * The free functions turn a zoom code or focus position into blur slope, sharp range, focal height
 * and magnification. A Relief draws its tilt and bumps from the seed once, on construction, and
 * afterwards only answers height queries, so equal arguments give the same surface.
 */
#include "wrendll/sim/SlideRelief.h"

#include "wrendll/sim/SlideRenderer.h"

#include <algorithm>
#include <cmath>

namespace pixmira::wren::sim {

namespace {

// The widest field the models show (zoom 57), over which the relief's span is
// measured: half its width and half its height from the centre.
constexpr double kSpanHalfWidthUm = 750.0;
constexpr double kSpanHalfHeightUm = 562.5;

uint64_t splitMix(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double uniform(uint64_t& state, double lo, double hi)
{
    return lo + (hi - lo) * (splitMix(state) >> 11) * (1.0 / 9007199254740992.0);
}

} // namespace

double apertureSlope(int zoom)
{
    // Proportional to the zoom: 0.25 at code 71. Codes below 1 count as 1, which keeps
    // depthOfFieldUm from dividing by zero.
    return 0.25 * std::max(zoom, 1) / 71.0;
}

double depthOfFieldUm(int zoom)
{
    // At zoom 71 this is 2 / 0.25 = 8 um, or four focus steps.
    return 2.0 * kSharpRadiusUm / apertureSlope(zoom);
}

double focalPlaneUm(const SlideRelief& depth, int focusPosition)
{
    return (focusPosition - depth.focusOffset) * kFocusStepUm;
}

double magnificationAt(const SlideRelief& depth, int focusPosition)
{
    if (!depth.active())
        return 1.0;
    // At 0.5 percent, 100 positions above focusOffset give 1.005.
    return 1.0 + depth.breathingPercent / 100.0 * (focusPosition - depth.focusOffset) / 100.0;
}

Relief::Relief(double reliefUm, uint32_t seed)
{
    uint64_t state = 0x5EED0000ull ^ seed;
    const double angle = uniform(state, 0, 6.283185307179586);
    tiltX_ = std::cos(angle) / kSpanHalfWidthUm;
    tiltY_ = std::sin(angle) / kSpanHalfHeightUm;
    // The draws are sequential, so reordering them changes the surface that a seed gives.
    for (Bump& b : bumps_) {
        b.x = kScaleCentreUm + uniform(state, -kSpanHalfWidthUm, kSpanHalfWidthUm);
        b.y = uniform(state, -kSpanHalfHeightUm, kSpanHalfHeightUm);
        const double sigma = uniform(state, 90, 260);
        b.inverseTwoSigma2 = 1.0 / (2 * sigma * sigma);
        b.amplitude = uniform(state, -1.0, 1.0);
    }
    // Scale the shape so its heights over the widest field span reliefUm:
    // sample a grid and measure.
    scale_ = 1.0;
    double lo = 1e300, hi = -1e300;
    for (int j = 0; j <= 24; ++j)
        for (int i = 0; i <= 32; ++i) {
            const double h = raw(kScaleCentreUm - kSpanHalfWidthUm + i * (2 * kSpanHalfWidthUm / 32),
                                 -kSpanHalfHeightUm + j * (2 * kSpanHalfHeightUm / 24));
            lo = std::min(lo, h);
            hi = std::max(hi, h);
        }
    // raw() multiplies by scale_, so it stays 1 while the grid is sampled, and centre_ is taken
    // only after the final value is set. A shape without any spread gets 0 instead of a division
    // by zero.
    scale_ = hi > lo ? reliefUm / (hi - lo) : 0.0;
    centre_ = raw(kScaleCentreUm, 0.0);
}

double Relief::raw(double sx, double sy) const
{
    double h = 0.8 * ((sx - kScaleCentreUm) * tiltX_ + sy * tiltY_);
    for (const Bump& b : bumps_) {
        const double dx = sx - b.x, dy = sy - b.y;
        h += b.amplitude * std::exp(-(dx * dx + dy * dy) * b.inverseTwoSigma2);
    }
    return h * scale_;
}

double Relief::heightAt(double stageX, double stageY) const
{
    return raw(stageX, stageY) - centre_;
}

} // namespace pixmira::wren::sim
