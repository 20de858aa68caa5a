#pragma once
// The effects of the Effects menu: blur and sharpen (integer convolutions with
// fixed kernels), greyscale and negative. Every output pixel is computed from
// the unaltered input, so source and destination may be the same picture.

#include "imaging/core/PixelView.h"
#include "imaging/core/Progress.h"

#include <array>
#include <cstdint>

namespace pixmira {

// A convolution filter record, passed around by value.
struct ConvolutionFilter {
    uint8_t active = 1;     // 1: filter on; any other value copies the picture unchanged
    uint8_t radiusCode = 1; // 1: 3 x 3, 2: 5 x 5, 3: 7 x 7; anything else counts as 1
    // Weights around the centre entry kernel[3][3]; only entries within the
    // radius are used. kernel[row][column], rows top to bottom.
    std::array<std::array<int32_t, 7>, 7> kernel{};
    int32_t divisor = 1;          // 0 copies the picture unchanged
    int32_t bias = 0;             // added after the division
    std::array<char, 128> name{}; // descriptive, zero-padded, not shown anywhere
    uint8_t last = 0;             // always 0
};

// "Blur more (Blur linear)": 5 x 5, divisor 64, bias 0.
ConvolutionFilter BlurFilter();
// "Sharpen more (Sharpen linear)": 3 x 3 with 12 in the centre and -1 around
// it, divisor 4, bias 0.
ConvolutionFilter SharpenFilter();

// Convolves `source` into `destination` (same size; std::invalid_argument
// otherwise). The weighted sums are exact integers per channel; each output
// channel is sum * (1 / divisor) + bias, 255 or more giving 255, below 0
// giving 0, otherwise truncated towards zero. Within r pixels of an edge every
// offset pointing towards that edge is taken from the opposite side of the
// centre pixel; a pixel still outside the picture after that (pictures smaller
// than the kernel) reads as black. A channel whose flag is off is copied from
// the source. An inactive filter or a divisor of 0 copies the picture.
// Source and destination may be the same picture.
//
// Progress: percentages (row / height * 100, rounded half to even) in rising
// order from the calling thread, each value once, then finished().
void ApplyConvolution(ConstPixelView source, PixelView destination, const ConvolutionFilter& filter, bool red,
                      bool green, bool blue, const Progress& progress = {});

// Every pixel becomes grey: all three channels (max + min) / 2 of its blue,
// green and red, rounded down. Same size and progress rules as
// ApplyConvolution.
void ApplyGreyscale(ConstPixelView source, PixelView destination, const Progress& progress = {});

// Every channel v becomes 255 - v. Same size and progress rules as
// ApplyConvolution.
void ApplyNegative(ConstPixelView source, PixelView destination, const Progress& progress = {});

} // namespace pixmira
