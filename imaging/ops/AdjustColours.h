#pragma once
// Brightness, contrast and per-channel colour shift of a 24-bit picture (bytes
// blue, green, red). Both operations are exact integer arithmetic on bytes.

#include "imaging/core/PixelView.h"

#include <array>
#include <cstdint>

namespace pixmira {

// Writes every pixel of the source's size into `destination`:
//   blue'  = clamp(blue  + blueShift  + brightness)
//   green' = clamp(green + greenShift + brightness)
//   red'   = clamp(red   + redShift   + brightness)
// with clamp to 0..255. The destination must be at least as large as the
// source (std::invalid_argument otherwise); it may be the source itself.
// The adjust dialog's values run from -255 to 255; any int is accepted.
void ShiftColours(PixelView destination, ConstPixelView source, int blueShift, int greenShift, int redShift,
                  int brightness);

// The tone table of ApplyContrast: for v in 0..255, q = |128 - v| * contrast / 256
// truncated towards zero, entry = v - q for v <= 126 and v + q for v >= 127,
// clamped to 0..255. Positive contrast spreads values away from 128, negative
// draws them towards it, 0 is the identity.
std::array<uint8_t, 256> ContrastTable(int contrast);

// Passes the selected channels of every pixel of the source through
// ContrastTable(contrast) into `destination`; channels whose flag is off are
// copied unchanged. The destination must be at least as large as the source
// (std::invalid_argument otherwise) and may be the source itself.
void ApplyContrast(PixelView destination, ConstPixelView source, int contrast, bool red = true, bool green = true,
                   bool blue = true);

// The five values of the adjust dialog, each -255..255, 0 meaning unchanged.
struct AdjustValues {
    int brightness = 0;
    int contrast = 0;
    int red = 0;
    int green = 0;
    int blue = 0;

    bool isIdentity() const { return brightness == 0 && contrast == 0 && red == 0 && green == 0 && blue == 0; }
};

// Applies the adjust dialog's values as the main window does on OK: when any
// of red, green, blue or brightness is set, ShiftColours from `source` into
// `destination`, then ApplyContrast in place when contrast is set; when only
// contrast is set, ApplyContrast from `source` into `destination`; when
// nothing is set, a plain copy. Same size rules as ShiftColours.
void ApplyAdjustment(PixelView destination, ConstPixelView source, const AdjustValues& values);

} // namespace pixmira
