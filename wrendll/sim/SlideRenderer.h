#pragma once
// The synthetic specimen under the simulated camera: a stage micrometer (a
// 1 mm scale in 100 divisions of 10 um, labelled every 100 um) lying across
// a smear of stained cells. Everything is placed in stage coordinates (um),
// so the optical zoom changes the field of view and the picture size only
// changes the sampling: measuring on a picture gives true micrometres.
//
// Geometry: the field of view is centred on the 500 um mark of the scale.
// Its width is kFieldConstant / zoom micrometres; pixels are square. In pixel
// coordinates where pixel i has its centre at i (it covers i - 0.5 .. i + 0.5)
// a stage point (sx, sy) lies at
//   x = (width - 1) / 2 + (sx - 500) / umPerPixel
//   y = (height - 1) / 2 + sy / umPerPixel
// The scale's baseline runs along sy = 0; division k (0..100) is a tick at
// sx = 10 k rising from the baseline towards negative sy.

#include "imaging/core/Bitmap24.h"

#include <array>
#include <cstdint>

namespace pixmira::wren::sim {

// Field width in micrometres times the optical zoom code.
constexpr double kFieldConstant = 85200.0;
constexpr double kScaleCentreUm = 500.0;
constexpr double kDivisionUm = 10.0;
constexpr int kDivisions = 100;

double fieldWidthMicrometres(int zoom);
double micrometresPerPixel(int zoom, int pictureWidth);

struct SpecimenGeometry {
    double umPerPixel = 1.0;
    double centreX = 0.0; // pixel position of the 500 um mark
    double centreY = 0.0; // pixel row of the baseline

    double pixelX(double stageX) const { return centreX + (stageX - kScaleCentreUm) / umPerPixel; }
    double pixelY(double stageY) const { return centreY + stageY / umPerPixel; }
};

SpecimenGeometry specimenGeometry(int zoom, int width, int height);

// How the camera sees the specimen in one shot.
struct ShotConditions {
    int zoom = 71;
    double exposure = 1.0;                   // light reaching the sensor relative to a correct exposure
    std::array<double, 3> gains{1., 1., 1.}; // blue, green, red channel gains (white balance)
    double noise = 1.5;                      // sensor noise amplitude in grey levels
    uint32_t seed = 1;                       // noise pattern of this shot
    // Depth (SlideRelief.h): a relief of this span blurs what lies away
    // from the focal plane; 0 is the flat slide, sharp everywhere.
    double reliefUm = 0.0;
    uint32_t reliefSeed = 1;
    double focalPlaneUm = 0.0;  // relative to the height of the field's centre
    double magnification = 1.0; // focus breathing: the field shrinks as it grows
};

// Renders the specimen into `out`, which keeps its size (set it first).
void renderSpecimen(const ShotConditions& shot, pixmira::Bitmap24& out);

} // namespace pixmira::wren::sim
