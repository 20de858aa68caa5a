/*
 * Answers what a given camera model offers and which code belongs to a choice. The lookups by
 * model hand out parts of the model's row from CameraModelRulesFor, while the shutter times are
 * one table shared by the models, cut off by a maximum row per model.
 */
#include "capture/SettingsTables.h"

#include "capture/CameraModels.h"

namespace pixmira {

int ValidCameraType(int cameraType)
{
    // Both ends are checked: 7 stays 7, while 8 and -1 become 0.
    return cameraType >= 0 && cameraType < kCameraModelCount ? cameraType : 0;
}

std::array<int32_t, 5> ResolutionCodes(int cameraType)
{
    return CameraModelRulesFor(cameraType).resolutionCodes;
}

WhiteBalanceList WhiteBalanceListFor(int cameraType)
{
    return CameraModelRulesFor(cameraType).whiteBalance;
}

std::span<const WhiteBalance> WhiteBalanceItems(WhiteBalanceList list)
{
    switch (list) {
    case WhiteBalanceList::Long:
        return kWhiteBalanceLong;
    case WhiteBalanceList::Short:
        return kWhiteBalanceShort;
    case WhiteBalanceList::None:
        break;
    }
    // None gives an empty span. The other two views point at constant tables, so they stay valid
    // for the whole run.
    return {};
}

ZoomRange ZoomRangeFor(int cameraType)
{
    return CameraModelRulesFor(cameraType).zoom;
}

const ApertureTable& ApertureTableFor(int cameraType)
{
    // Returns the shared table itself, not a copy, so the model's row must hold a non-null
    // pointer.
    return *CameraModelRulesFor(cameraType).apertures;
}

// The double quote in the first rows is part of the text (seconds).
const std::array<ShutterSpeed, 49> kShutterSpeeds = {{
    {16000000, "16\""}, {13000000, "13\""}, {10000000, "10\""}, {8000000, "8\""},   {6000000, "6\""},
    {5000000, "5\""},   {4000000, "4\""},   {3200000, "3.2\""}, {2500000, "2.5\""}, {2000000, "2\""},
    {1600000, "1.6\""}, {1300000, "1.3\""}, {1000000, "1\""},   {769230, "1/1.3"},  {625000, "1/1.6"},
    {500000, "1/2"},    {400000, "1/2.5"},  {333333, "1/3"},    {250000, "1/4"},    {200000, "1/5"},
    {166667, "1/6"},    {125000, "1/8"},    {100000, "1/10"},   {76923, "1/13"},    {66667, "1/15"},
    {50000, "1/20"},    {40000, "1/25"},    {33333, "1/30"},    {25000, "1/40"},    {20000, "1/50"},
    {16667, "1/60"},    {12500, "1/80"},    {10000, "1/100"},   {8000, "1/125"},    {6250, "1/160"},
    {5000, "1/200"},    {4000, "1/250"},    {3125, "1/320"},    {2500, "1/400"},    {2000, "1/500"},
    {1538, "1/650"},    {1250, "1/800"},    {1000, "1/1000"},   {800, "1/1250"},    {625, "1/1600"},
    {500, "1/2000"},    {400, "1/2500"},    {313, "1/3200"},    {250, "1/4000"},
}};

int ShutterMaximumFor(int cameraType)
{
    return CameraModelRulesFor(cameraType).shutterMaximum;
}

int ShutterRowOf(int32_t microseconds)
{
    // Only an exact time matches: 8000 gives row 33 (1/125), 16667 gives row 30, but 16666 gives
    // -1. The model plays no part, so 250 gives row 48 even where ShutterMaximumFor ends at 42.
    for (std::size_t i = 0; i < kShutterSpeeds.size(); ++i)
        if (kShutterSpeeds[i].microseconds == microseconds)
            return static_cast<int>(i);
    return -1;
}

} // namespace pixmira
