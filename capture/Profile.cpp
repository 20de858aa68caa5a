/*
 * Moves one set of camera settings between memory and its element in the XML configuration file.
 * The kind chosen at construction decides the element and the built-in values; Load fills the
 * fields from the file with those values as fallback, and Save writes the fields back.
 * RestoreDefaults changes the fields in memory only, so it needs a Save to last.
 */
#include "capture/Profile.h"

#include "capture/CameraModels.h"
#include "capture/SettingsTables.h"
#include "config/XMLConfigFile.h"

namespace pixmira {

namespace {

// The rows in defaultsOf are filled by position, so a field added or moved here must be added or
// moved in each of them.
struct ProfileDefaults {
    const char* name;
    int zoom, zoomVXG, zoomVXH, flash, exposure, mode, focus;
};

// The values a missing attribute takes, by kind. Resolution, Sensitivity and
// WB default to 0, Correction to 6, ApertureSize to 56 and ShutterSpeed to
// 8000 for every kind.
ProfileDefaults defaultsOf(ProfileKind kind)
{
    switch (kind) {
    case ProfileKind::Makro:
        return {"Macro", 71, 57, 71, 0, 0, 1, 0};
    case ProfileKind::Microscope:
        return {"Microscope", 210, 195, 356, 2, 1, 0, 240};
    case ProfileKind::Standard:
        return {"Standard", 71, 57, 71, 0, 1, 0, 0};
    case ProfileKind::User:
        break;
    }
    // Reached for User, and also for a value outside the enum, so the function returns a full row
    // for whatever it is given.
    return {"Custom", 71, 57, 71, 0, 1, 0, 0};
}

constexpr const char* kProfilesKey = "PixmiraPRO\\Config\\Profiles";

} // namespace

TProfile::TProfile(ProfileKind kind, std::filesystem::path configFile) : Kind(kind), configFile_(std::move(configFile))
{
    // Load reads Kind and configFile_, which the initializer list has set by now.
    Load();
}

const char* TProfile::ElementName() const
{
    // These names are the keys of saved data: after changing one, Load would no longer find the
    // stored element and would fall back to the defaults.
    switch (Kind) {
    case ProfileKind::Makro:
        return "Makro";
    case ProfileKind::Microscope:
        return "Microscope";
    case ProfileKind::Standard:
        return "Default";
    case ProfileKind::User:
        break;
    }
    return "User";
}

int TProfile::ZoomFor(int cameraType) const
{
    // With the built-in Microscope values this gives 195 for a VXG model, 356 for a VXH model and
    // 210 for the rest.
    switch (CameraModelRulesFor(cameraType).profileZoom) {
    case ProfileZoomField::VXG:
        return ZoomVXG;
    case ProfileZoomField::VXH:
        return ZoomVXH;
    case ProfileZoomField::Common:
        break;
    }
    return Zoom;
}

void TProfile::Load()
{
    const ProfileDefaults d = defaultsOf(Kind);
    TXMLConfigFile file(configFile_, "XML");
    file.AutoSave = false; // a reader: the elements are created in memory only
    file.OpenKey(kProfilesKey, true);
    // Opened below the profiles key of the line before, so the order of the two calls matters.
    file.OpenKey(ElementName(), true);
    // Only the User profile's name is the user's; the others are fixed.
    Name = Kind == ProfileKind::User ? file.ReadString("Name", d.name) : d.name;
    Zoom = file.ReadInteger("Zoom", d.zoom);
    ZoomVXG = file.ReadInteger("ZoomVXG", d.zoomVXG);
    ZoomVXH = file.ReadInteger("ZoomVXH", d.zoomVXH);
    Flash = file.ReadInteger("Flash", d.flash);
    Exposure = file.ReadInteger("Exposure", d.exposure);
    Mode = file.ReadInteger("Mode", d.mode);
    Resolution = file.ReadInteger("Resolution", 0);
    Sensitivity = file.ReadInteger("Sensitivity", 0);
    Correction = file.ReadInteger("Correction", kZeroCorrectionIndex);
    WB = file.ReadInteger("WB", 0);
    Focus = file.ReadInteger("Focus", d.focus);
    ApertureSize = file.ReadInteger("ApertureSize", 56);
    ShutterSpeed = file.ReadInteger("ShutterSpeed", 8000);
}

void TProfile::RestoreDefaults()
{
    if (Kind == ProfileKind::User)
        return;
    const ProfileDefaults d = defaultsOf(Kind);
    Zoom = d.zoom;
    ZoomVXG = d.zoomVXG;
    ZoomVXH = d.zoomVXH;
    Flash = d.flash;
    Exposure = d.exposure;
    Mode = d.mode;
    Resolution = 0;
    Sensitivity = 0;
    Correction = kZeroCorrectionIndex;
    WB = 0;
    // After a Save the stored 0 counts as a present value, so the next Load yields 0 and not 240.
    Focus = 0; // also for Microscope, whose value read from an empty file is 240
    ApertureSize = 56;
    ShutterSpeed = 8000;
}

void TProfile::Save() const
{
    TXMLConfigFile file(configFile_, "XML");
    file.AutoSave = false;
    file.BeginUpdate();
    file.OpenKey(kProfilesKey, true);
    file.OpenKey(ElementName(), true);
    file.WriteString("Name", Name);
    // A new setting needs a row here, a read in Load under the same key and a value in
    // RestoreDefaults.
    const std::pair<const char*, int> values[] = {
        {"Zoom", Zoom},
        {"ZoomVXG", ZoomVXG},
        {"ZoomVXH", ZoomVXH},
        {"Flash", Flash},
        {"Exposure", Exposure},
        {"Mode", Mode},
        {"Resolution", Resolution},
        {"Sensitivity", Sensitivity},
        {"Correction", Correction},
        {"WB", WB},
        {"Focus", Focus},
        {"ApertureSize", ApertureSize},
        {"ShutterSpeed", ShutterSpeed},
    };
    for (const auto& [key, value] : values)
        file.WriteString(key, std::to_string(value));
    file.EndUpdate();
}

} // namespace pixmira
