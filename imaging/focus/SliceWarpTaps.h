#pragma once
// The slice warp's pass down the picture, on each path a processor may
// take. The warp itself always takes the widest the processor has; naming
// the paths lets them be compared with each other, as they must give the
// same bits.

#include <cstdint>

namespace pixmira {

enum class WarpTapsPath { Plain, Avx2 };

// Whether this build and this processor can run `path`.
bool WarpTapsPathAvailable(WarpTapsPath path);

// Four source rows weighted by `weight` (12-bit fixed point, summing to
// 4096) into `count` sums with 8 bits of fraction. `path` must be available.
void VerticalWarpTaps(WarpTapsPath path, const uint8_t* const* rows, const int32_t* weight, int count, int32_t* sums);

} // namespace pixmira
