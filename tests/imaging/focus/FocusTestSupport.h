#pragma once
// Synthetic pictures for the focus tests: a texture with detail at every
// scale, blurring with a Gaussian, and focus series of a surface of known
// height.

#include "imaging/core/Bitmap24.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace pixmira::test {

// Coloured blobs, lines and fine noise: sharp detail everywhere, so every
// focus measure and every fusion sees where it is in focus.
Bitmap24 texturedPicture(int width, int height, uint32_t seed = 11);

// A Gaussian blur of standard deviation `sigma` pixels (0 copies), edges
// extended.
Bitmap24 gaussianBlur(const Bitmap24& picture, double sigma);

// A focus series: slice k is focused at depth k; each pixel of it is taken
// from the truth blurred by |height(x, y) - k| * blurPerStep (a stack of
// blurs, interpolated between whole sigmas), and the slice is then scaled
// about the centre by 1 + breathing * k (0: no breathing).
struct FocusSeries {
    Bitmap24 truth;
    std::vector<float> height; // per pixel, in slices
    std::vector<Bitmap24> slices;
    // What a perfect height estimate gives: per pixel, the (unscaled) slice
    // nearest the true height.
    Bitmap24 oracle;
    // The same from the slices scaled back with their true breathing: what
    // perfect alignment can recover once the slices have been resampled
    // twice (equal to `oracle` without breathing).
    Bitmap24 alignedOracle;
};
// `editScene`, when given, changes the scene before it is blurred.
FocusSeries makeFocusSeries(int width, int height, int sliceCount, double blurPerStep, double breathing,
                            uint32_t seed = 5, const std::function<void(Bitmap24&)>& editScene = {});

// A picture scaled by `scale` about its centre, bicubic, edges extended.
Bitmap24 scaledAboutCentre(const Bitmap24& picture, double scale);

// Peak signal-to-noise ratio over all channels in dB, leaving out `margin`
// pixels at each edge (where scaled slices have no data).
double psnr(const Bitmap24& a, const Bitmap24& b, int margin = 0);

} // namespace pixmira::test
