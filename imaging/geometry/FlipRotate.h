#pragma once
// Turning and mirroring 24-bit pictures without resampling. Each operation
// returns a new picture; the source is left unchanged. Rows are spread over
// the imaging threads; progress is reported from the calling thread only.

#include "imaging/core/Bitmap24.h"
#include "imaging/core/Progress.h"

#include <stdexcept>

namespace pixmira {

class EBitmapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A copy of `source` turned upside down when `flip` is set and mirrored left
// to right when `reverse` is set (both: a half turn). Progress goes from the
// share of rows done to 100, then finished() is called once. Throws
// EBitmapError("Can Flip/Reverse only 24-bit bitmap") for a view without
// pixels data.
Bitmap24 FlipReverse(bool flip, bool reverse, ConstPixelView source, const Progress& progress = {});

// `source` turned counter-clockwise by `angle` degrees, a non-negative
// multiple of 90 (360 acts as 0, 450 as 90); for 90 and 270 the width and
// height are exchanged. Throws EBitmapError("Rotate90:  Angle not positive
// multiple of 90 degrees") before any progress for another angle.
Bitmap24 Rotate90(int angle, ConstPixelView source, const Progress& progress = {});

} // namespace pixmira
