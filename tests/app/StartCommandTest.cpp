// pixmira's command line as read before Qt starts: the options it always had
// keep their meaning, DEBUG keeps its place, Qt's options pass through.
#include "app/CommandLine.h"

#include <gtest/gtest.h>
#include <sstream>

using pixmira::ParsedStartCommand;
using pixmira::parseStartCommand;
using Outcome = ParsedStartCommand::Outcome;

namespace {

std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> result;
    std::istringstream stream(line);
    for (std::string word; stream >> word;)
        result.push_back(word);
    return result;
}

} // namespace

TEST(StartCommand, OptionsAreRead)
{
    const struct {
        std::string line;
        std::string language; // empty: not given
        std::string openFile;
        bool reloadConfig;
        bool startupCheck;
    } cases[] = {
        {"", "", "", false, false},
        {"--lang cs", "cs", "", false, false},
        {"--lang=cs --open=a.jpg", "cs", "a.jpg", false, false},
        {"--open a.jpg --startup-check", "", "a.jpg", false, true},
        {"--reload-config", "", "", true, false},
        {"DEBUG --lang cs", "cs", "", false, false},
        // The words after DEBUG switch on the camera log; they are no file.
        {"DEBUG camera --open b.tif", "", "b.tif", false, false},
        {"debug 1", "", "", false, false},
        // A near miss leaves the log off, and the program starts as before.
        {"-DEBUG --startup-check", "", "", false, true},
        {"DEBUG1 x", "", "", false, false},
        // Qt's own options, with one dash or two, and their values.
        // A desktop entry's file list: the first file is opened.
        {"--open a.jpg b.tif c.bmp --lang cs", "cs", "a.jpg", false, false},
        {"-platform offscreen --lang cs -style=Fusion --reverse -geometry 640x480", "cs", "", false, false},
    };
    for (const auto& c : cases) {
        const ParsedStartCommand parsed = parseStartCommand(words(c.line));
        ASSERT_EQ(parsed.outcome, Outcome::Start) << c.line << ": " << parsed.error;
        EXPECT_EQ(parsed.options.language, c.language) << c.line;
        EXPECT_EQ(parsed.options.openFile, c.openFile) << c.line;
        EXPECT_EQ(parsed.options.reloadConfig, c.reloadConfig) << c.line;
        EXPECT_EQ(parsed.options.startupCheck, c.startupCheck) << c.line;
    }
}

TEST(StartCommand, HelpVersionAndMistakes)
{
    const struct {
        std::string line;
        Outcome outcome;
        std::string error;
    } cases[] = {
        {"--help", Outcome::Help, ""},
        {"-h --no-such-option", Outcome::Help, ""},
        {"DEBUG x --version", Outcome::Version, ""},
        {"--lang cs --version", Outcome::Version, ""},
        {"--no-such-option --help", Outcome::Error, "unknown option \"--no-such-option\""},
        {"-x", Outcome::Error, "unknown option \"-x\""},
        {"picture.jpg", Outcome::Error, "unexpected argument \"picture.jpg\""},
        {"--lang cs DEBUG", Outcome::Error, "unexpected argument \"DEBUG\""},
        {"--lang", Outcome::Error, "--lang needs a language"},
        {"--lang=", Outcome::Error, "--lang needs a language"},
        {"--open", Outcome::Error, "--open needs a file name"},
        {"-platform", Outcome::Error, "-platform needs a value"},
    };
    for (const auto& c : cases) {
        const ParsedStartCommand parsed = parseStartCommand(words(c.line));
        EXPECT_EQ(parsed.outcome, c.outcome) << c.line;
        EXPECT_NE(parsed.error.find(c.error), std::string::npos) << c.line << ": " << parsed.error;
    }
}
