#pragma once
// TProfile: one named set of camera settings that the camera panel sends in
// one step. There are four: Standard, Microscope, Makro and User, kept in
// config.xml under PixmiraPRO\Config\Profiles (elements "Default",
// "Microscope", "Makro", "User"). The fields are list indices and slider
// positions of the panel, not camera codes.

#include <cstdint>
#include <filesystem>
#include <string>

namespace pixmira {

enum class ProfileKind : uint8_t { Makro = 0, Microscope = 1, Standard = 2, User = 3 };

class TProfile {
public:
    // Stores the kind and loads the profile from `configFile`: missing or
    // non-numeric values take the kind's defaults. Reading never fails.
    TProfile(ProfileKind kind, std::filesystem::path configFile);

    int Zoom = 71;    // zoom position for every model but VX-G and VX-H
    int ZoomVXG = 57; // zoom position on VX-G
    int ZoomVXH = 71; // zoom position on VX-H
    int Flash = 0;    // 0 auto, 1 fill-in, 2 off, 3 red-eye reduction
    int Exposure = 1; // focus mode index: 0 macro, 1 auto, 2 manual
    int Mode = 0;     // metering index: 0 digital multi-zone, 1 spot
    int Resolution = 0;
    int Sensitivity = 0;
    int Correction = 6; // exposure correction index, 6 = none
    int WB = 0;         // white balance list index (the list depends on the model)
    int Focus = 0;      // manual focus position 1..240
    ProfileKind Kind;
    int ApertureSize = 56;   // f-number x 10
    int ShutterSpeed = 8000; // microseconds
    std::string Name;

    // The zoom position this profile uses on a model.
    int ZoomFor(int cameraType) const;

    // Sets the built-in values of Makro, Microscope and Standard (Focus 0
    // for all three); User is left as it is. Name is not changed.
    void RestoreDefaults();

    // Writes the profile into its element, keeping the rest of the file, in
    // one save. Throws FileError; the previous file then stays.
    void Save() const;

    // The element below PixmiraPRO\Config\Profiles.
    const char* ElementName() const;

private:
    void Load();
    std::filesystem::path configFile_;
};

} // namespace pixmira
