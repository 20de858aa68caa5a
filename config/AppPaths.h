#pragma once
// The program's data folder: where config.xml, the legacy config.ini,
// Log.txt, RUDazi.log and tmp.jpg live, and under which the default picture,
// sequence and result folders are placed.
//
// Resolution, on every call (so that tests can point it elsewhere):
//   1. $PIXMIRA_HOME when set and not empty (made absolute);
//   2. $XDG_CONFIG_HOME/pixmira when $XDG_CONFIG_HOME is an absolute path;
//   3. $HOME/.config/pixmira (the home folder of the user's account when
//      $HOME is not set).

#include <filesystem>
#include <string>

namespace pixmira {

// The data folder, without a trailing separator. Not created.
std::filesystem::path dataFolder();

// The data folder as text ending with "/", so that a name can be appended by
// string concatenation ("<folder>/" + "Images").
std::string dataFolderText();

// dataFolder() / "config.xml".
std::filesystem::path configFilePath();

// dataFolder() / "config.ini": the legacy settings file, imported once.
std::filesystem::path legacyConfigFilePath();

// Creates the data folder (and its parents) when missing and returns it.
// Throws FileError (common/AtomicFile.h) when it cannot be created.
std::filesystem::path ensureDataFolder();

// The default working folders: dataFolderText() + "Images", "Sequences" and
// "Results" (no trailing separator). These are only defaults: the options
// store the folders the user chose.
std::string defaultImagesFolder();
std::string defaultSequencesFolder();
std::string defaultResultsFolder();

} // namespace pixmira
