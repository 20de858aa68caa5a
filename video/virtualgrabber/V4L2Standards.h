#pragma once
// The analogue TV standard codes of the capture configuration mapped onto
// V4L2 standards, one table for both directions.

#include "wrendll/wire/VideoWire.h"

#include <cstdint>
#include <linux/videodev2.h>
#include <vector>

namespace pixmira {

struct TStandardMapping {
    int32_t Code;    // the configuration's code (a row of TVFormats)
    v4l2_std_id Std; // the V4L2 standard
};

// Every row of TVFormats except "None", in table order.
extern const std::vector<TStandardMapping> StandardMappings;

// The V4L2 standard of a code; 0 for "None" and for codes that are no row.
v4l2_std_id V4L2StandardOf(int32_t code);

// The code of the first row whose standard is in `std`; nullopt-like 0 when
// no row is ("None").
int32_t StandardCodeOf(v4l2_std_id std);

// The codes of every row whose standard is in `available`, in table order.
std::vector<int32_t> AvailableStandardCodes(v4l2_std_id available);

// The frame timing a standard sends: 525-line standards (NTSC, PAL-M,
// PAL-60) as NTSC, all others as PAL.
pixmira::wren::sim::video::Standard AnalogStandardOf(v4l2_std_id std);

} // namespace pixmira
