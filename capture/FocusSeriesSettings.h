#pragma once
// What the user chooses for a focus series (the dialog's choices without the
// dialog): the range of focus positions, the number of pictures, and how and
// where the slices are kept. Remembered in config.xml beside the profiles.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace pixmira {

struct FocusSeriesSettings {
    enum class Range { NearFar, AroundFocus };
    enum class Keep { Folder, Stack };

    Range range = Range::AroundFocus;
    // Range::NearFar: both ends included.
    int nearPosition = 100;
    int farPosition = 140;
    // Range::AroundFocus: the current focus and this many steps each side.
    int stepsEachSide = 2;
    int step = 4;
    // Pictures over the range (Range::NearFar); the around-focus range has
    // its count from the steps.
    int count = 5;
    // The number of pictures from the depth of field measured in the live
    // video (DepthOfField.h): over the range near to far, or over the steps
    // around the focus, neighbours one depth of field apart.
    bool automaticCount = false;
    Keep keep = Keep::Stack;
    // The folder the series is kept in; each series gets a name of its own
    // there.
    std::string target;
};

inline constexpr int kMaxSeriesSlices = 99;

// The focus positions the settings plan with the focus now at
// `currentFocus`, nearest first as chosen. With the automatic count,
// `depthOfField` (focus positions) sets the count; without a measured one
// (0) the count is the one chosen by hand.
std::vector<int> PlanSeries(const FocusSeriesSettings& settings, int currentFocus, double depthOfField = 0.0);
// The ends of the range the settings cover, in the order chosen.
std::pair<int, int> SeriesRange(const FocusSeriesSettings& settings, int currentFocus);

// Where one series goes inside the target folder: a folder of numbered
// slices, or a stack file, named after `stamp` (the time it starts,
// "20261218_071500").
std::filesystem::path SeriesLocation(const FocusSeriesSettings& settings, const std::string& stamp);
// The height map written beside the slices.
std::filesystem::path SeriesHeightMapFile(const FocusSeriesSettings& settings, const std::filesystem::path& location);

// Remembered choices; out-of-range values read back as the defaults'
// nearest valid ones. Writing throws FileError.
FocusSeriesSettings ReadFocusSeriesSettings(const std::filesystem::path& configFile);
void WriteFocusSeriesSettings(const std::filesystem::path& configFile, const FocusSeriesSettings& settings);

} // namespace pixmira
