/*
 * Translates between numeric standard codes and V4L2 standard bits by scanning one table, and
 * reduces a V4L2 mask to the NTSC or PAL choice of the simulated video.
 */
#include "video/virtualgrabber/V4L2Standards.h"

namespace pixmira {

// Order matters: StandardCodeOf returns the first match, and AvailableStandardCodes lists codes in
// this order.
const std::vector<TStandardMapping> StandardMappings = {
    {1, V4L2_STD_NTSC_M},        {2, V4L2_STD_NTSC_M_JP},    {4, V4L2_STD_NTSC_443},      {16, V4L2_STD_PAL_B},
    {32, V4L2_STD_PAL_D},        {64, V4L2_STD_PAL_G},       {128, V4L2_STD_PAL_H},       {256, V4L2_STD_PAL_I},
    {512, V4L2_STD_PAL_M},       {1024, V4L2_STD_PAL_N},     {2048, V4L2_STD_PAL_60},     {4096, V4L2_STD_SECAM_B},
    {8192, V4L2_STD_SECAM_D},    {16384, V4L2_STD_SECAM_G},  {32768, V4L2_STD_SECAM_H},   {65536, V4L2_STD_SECAM_K},
    {131072, V4L2_STD_SECAM_K1}, {262144, V4L2_STD_SECAM_L}, {524288, V4L2_STD_SECAM_LC},
};

v4l2_std_id V4L2StandardOf(int32_t code)
{
    // Codes match exactly, so a combination such as 48 yields 0.
    for (const TStandardMapping& m : StandardMappings)
        if (m.Code == code)
            return m.Std;
    return 0;
}

int32_t StandardCodeOf(v4l2_std_id std)
{
    // Any shared bit matches: V4L2_STD_PAL holds several bits and gives 16, from its PAL_B entry.
    for (const TStandardMapping& m : StandardMappings)
        if ((m.Std & std) != 0)
            return m.Code;
    return 0;
}

std::vector<int32_t> AvailableStandardCodes(v4l2_std_id available)
{
    std::vector<int32_t> codes;
    for (const TStandardMapping& m : StandardMappings)
        if ((m.Std & available) != 0)
            codes.push_back(m.Code);
    return codes;
}

pixmira::wren::sim::video::Standard AnalogStandardOf(v4l2_std_id std)
{
    // Decided by line count, so PAL_M gives NTSC; an empty or mixed mask gives PAL.
    return (std & V4L2_STD_525_60) != 0 && (std & V4L2_STD_625_50) == 0 ? pixmira::wren::sim::video::Standard::NTSC
                                                                        : pixmira::wren::sim::video::Standard::PAL;
}

} // namespace pixmira
