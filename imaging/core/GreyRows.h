#pragma once
// Grey samples spread into 24-bit rows: each sample becomes the blue, green
// and red of its pixel. Byte shuffles do sixteen pixels at a time where the
// processor has them.

#include <cstddef>
#include <cstdint>

namespace pixmira {

// Writes `count` pixels to `out` (3 * count bytes) from `count` 8-bit samples,
// each inverted first (255 - v) when `invert`.
void SpreadGreyRow8(const uint8_t* samples, std::size_t count, bool invert, uint8_t* out);

// The same from 16-bit samples (two bytes each, big- or little-endian),
// through their high bytes.
void SpreadGreyRow16(const uint8_t* samples, bool bigEndian, std::size_t count, bool invert, uint8_t* out);

} // namespace pixmira
