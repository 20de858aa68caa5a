#pragma once
// Defocus blur for the simulated camera: each pixel of a rendered picture is
// blurred by its own amount, from the height of the stage point it shows
// against the focal plane.
//
// A blur per pixel is approximated by a few pictures blurred as a whole by
// Gaussians of growing width (0, 0.5, 1, 2, 4 ... pixels) (extended box
// filters, three passes, cost independent of the width), and for every pixel
// a linear blend of the two levels around its width. Only the levels around
// the widths that occur are made, each from the sharp picture; the wide ones
// on a shrunk copy, enlarged again. Only two levels are held at a time.

#include "imaging/core/Bitmap24.h"
#include "wrendll/sim/SlideRelief.h"
#include "wrendll/sim/SlideRenderer.h"

#include <memory>

namespace pixmira::wren::sim {

// The widest blur (Gaussian sigma in pixels) the levels reach; points further
// from focus get this one.
constexpr double kMaxBlurSigmaPx = 32.0;

// Gaussian sigma in pixels for a point `defocusUm` from the focal plane.
double blurSigmaPixels(double defocusUm, int zoom, double umPerPixel);

// Blurs `picture` (showing the stage under `geo`) for the focal plane at
// `focalPlaneUm` over `relief`.
void applyDefocus(pixmira::Bitmap24& picture, const SpecimenGeometry& geo, int zoom, const Relief& relief,
                  double focalPlaneUm);

// The blur levels of one sharp picture, each made when first needed and then
// kept: the same picture blurred for another focal plane costs only the
// blend. Gives what applyDefocus gives for the picture; holds every level
// made, so it is meant for pictures the size of a video frame.
class DefocusLevels {
public:
    explicit DefocusLevels(const pixmira::Bitmap24& sharp);
    ~DefocusLevels();
    DefocusLevels(const DefocusLevels&) = delete;
    DefocusLevels& operator=(const DefocusLevels&) = delete;

    // `picture` becomes the sharp picture blurred for the focal plane at
    // `focalPlaneUm` over `relief`, the picture showing the stage under `geo`.
    void render(pixmira::Bitmap24& picture, const SpecimenGeometry& geo, int zoom, const Relief& relief,
                double focalPlaneUm);

private:
    struct Levels;
    std::unique_ptr<Levels> levels_;
};

// Blurs the whole picture by one Gaussian of `sigma` pixels.
void gaussianBlur(pixmira::Bitmap24& picture, double sigma);

// Blurs the whole picture by `sigma` pixels as a level above is made: a wide
// blur on a shrunk copy.
void defocusLevelBlur(pixmira::Bitmap24& picture, double sigma);

} // namespace pixmira::wren::sim
