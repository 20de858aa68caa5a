#pragma once
// The main window's geometry rounds to the nearest integer with halves to
// even (2.5 -> 2, 3.5 -> 4), the way the zoom and thumbnail sizes were
// always computed; std::nearbyint does exactly that in the default rounding
// mode.

#include <cmath>

namespace pixmira {

inline int roundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

} // namespace pixmira
