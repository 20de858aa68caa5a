/*
 * Turns the program's arguments into a ParsedStartCommand in one pass from left to right.
 * parseStartCommand matches each argument against the program's own options first, then against
 * the tables of Qt's options, which it steps over, and lastly refuses what is left. The first
 * mistake, --help or --version ends the pass, so nothing after it is looked at. A DEBUG word in
 * front changes the rules: stray words are then passed over instead of refused.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace pixmira {

namespace {

// Options that QApplication reads and removes itself; Qt takes them with one
// or two dashes.
constexpr std::array kQtOptionsWithValue = {
    "platform",    "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "style",  "stylesheet",
    "display",     "geometry",           "title",         "name"};
constexpr std::array kQtFlags = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
// The "=" is part of each entry, so a bare "style" does not match here and is taken as an option
// whose value is the next argument.
constexpr std::array kQtOptionsWithJoinedValue = {"style=", "stylesheet=", "qmljsdebugger="};

// The option's name without its dashes when it is one of Qt's, else empty.
std::string_view qtOptionName(std::string_view argument)
{
    if (!argument.starts_with('-'))
        return {};
    // Both "-style" and "--style" give "style". A lone "-" gives an empty name, which is in none
    // of the tables.
    argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
    return argument;
}

bool isQtFlag(std::string_view name)
{
    // At least one character must follow the "=": "style=fusion" is taken, while "style=" matches
    // nothing and ends up as an unknown option.
    return std::find(kQtFlags.begin(), kQtFlags.end(), name) != kQtFlags.end() ||
           std::any_of(
               kQtOptionsWithJoinedValue.begin(), kQtOptionsWithJoinedValue.end(),
               [&](std::string_view prefix) { return name.starts_with(prefix) && name.size() > prefix.size(); });
}

bool isQtOptionWithValue(std::string_view name)
{
    return std::find(kQtOptionsWithValue.begin(), kQtOptionsWithValue.end(), name) != kQtOptionsWithValue.end();
}

// Whether `text` holds "DEBUG" in any case: the debug switch's place, even
// when a near miss leaves the log off ("debug1" starts the program as before).
bool isDebugSwitchWord(std::string_view text)
{
    // toupper is defined only for unsigned char values and EOF, so a char that is negative, as in
    // UTF-8 text, is converted first.
    const auto upper = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
    std::string folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(), upper);
    return folded.find("DEBUG") != std::string::npos;
}

ParsedStartCommand failure(std::string message)
{
    // A fresh result, so that options read before the mistake are not handed on with the error.
    ParsedStartCommand result;
    result.outcome = ParsedStartCommand::Outcome::Error;
    result.error = std::move(message);
    return result;
}

} // namespace

ParsedStartCommand parseStartCommand(const std::vector<std::string>& args)
{
    ParsedStartCommand result;
    StartOptions& options = result.options;
    const bool debugSwitch = !args.empty() && isDebugSwitchWord(args[0]);
    // Words right after --open FILE are more files of the same list.
    bool inFileList = false;
    for (std::size_t i = debugSwitch ? 1 : 0; i < args.size(); ++i) {
        const std::string& argument = args[i];
        // With "--open a.jpg b.jpg --lang cs", b.jpg is passed over here and "--lang" ends the
        // list.
        if (inFileList && !argument.starts_with('-'))
            continue;
        inFileList = false;
        // "--name VALUE" or "--name=VALUE"; empty when the value is missing.
        const auto value = [&](std::string_view name, std::string& into) {
            if (argument == name) {
                if (i + 1 >= args.size())
                    return false;
                // Moving the loop's index on keeps the value from being read as an argument of its
                // own. It is taken even when it starts with a dash.
                into = args[++i];
                return true;
            }
            into = argument.substr(name.size() + 1);
            return true;
        };
        const auto withValue = [&](std::string_view name) {
            // The "=" must come right after the name, so "--language" is not mistaken for
            // "--lang".
            return argument == name ||
                   (argument.starts_with(name) && argument.size() > name.size() && argument[name.size()] == '=');
        };
        if (argument == "--help" || argument == "-h") {
            result.outcome = ParsedStartCommand::Outcome::Help;
            return result;
        }
        if (argument == "--version") {
            result.outcome = ParsedStartCommand::Outcome::Version;
            return result;
        }
        if (withValue("--lang")) {
            if (!value("--lang", options.language) || options.language.empty())
                return failure("--lang needs a language (en or cs)");
        } else if (withValue("--open")) {
            // An empty value, as in "--open=", is refused like a missing one. A second --open
            // replaces the first one's file.
            if (!value("--open", options.openFile) || options.openFile.empty())
                return failure("--open needs a file name");
            inFileList = true;
        } else if (argument == "--reload-config") {
            options.reloadConfig = true;
        } else if (argument == "--startup-check") {
            options.startupCheck = true;
        } else if (const std::string_view qt = qtOptionName(argument); isQtFlag(qt)) {
            continue;
        } else if (isQtOptionWithValue(qt)) {
            if (i + 1 >= args.size())
                return failure(argument + " needs a value");
            // The value is stepped over too, else it would be read as an argument of its own.
            ++i;
        } else if (argument.starts_with('-') && argument != "-") {
            return failure("unknown option \"" + argument + "\"");
        } else if (!debugSwitch) {
            return failure("unexpected argument \"" + argument + "\" (a picture is opened with --open FILE)");
        }
    }
    return result;
}

std::string startUsageText()
{
    // Nothing ties this text to parseStartCommand, so a new option has to be added in both.
    return "Usage: pixmira [DEBUG [WORD]] [OPTION...]\n"
           "The microscope camera workstation: live video, capture, editing and\n"
           "measuring.\n"
           "\n"
           "  --open FILE...     open the picture FILE once the main window is shown (of\n"
           "                     several, the first); when the program already runs,\n"
           "                     its window opens FILE\n"
           "  --lang LANG        the language of the texts: en or cs (default: the one\n"
           "                     chosen in the set-up wizard, else the desktop's)\n"
           "  --reload-config    ask the running program to read its options again,\n"
           "                     then end (exit status 1 when none is running)\n"
           "  --startup-check    start without contacting a camera, show the main\n"
           "                     window, print \"started\" and end\n"
           "  -h, --help         this text\n"
           "  --version          the program's version\n"
           "\n"
           "DEBUG as the first argument writes the start-up trace Log.txt in the data\n"
           "folder; with one more argument the camera panel also writes its command\n"
           "log continuously. The data folder is $PIXMIRA_HOME, else\n"
           "$XDG_CONFIG_HOME/pixmira. Qt's own options (-platform, -style, ...) are\n"
           "passed on to Qt.\n";
}

} // namespace pixmira
