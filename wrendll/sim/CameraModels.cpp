/*
 * Describes what each simulated model accepts, in one table built at the first request and not
 * changed afterwards. findModel() hands out pointers into it, which therefore stay valid, and the
 * ModelInfo methods check a code against the lists of their own entry. Shutter times are the
 * exception: all models share one table, and an entry only says how far down it may go.
 */
#include "wrendll/sim/CameraModels.h"

#include <algorithm>
#include <array>

namespace pixmira::wren::sim {

namespace {

// In microseconds, longest first, from 16 s to 250. Models refer to it by row, so inserting or
// removing a time means adjusting the two row constants below.
constexpr std::array<int, 49> kShutter = {
    16000000, 13000000, 10000000, 8000000, 6000000, 5000000, 4000000, 3200000, 2500000, 2000000,
    1600000,  1300000,  1000000,  769230,  625000,  500000,  400000,  333333,  250000,  200000,
    166667,   125000,   100000,   76923,   66667,   50000,   40000,   33333,   25000,   20000,
    16667,    12500,    10000,    8000,    6250,    5000,    4000,    3125,    2500,    2000,
    1538,     1250,     1000,     800,     625,     500,     400,     313,     250};

constexpr int kFastestShutterRow = 48;
// Row 42 holds 1000 microseconds; the six shorter times after it are refused by models with this
// limit.
constexpr int kShutterRow1000 = 42;

// The test-shot code 1 is the same small picture on every model.
constexpr ResolutionMode kTestShot{1, 640, 480, PictureFormat::Jpeg, 60, "test shot"};

ResolutionMode jpeg(int code, int w, int h, int q, const char* label)
{
    return {code, w, h, PictureFormat::Jpeg, q, label};
}

ResolutionMode tiff(int code, int w, int h)
{
    return {code, w, h, PictureFormat::Tiff, 0, "TIFF"};
}

// Neither white balance list contains the other: code 2 is only in this one, codes 4 to 9 only in
// the long one.
std::vector<int> shortWhiteBalance()
{
    return {0, 1, 2, 3, 255};
}
std::vector<int> longWhiteBalance()
{
    return {0, 1, 3, 4, 5, 6, 7, 8, 9, 255};
}

// The entries are filled by position, so their values must follow the field order of ModelInfo.
// The number right after the resolutions is in each entry the code of its UHQ mode.
std::vector<ModelInfo> buildModels()
{
    const std::vector<int> compactApertures = {28, 32, 35, 40, 45, 50, 56, 63, 70, 80, 90, 100, 110};
    const std::vector<int> brightApertures = {18, 20, 23, 26, 28, 32, 36, 40, 45, 50, 56, 63, 70, 80};
    const std::vector<int> vxgApertures = {28, 32, 36, 40, 45, 50, 56, 63, 70, 80};
    const std::vector<int> vxhApertures = {32, 35, 40, 45, 50, 56, 71};

    std::vector<ModelInfo> m;
    m.push_back({"VX-A",
                 1,
                 {jpeg(10, 1600, 1200, 95, "UHQ"), jpeg(9, 1600, 1200, 85, "HQ"), jpeg(6, 1024, 768, 85, "NQ1"),
                  jpeg(4, 640, 480, 75, "NQ2"), tiff(36, 1600, 1200), kTestShot},
                 10,
                 71,
                 213,
                 shortWhiteBalance(),
                 compactApertures,
                 kShutterRow1000});
    // These two models differ only in name and number. Resolution codes have no meaning across
    // models: 6 is 1024 x 768 on VX-A but 640 x 480 here, so a code has to be looked up in its own
    // model.
    for (auto [name, number] : {std::pair{"VX-B", 2}, std::pair{"VX-C", 3}}) {
        m.push_back({name,
                     number,
                     {jpeg(3, 2048, 1536, 95, "UHQ"), jpeg(2, 2048, 1536, 85, "HQ"), jpeg(10, 1600, 1200, 85, "NQ1"),
                      jpeg(6, 640, 480, 75, "NQ2"), tiff(37, 2048, 1536), kTestShot},
                     3,
                     71,
                     213,
                     shortWhiteBalance(),
                     compactApertures,
                     kShutterRow1000});
    }
    for (auto [name, number] : {std::pair{"VX-D", 4}, std::pair{"VX-E", 5}}) {
        m.push_back({name,
                     number,
                     {jpeg(14, 2272, 1704, 95, "UHQ"), jpeg(13, 2272, 1704, 85, "HQ"), jpeg(9, 1600, 1200, 85, "NQ1"),
                      jpeg(5, 640, 480, 75, "NQ2"), tiff(38, 2272, 1704), kTestShot},
                     14,
                     71,
                     213,
                     shortWhiteBalance(),
                     compactApertures,
                     kShutterRow1000});
    }
    const std::vector<ResolutionMode> fiveMp = {
        jpeg(16, 2592, 1944, 95, "UHQ"), jpeg(15, 2592, 1944, 85, "HQ"), jpeg(13, 2048, 1536, 85, "NQ1"),
        jpeg(7, 640, 480, 75, "NQ2"),    tiff(39, 2592, 1944),           kTestShot};
    m.push_back({"VX-F", 6, fiveMp, 16, 71, 213, longWhiteBalance(), brightApertures, kShutterRow1000});
    m.push_back({"VX-G", 7, fiveMp, 16, 57, 229, longWhiteBalance(), vxgApertures, kShutterRow1000});
    // The only entry that may use the whole shutter table, down to 250 microseconds.
    m.push_back({"VX-H",
                 8,
                 {jpeg(20, 3264, 2448, 95, "UHQ"), jpeg(19, 3264, 2448, 85, "HQ"), jpeg(2, 2048, 1536, 85, "NQ1"),
                  jpeg(7, 1024, 768, 75, "NQ2"), tiff(48, 3264, 2448), kTestShot},
                 20,
                 71,
                 356,
                 longWhiteBalance(),
                 vxhApertures,
                 kFastestShutterRow});
    return m;
}

const std::vector<ModelInfo>& models()
{
    // Built once even when several threads ask first at the same time, as the language guarantees
    // for a local static.
    static const std::vector<ModelInfo> all = buildModels();
    return all;
}

} // namespace

// Gives null for a code the model does not have; otherwise the pointer refers into this ModelInfo
// and lives no longer than it.
const ResolutionMode* ModelInfo::resolution(int code) const
{
    for (const auto& r : resolutions)
        if (r.code == code)
            return &r;
    return nullptr;
}

// Compares by area and returns the first of equals. UHQ, HQ and TIFF tie on the models above, so
// the UHQ mode listed first wins. The list must not be empty, since the result is dereferenced
// unchecked.
const ResolutionMode& ModelInfo::largest() const
{
    return *std::max_element(resolutions.begin(), resolutions.end(),
                             [](const auto& a, const auto& b) { return a.width * a.height < b.width * b.height; });
}

bool ModelInfo::acceptsWhiteBalance(int code) const
{
    return std::find(whiteBalanceCodes.begin(), whiteBalanceCodes.end(), code) != whiteBalanceCodes.end();
}

bool ModelInfo::acceptsAperture(int code) const
{
    return std::find(apertureCodes.begin(), apertureCodes.end(), code) != apertureCodes.end();
}

// Needs the exact table value: 16667 is accepted, 16666 is not. The limiting row is itself
// included, so 1000 passes at limit 42 and 800 does not. The limit must not exceed the last row,
// 48.
bool ModelInfo::acceptsShutter(int microseconds) const
{
    for (int row = 0; row <= fastestShutterRow; ++row)
        if (kShutter[row] == microseconds)
            return true;
    return false;
}

// The name must match exactly, including case; an unknown one gives null.
const ModelInfo* findModel(std::string_view name)
{
    for (const auto& m : models())
        if (m.name == name)
            return &m;
    return nullptr;
}

// Copies of the names, in table order.
std::vector<std::string> modelNames()
{
    std::vector<std::string> names;
    for (const auto& m : models())
        names.push_back(m.name);
    return names;
}

// Gives the full table whatever the model, so a caller still has to ask acceptsShutter(). The span
// stays valid, as the array lives as long as the program.
std::span<const int> shutterTimes()
{
    return kShutter;
}

} // namespace pixmira::wren::sim
