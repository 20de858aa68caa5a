/*
 * Maps rectangles dragged over the displayed picture to picture pixels, either by one zoom factor
 * with the corners kept as dragged or by a separate factor for each direction with the corners
 * ordered first.
 */
#include "ToolGeometry.h"

#include "imaging/core/Rounding.h"

#include <algorithm>

namespace pixmira {

TRect Normalize(const TRect& rect)
{
    return {std::min(rect.Left, rect.Right), std::min(rect.Top, rect.Bottom), std::max(rect.Left, rect.Right),
            std::max(rect.Top, rect.Bottom)};
}

TRect ToPicture(const TRect& rect, double zoom)
{
    return {roundHalfEven(rect.Left / zoom), roundHalfEven(rect.Top / zoom), roundHalfEven(rect.Right / zoom),
            roundHalfEven(rect.Bottom / zoom)};
}

PictureRect SelectionToPicture(const TRect& selection, int displayedWidth, int displayedHeight, int pictureWidth,
                               int pictureHeight)
{
    // Nothing is displayed, so the empty rectangle comes back instead of a division by zero.
    if (displayedWidth <= 0 || displayedHeight <= 0)
        return {};
    const TRect r = Normalize(selection);
    // A picture 1000 wide displayed 400 wide gives 2.5, so Left 10 becomes 25.
    const double horizontal = static_cast<double>(pictureWidth) / displayedWidth;
    const double vertical = static_cast<double>(pictureHeight) / displayedHeight;
    return {roundHalfEven(r.Left * horizontal), roundHalfEven(r.Top * vertical), roundHalfEven(r.Right * horizontal),
            roundHalfEven(r.Bottom * vertical)};
}

} // namespace pixmira
