#pragma once
// A slice of a focus series resampled into the first slice's frame, row by
// row as the fusion asks for them: bicubic, in fixed point, with the pass
// down the picture and the pass across vectorised (AVX2 where the processor
// has it, the same to the bit as the plain loops). A correction smaller
// than a fiftieth of a pixel anywhere in the picture is skipped: the
// slice's own rows are handed out.

#include "imaging/core/Bitmap24.h"
#include "imaging/focus/SliceAlignment.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pixmira {

class SliceWarp {
public:
    SliceWarp(const SliceAlignment& alignment, int width, int height);

    // Ints of scratch that row() needs for pictures `width` wide.
    static std::size_t scratchSize(int width) { return 3 * (static_cast<std::size_t>(width) + 2 * kPad); }

    // Row y of the reference frame, sampled from the slice into `out`
    // (3 * width bytes), or the slice's own row when there is nothing to
    // correct.
    const uint8_t* row(const Bitmap24& slice, int y, uint8_t* out, int32_t* scratch) const;

private:
    // Rows of sums are padded by this many columns on each side, repeating
    // the edge column: the taps reach at most one column before the first
    // and two after the last.
    static constexpr int kPad = 2;

    // Across the picture the four source columns of output column x are
    // x + offset - 1 .. x + offset + 2, with the offset constant over long
    // runs (it steps once every 1 / |scale - 1| columns). Within a run the
    // resampling is four contiguous multiply-adds per channel value, which
    // vectorise; the weights are kept per channel value.
    struct Run {
        int begin = 0; // channel values, 3 * column
        int end = 0;
        int shift = 0; // from a channel value to its first tap's in the padded row
    };

    SliceAlignment alignment_;
    bool identity_ = true;
    double cx_ = 0, cy_ = 0;
    std::vector<Run> runs_;
    std::array<std::vector<int32_t>, 4> weights_; // 3 * width each
};

} // namespace pixmira
