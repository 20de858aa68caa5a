/*
 * Turns the choices for a focus series into focus positions and output paths, and keeps those
 * choices in the config file. Planning clamps counts and range ends itself, so it does not depend
 * on the settings having come through the reader. The reader and the writer share one key, the
 * value names and the 0/1 codes, which must change together.
 */
#include "capture/FocusSeriesSettings.h"

#include "capture/FocusSeries.h"
#include "config/XMLConfigFile.h"

#include <algorithm>

namespace pixmira {

namespace {

constexpr const char* kSeriesKey = "PixmiraPRO\\Config\\FocusSeries";

int position(int value)
{
    return std::clamp(value, 1, kFocusPositionMax);
}

int stepsEachSide(const FocusSeriesSettings& s)
{
    // With at most 99 slices this allows (99 - 1) / 2 = 49 steps a side, so both sides and the
    // centre fit the limit.
    return std::clamp(s.stepsEachSide, 0, (kMaxSeriesSlices - 1) / 2);
}

} // namespace

std::pair<int, int> SeriesRange(const FocusSeriesSettings& s, int currentFocus)
{
    if (s.range == FocusSeriesSettings::Range::NearFar)
        return {position(s.nearPosition), position(s.farPosition)};
    // Focus 120 with 2 steps of 4 has a reach of 8 and gives 112 to 128. Near an end the range is
    // cut, not shifted: focus 238 gives 230 to 240.
    const int centre = position(currentFocus), reach = stepsEachSide(s) * std::max(s.step, 1);
    return {position(centre - reach), position(centre + reach)};
}

std::vector<int> PlanSeries(const FocusSeriesSettings& s, int currentFocus, double depthOfField)
{
    if (s.automaticCount && depthOfField > 0.0) {
        const auto [from, to] = SeriesRange(s, currentFocus);
        // The cap wins over the depth of field: when more than 99 slices would be needed,
        // neighbours end up further apart than one depth of field.
        return PlanFocusRange(from, to, std::min(AutomaticSliceCount(from, to, depthOfField), kMaxSeriesSlices));
    }
    if (s.range == FocusSeriesSettings::Range::AroundFocus)
        return PlanAroundFocus(position(currentFocus), stepsEachSide(s), s.step);
    return PlanFocusRange(s.nearPosition, s.farPosition, std::clamp(s.count, 1, kMaxSeriesSlices));
}

std::filesystem::path SeriesLocation(const FocusSeriesSettings& s, const std::string& stamp)
{
    // An empty target means the current working directory.
    const std::filesystem::path folder =
        s.target.empty() ? std::filesystem::path(".") : std::filesystem::path(s.target);
    const std::string name = "focus_series_" + stamp;
    return s.keep == FocusSeriesSettings::Keep::Stack ? folder / (name + ".tif") : folder / name;
}

std::filesystem::path SeriesHeightMapFile(const FocusSeriesSettings& s, const std::filesystem::path& location)
{
    // Stacks of several series share the target folder, so the map carries the stack's name. A
    // folder belongs to one series, so a fixed name is enough there.
    if (s.keep == FocusSeriesSettings::Keep::Stack)
        return location.parent_path() / (location.stem().string() + "_height_map.tif");
    return location / "height_map.tif";
}

FocusSeriesSettings ReadFocusSeriesSettings(const std::filesystem::path& configFile)
{
    const FocusSeriesSettings d;
    TXMLConfigFile file(configFile, "XML");
    file.AutoSave = false; // a reader: the elements are created in memory only
    file.OpenKey(kSeriesKey, true);
    FocusSeriesSettings s;
    // Any stored value other than 0 reads as AroundFocus. The fallback 1 repeats the struct's
    // default and has to follow it if that changes.
    s.range = file.ReadInteger("Range", 1) == 0 ? FocusSeriesSettings::Range::NearFar
                                                : FocusSeriesSettings::Range::AroundFocus;
    s.nearPosition = position(file.ReadInteger("Near", d.nearPosition));
    s.farPosition = position(file.ReadInteger("Far", d.farPosition));
    s.stepsEachSide = std::clamp(file.ReadInteger("StepsEachSide", d.stepsEachSide), 1, (kMaxSeriesSlices - 1) / 2);
    // The largest step, 239, is the distance from position 1 to 240.
    s.step = std::clamp(file.ReadInteger("Step", d.step), 1, kFocusPositionMax - 1);
    s.count = std::clamp(file.ReadInteger("Count", d.count), 2, kMaxSeriesSlices);
    s.automaticCount = file.ReadBool("Automatic", d.automaticCount);
    s.keep = file.ReadInteger("Keep", 1) == 0 ? FocusSeriesSettings::Keep::Folder : FocusSeriesSettings::Keep::Stack;
    s.target = file.ReadString("Target", d.target);
    return s;
}

void WriteFocusSeriesSettings(const std::filesystem::path& configFile, const FocusSeriesSettings& s)
{
    TXMLConfigFile file(configFile, "XML");
    file.AutoSave = false;
    file.BeginUpdate();
    file.OpenKey(kSeriesKey, true);
    // Values are written unclamped; the reader brings them into range.
    file.WriteValue("Range", s.range == FocusSeriesSettings::Range::NearFar ? 0 : 1);
    file.WriteValue("Near", s.nearPosition);
    file.WriteValue("Far", s.farPosition);
    file.WriteValue("StepsEachSide", s.stepsEachSide);
    file.WriteValue("Step", s.step);
    file.WriteValue("Count", s.count);
    file.WriteValue("Automatic", s.automaticCount);
    file.WriteValue("Keep", s.keep == FocusSeriesSettings::Keep::Folder ? 0 : 1);
    file.WriteString("Target", s.target);
    file.EndUpdate();
}

} // namespace pixmira
