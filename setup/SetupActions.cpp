/*
 * Moves the wizard's choices between a SetupChoices value and the data folder. Each public
 * function builds its own TOptions for the folder, so calls share nothing but the files on disk.
 * The two writing functions save the options first and create the folders afterwards, so a
 * FileError about a folder arrives when config.xml is already written.
 */
#include "setup/SetupActions.h"

#include "common/AtomicFile.h"
#include "common/ui/Language.h"
#include "config/Options.h"

#include <system_error>

namespace pixmira {

namespace {

void createFolder(const std::string& folder)
{
    // An empty name means there is nothing to create, not a failure.
    if (folder.empty())
        return;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The second test catches a name that exists but is not a folder, in case create_directories
    // reports no error for it.
    if (error || !std::filesystem::is_directory(folder))
        throw FileError("Cannot create the folder " + folder + ": " +
                        (error ? error.message() : std::string("a file of that name is in the way")));
}

} // namespace

SetupChoices currentSetupChoices(const std::filesystem::path& folder)
{
    TOptions options(folder);
    std::error_code error;
    // Only config.xml is read here: importing config.ini is the program's job.
    if (std::filesystem::exists(options.ConfigFileName(), error) &&
        !std::filesystem::exists(options.LegacyFileName(), error)) {
        options.Load();
        options.DoNotSave = true;
    }
    return {options.CameraType, options.SaveFolder, options.SaveTimerFolder, options.SaveResultFolder,
            readLanguageSetting(options.ConfigFileName())};
}

void applySetupChoices(const std::filesystem::path& folder, const SetupChoices& choices)
{
    TOptions options(folder);
    // Save writes the whole set of options, so the stored ones are loaded first; otherwise those
    // the wizard does not ask for would fall back to defaults.
    options.Load();
    options.CameraType = choices.CameraType;
    options.SaveFolder = choices.SaveFolder;
    options.SaveTimerFolder = choices.SaveTimerFolder;
    options.SaveResultFolder = choices.SaveResultFolder;
    options.Save();
    writeLanguageSetting(options.ConfigFileName(), choices.Language);
    createFolder(choices.SaveFolder);
    createFolder(choices.SaveTimerFolder);
    createFolder(choices.SaveResultFolder);
}

DefaultConfigResult writeDefaultConfig(const std::filesystem::path& folder, bool force)
{
    TOptions options(folder);
    std::error_code error;
    if (!force && std::filesystem::exists(options.ConfigFileName(), error))
        return DefaultConfigResult::AlreadyPresent;
    // Nothing was loaded into these options, so the constructor's defaults are what gets stored,
    // with force also over an existing file.
    options.Save();
    createFolder(options.SaveFolder);
    createFolder(options.SaveTimerFolder);
    createFolder(options.SaveResultFolder);
    return DefaultConfigResult::Written;
}

} // namespace pixmira
