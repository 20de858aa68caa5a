/*
 * Allocates the target picture, has ResampleBitmap fill it and corrects the length per pixel by
 * the ratio of the widths alone.
 */
#include "imaging/ui/ResizePicture.h"

#include "imaging/ops/ResampleBitmap.h"

namespace pixmira {

double ResizedScale(double scale, int oldWidth, int newWidth)
{
    if (newWidth <= 0)
        return scale;
    // Evaluated left to right in double, so nothing truncates: 0.5 from 2000 to 1000 pixels gives
    // 1.0.
    return scale * oldWidth / newWidth;
}

ResizedPicture ResizePicture(ConstPixelView picture, double scale, int newWidth, int newHeight,
                             const Progress& progress)
{
    ResizedPicture result;
    result.picture = Bitmap24(newWidth, newHeight);
    const KernelTableEntry* lanczos = findKernel("Lanczos3");
    ResampleBitmap(picture, result.picture.view(), lanczos->kernel, lanczos->support, progress);
    result.scale = ResizedScale(scale, picture.width, newWidth);
    return result;
}

} // namespace pixmira
