#pragma once
// Focus fusion: a series of pictures of one scene taken at several focus
// positions ("slices", nearest first) becomes one picture that is sharp
// everywhere, with a height map that says in which slice each pixel was
// sharpest.
//
// The slices come one at a time from a reader, so memory does not grow with
// their number. See FocusFusion.cpp for the method and its working set.

#include "imaging/codec/PixelSizeMetadata.h"
#include "imaging/core/Bitmap24.h"
#include "imaging/core/Progress.h"
#include "imaging/focus/SliceAlignment.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pixmira {

struct FocusSlice {
    Bitmap24 picture;
    PixelSize pixelSize; // as the slice's file records it; not recorded: {0, 0}
};

struct FocusSliceSource {
    int count = 0;
    // Slice `index` (0 .. count - 1); each is asked for once, in order. May
    // throw (a file that cannot be read or decoded).
    std::function<FocusSlice(int index)> read;
    // What to call slice `index` in messages (its file name); may be empty.
    std::function<std::string(int index)> name;
};

struct FusionOptions {
    bool align = true;
    // Half the side of the square over which sharpness is summed: larger
    // windows decide more steadily on weak texture, smaller ones follow
    // finer relief. 1 ... 5.
    int windowRadius = 3;
    Progress progress;
    // Asked between slices from the calling thread; true ends the fusion
    // with FusionCancelled.
    std::function<bool()> cancelled;
};

// The most slices one fusion takes (the height map holds the slice index in
// 11 bits while it is built).
inline constexpr int kMaxFusionSlices = 2047;

struct FusionResult {
    Bitmap24 picture;    // in the frame of the first slice
    PixelSize pixelSize; // the first slice's
    int sliceCount = 0;
    // Per pixel, rows top first: the position of the sharpest slice,
    // interpolated between slices, as slice index * heightUnitsPerSlice.
    std::vector<uint16_t> height;
    int heightUnitsPerSlice = 1;
    // How each slice lay against the first (identity without alignment).
    std::vector<SliceAlignment> alignment;

    double heightAt(int x, int y) const
    {
        return height[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width()) +
                      static_cast<std::size_t>(x)] /
               double(heightUnitsPerSlice);
    }
};

// A failed fusion; the message names the slice (number and name) where one
// is at fault.
class FusionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FusionCancelled : public FusionError {
public:
    FusionCancelled() : FusionError("Fusion cancelled") {}
};

// Fuses the slices of `source`. Throws FusionError for no slices, too many,
// an empty slice, a slice whose size differs from the first and a slice the
// reader fails on (with the reader's message); FusionCancelled when
// cancelled. Progress: rising percentages per slice, then finished().
FusionResult fuseFocusSeries(const FocusSliceSource& source, const FusionOptions& options = {});

// The height map as a greyscale picture for viewing: the first slice's
// position black, the last white.
Bitmap24 heightPreview(const FusionResult& result);

} // namespace pixmira
