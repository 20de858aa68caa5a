#pragma once
// Red-green-blue samples turned into the blue-green-red order of 24-bit
// rows. Byte shuffles do five pixels at a time where the processor has them.

#include <cstddef>
#include <cstdint>

namespace pixmira {

// Writes `count` pixels to `out` (3 * count bytes) from `count` pixels of
// 8-bit red, green and blue at `rgb`. The two may not overlap.
void RgbToBgrRow(const uint8_t* rgb, std::size_t count, uint8_t* out);

} // namespace pixmira
