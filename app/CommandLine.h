#pragma once
// pixmira's command line, read before Qt starts: --help and --version answer
// without a display, and a mistyped option ends the program before it takes
// the data folder or contacts a camera.

#include <string>
#include <vector>

namespace pixmira {

struct StartOptions {
    // Empty when not given: the stored choice or the desktop's decides.
    std::string language;
    // The picture to open. `--open FILE...` (a desktop entry's file list)
    // opens the first; the main window holds one picture.
    std::string openFile;
    bool reloadConfig = false;
    bool startupCheck = false;
};

struct ParsedStartCommand {
    enum class Outcome { Start, Help, Version, Error };
    Outcome outcome = Outcome::Start;
    StartOptions options;
    std::string error; // for Outcome::Error: what was wrong, naming the argument
};

// Reads the arguments after the program's name. The first argument is the
// debug switch's place when it holds "DEBUG" in any case (the log and the
// camera log decide themselves whether it switches them on); the words after
// it are the camera log's switch and are taken as they are. Any other word is
// refused.
// Qt's own options (-platform, -style, ...) are left to Qt.
ParsedStartCommand parseStartCommand(const std::vector<std::string>& args);

// The --help text.
std::string startUsageText();

} // namespace pixmira
