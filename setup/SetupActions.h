#pragma once
// What the set-up wizard does, without widgets: read the current choices,
// write them into config.xml through the options, and write a default
// config.xml for `pixmira-setup --defaults`.

#include <filesystem>
#include <string>

namespace pixmira {

// The choices the wizard asks for.
struct SetupChoices {
    int CameraType = 0; // index into CameraModelNames
    std::string SaveFolder;
    std::string SaveTimerFolder;
    std::string SaveResultFolder;
    // The interface language of the program: "en", "cs", or empty to follow
    // the desktop's.
    std::string Language;
};

// The choices stored in the data folder `folder`, or the defaults when there
// is no config.xml. Writes nothing.
SetupChoices currentSetupChoices(const std::filesystem::path& folder);

// Stores the choices in folder/config.xml (the other options and the other
// sections of the file are kept) and creates the three folders when missing.
// Throws FileError with a message for the user when either fails.
void applySetupChoices(const std::filesystem::path& folder, const SetupChoices& choices);

enum class DefaultConfigResult { Written, AlreadyPresent };

// Writes folder/config.xml with the default options and creates the default
// folders. An existing config.xml is left alone unless `force`; with `force`
// its options are reset to the defaults while its other sections
// (calibrations, camera profiles, capture device) are kept. Throws FileError.
DefaultConfigResult writeDefaultConfig(const std::filesystem::path& folder, bool force);

} // namespace pixmira
