#pragma once
// The slide's depth and the optics that image it: a smooth relief over the
// stage (a tilt plus a few broad bumps), the focal plane that the focus
// position selects, the blur that a point away from that plane gets, and the
// slight change of magnification with focus (breathing).
//
// Heights are in stage micrometres, measured from the height of the field's
// centre (the 500 um mark), so at focus position `focusOffset` the centre of
// the field is sharp. One focus step moves the focal plane by kFocusStepUm.
// The blur is a Gaussian whose width grows with the distance from the focal
// plane times the objective's aperture, which grows with the zoom: a higher
// magnification has a shallower depth of field.

#include <cstdint>

namespace pixmira::wren::sim {

// Focal plane travel per focus position.
constexpr double kFocusStepUm = 2.0;
// A blur circle this small (radius, on the stage) still counts as sharp.
constexpr double kSharpRadiusUm = 1.0;
// The breathing a relief gets unless --breathing says otherwise.
constexpr double kDefaultBreathingPercent = 0.5;

struct SlideRelief {
    double reliefUm = 0.0;                              // 0: the flat slide, no blur, no breathing
    int focusOffset = 121;                              // focus position at which the centre is sharp
    double breathingPercent = kDefaultBreathingPercent; // magnification change per 100 positions
    uint32_t seed = 1;                                  // places the relief's bumps

    bool active() const { return reliefUm > 0.0; }
};

// Blur radius on the stage per micrometre of defocus at a zoom code.
double apertureSlope(int zoom);
// The range of heights around the focal plane that stays sharp, in um.
double depthOfFieldUm(int zoom);
// Focal plane height (um, relative to the field's centre) at a focus position.
double focalPlaneUm(const SlideRelief& depth, int focusPosition);
// Magnification relative to the one at `focusOffset`.
double magnificationAt(const SlideRelief& depth, int focusPosition);

// The relief: height of a stage point, zero at the field's centre.
class Relief {
public:
    explicit Relief(double reliefUm, uint32_t seed);
    double heightAt(double stageX, double stageY) const;

private:
    double raw(double stageX, double stageY) const;

    static constexpr int kBumps = 9;
    struct Bump {
        double x, y, inverseTwoSigma2, amplitude;
    };
    double tiltX_ = 0, tiltY_ = 0;
    Bump bumps_[kBumps]{};
    double scale_ = 0;
    double centre_ = 0;
};

} // namespace pixmira::wren::sim
