#pragma once
// The apply step of the resize dialog, without widgets: the picture
// resampled to the new size with the Lanczos3 kernel and support 3, and its
// length per pixel corrected so that calibrated lengths stay the same.

#include "imaging/core/Bitmap24.h"
#include "imaging/core/Progress.h"

namespace pixmira {

// Micrometres per pixel after a resize from oldWidth to newWidth pixels
// (old scale x old width / new width); 0 stays 0 (an uncalibrated picture).
double ResizedScale(double scale, int oldWidth, int newWidth);

struct ResizedPicture {
    Bitmap24 picture;
    double scale = 0;
};

// Resamples `picture` to newWidth x newHeight (each at least 1). Progress is
// reported from the calling thread. Throws what the resampling throws
// (std::bad_alloc, std::invalid_argument for an empty picture).
ResizedPicture ResizePicture(ConstPixelView picture, double scale, int newWidth, int newHeight,
                             const Progress& progress = {});

} // namespace pixmira
