/*
 * Answers lookups over constant tables by scanning them from the top, so row order decides the
 * result where more than one row could match. The device names stay private behind
 * CaptureCardKind, while the colour space and TV standard tables are shared with callers.
 */
#include "video/CaptureCards.h"

#include "common/TextCase.h"

#include <algorithm>

namespace pixmira {

namespace {

struct TDevice {
    const char* Name;
    int Kind;
};

// Entries must be upper case, because they are searched for in an upper-cased name. Being last,
// the short "ATI", which also matches inside "STATION", counts only when no other entry is found.
constexpr TDevice kDevices[] = {
    {"GRAND", 1}, {"LIVE! PRO VIDEO", 1}, {"LIFEVIEW", 3}, {"USB 2.0", 2}, {"WINFAST", 3}, {"ATI", 4},
};

} // namespace

int CaptureCardKind(std::string_view deviceName)
{
    const std::string upper = UpperAscii(deviceName);
    for (const TDevice& device : kDevices)
        if (upper.find(device.Name) != std::string::npos)
            return device.Kind;
    return 0;
}

const std::array<TColorSpace, 11> ColorSpaces = {{
    {32, nullptr, "RGB32 (Non-Planar)"},
    {24, nullptr, "RGB24 (Non-Planar)"},
    {16, nullptr, "RGB16 (555;Non-Planar)"},
    {12, "YV12", "YV12  (Planar; MPEG1/2/4"},
    {12, "I420", "I420  (Planar; MPEG1/2/4"},
    {9, "YVU9", "YVU9  (Planar)"},
    {12, "Y41P", "Y41P  (Planar;'BtYUV')"},
    {16, "YUY2", "YUY2  (Non-Planar)"},
    {16, "UYVY", "UYVY  (Non-Planar)"},
    {16, "YVYU", "YVYU  (Non-Planar)"},
    {0, nullptr, ""},
}};

// Apart from 0 each code is a single bit, and 8 has no row, so a row index cannot be computed from
// a code.
const std::array<TTVFormat, 20> TVFormats = {{
    {0, "None    "},     {1, "NTSC-M  "},     {2, "NTSC-M-J"},      {4, "NTSC-433"},      {16, "PAL-B   "},
    {32, "PAL-D   "},    {64, "PAL-G   "},    {128, "PAL-H   "},    {256, "PAL-I   "},    {512, "PAL-M   "},
    {1024, "PAL-N   "},  {2048, "PAL-60  "},  {4096, "SECAM-B "},   {8192, "SECAM-D "},   {16384, "SECAM-G "},
    {32768, "SECAM-H "}, {65536, "SECAM-K "}, {131072, "SECAM-K1"}, {262144, "SECAM-L "}, {524288, "SECAM-L1"},
}};

std::string TVFormatName(int32_t code)
{
    // Codes are compared whole, not bit by bit: 48 (16 and 32 together) gives an empty string.
    for (const TTVFormat& format : TVFormats)
        if (format.Code == code)
            return format.Name;
    return {};
}

} // namespace pixmira
