#pragma once
// Picture and view geometry (zoom, thumbnails, tool and measuring
// coordinates) rounds to the nearest integer with halves to even (2.5 -> 2,
// 3.5 -> 4); std::nearbyint does exactly that in the default rounding mode.

#include <cmath>

namespace pixmira {

inline int roundHalfEven(double value)
{
    return static_cast<int>(std::nearbyint(value));
}

} // namespace pixmira
