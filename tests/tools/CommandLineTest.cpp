// Every program answers --help and --version at once and refuses unknown
// options and extra words, without a display, a data folder or a camera.
#include "common/AtomicFile.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Starts the built programs through a shell and judges each run by its exit status, its two output
// streams and what it left in a private data folder. The fixture makes that folder anew for every
// test, run() turns one command line into one Result, and the tests loop over program names and
// argument strings, comparing Results with what is expected. Both streams are caught in files
// beside `home`, not in it, so they do not count when homeIsEmpty() looks for traces.
struct Result {
    // -1 stands for a run without a normal exit. Exit statuses go from 0 to 255, so it can match
    // neither the 0 nor the 2 the tests expect.
    int status = -1;
    std::string out;
    std::string err;
};

class ProgramCommandLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side apart. Tests within one
        // process share the path, so each clears it before use.
        folder = fs::temp_directory_path() / ("cli-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "home");
    }
    void TearDown() override { fs::remove_all(folder); }

    // Runs bin/PROGRAM ARGUMENTS with no display of any kind, the data folder
    // in `home`, and no reachable camera.
    Result run(const std::string& program, const std::string& arguments)
    {
        // Without the variable the programs are looked for in ./bin, relative to the working
        // directory.
        const char* binary = std::getenv("PIXMIRA_BINARY_DIR");
        const fs::path path = fs::path(binary ? binary : ".") / "bin" / program;
        const fs::path out = folder / "out", err = folder / "err";
        // env changes the environment of this one child only. The paths are quoted for the shell,
        // but the arguments are not, so "download 1 2" reaches the program as three words. With
        // /dev/null as its input, a program that reads finds the end at once instead of waiting
        // for a terminal.
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PIXMIRA_HOME='" +
                                    home().string() + "' WREN_SIMULATORS='" + (folder / "none.sock").string() + "' '" +
                                    path.string() + "' " + arguments + " >'" + out.string() + "' 2>'" + err.string() +
                                    "' </dev/null";
        const int status = std::system(command.c_str());
        Result result;
        // system() returns a wait status, not the exit status: on Linux a program ending with 2
        // gives 512, from which WEXITSTATUS takes the 2.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = pixmira::readWholeFile(out);
        result.err = pixmira::readWholeFile(err);
        return result;
    }
    fs::path home() const { return folder / "home"; }
    bool homeIsEmpty() const { return fs::is_empty(home()); }

    fs::path folder;
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Each name serves as file name in bin, as the word expected in the usage and version lines, and
// as the name of the manual page.
const char* const kPrograms[] = {"pixmira", "pixmira-setup", "pixmira-tool", "wren", "wren-camsim"};

} // namespace

TEST_F(ProgramCommandLines, HelpAndVersionAnswerOnStandardOutput)
{
    for (const std::string program : kPrograms) {
        for (const std::string help : {"--help", "-h"}) {
            const Result r = run(program, help);
            EXPECT_EQ(r.status, 0) << program << " " << help << ": " << r.err;
            // The first letter is left off so that "Usage:" and "usage:" both match.
            EXPECT_TRUE(contains(r.out, "sage: " + program)) << program << " " << help << ":\n" << r.out;
            EXPECT_EQ(r.err, "") << program << " " << help;
        }
        const Result r = run(program, "--version");
        EXPECT_EQ(r.status, 0) << program << ": " << r.err;
        EXPECT_EQ(r.out, program + " " + PIXMIRA_VERSION + "\n") << program;
        EXPECT_EQ(r.err, "") << program;
    }
    // All runs of the test share one data folder, so a single look at the end covers every
    // program.
    EXPECT_TRUE(homeIsEmpty()) << "nothing is written to the data folder";
}

TEST_F(ProgramCommandLines, UnknownOptionsAndExtraWordsEndWithStatusTwo)
{
    const struct {
        std::string program;
        std::string arguments;
        std::string named; // the word the message must name
    } cases[] = {
        {"pixmira", "--no-such-option", "--no-such-option"},
        {"pixmira", "--startup-check --no-such-option", "--no-such-option"},
        {"pixmira", "DEBUG --no-such-option", "--no-such-option"},
        {"pixmira", "picture.jpg", "picture.jpg"},
        {"pixmira", "--lang", "--lang"},
        {"pixmira-setup", "--no-such-option", "--no-such-option"},
        {"pixmira-setup", "PM stray", "stray"},
        {"pixmira-setup", "--defaults stray", "stray"},
        {"pixmira-setup", "--force", "--force"},
        {"pixmira-tool", "--no-such-option", "--no-such-option"},
        {"wren", "--no-such-option", "--no-such-option"},
        {"wren", "list extra words", "extra"},
        {"wren", "info extra", "extra"},
        {"wren", "capture extra", "extra"},
        {"wren", "download 1 --no-such-option", "--no-such-option"},
        {"wren", "download 1 2", "2"},
        {"wren-camsim", "--no-such-option", "--no-such-option"},
        {"wren-camsim", "--socket x.sock stray", "stray"},
    };
    for (const auto& c : cases) {
        const Result r = run(c.program, c.arguments);
        EXPECT_EQ(r.status, 2) << c.program << " " << c.arguments << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.program << " " << c.arguments;
        EXPECT_TRUE(contains(r.err, c.program + ": ")) << c.program << " " << c.arguments << ": " << r.err;
        // The word must stand in quotes or be followed by "needs", the form for an option given
        // without its value, such as --lang. For "download 1 2" a bare 2 somewhere in the message
        // is therefore not enough.
        EXPECT_TRUE(contains(r.err, "\"" + c.named + "\"") || contains(r.err, "'" + c.named + "'") ||
                    contains(r.err, c.named + " needs"))
            << c.program << " " << c.arguments << ": " << r.err;
    }
    // A refused start leaves no trace (Log.txt, the lock) and no config.xml.
    EXPECT_TRUE(homeIsEmpty());
}

// "DEBUG" keeps its place as the first argument: the words after it are
// taken, and --help still answers without starting anything.
TEST_F(ProgramCommandLines, DebugSwitchStillComesFirst)
{
    for (const std::string arguments : {"DEBUG --help", "DEBUG camera --help", "debug x --lang cs --help"}) {
        const Result r = run("pixmira", arguments);
        EXPECT_EQ(r.status, 0) << arguments << ": " << r.err;
        EXPECT_TRUE(contains(r.out, "Usage: pixmira")) << arguments;
    }
    EXPECT_TRUE(homeIsEmpty());
}

// Each program's manual page names every option its --help lists.
TEST_F(ProgramCommandLines, ManualPagesNameEveryOptionOfTheHelp)
{
    const char* source = std::getenv("PIXMIRA_SOURCE_DIR");
    // Stops the test here, because a path cannot be built from a null pointer.
    ASSERT_NE(source, nullptr);
    // Takes long options only: -h is passed over, and "--lang=CODE" would give "--lang", as the
    // match ends at the equals sign.
    const std::regex option("--[a-z][a-z-]*");
    for (const std::string program : kPrograms) {
        std::string page = pixmira::readWholeFile(fs::path(source) / "docs" / "man" / (program + ".1"));
        // In troff a minus is written "\-".
        page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
        // Kept in a variable because the regex iterators below point into this string and must not
        // outlive it.
        const std::string help = run(program, "--help").out;
        for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it)
            EXPECT_TRUE(contains(page, it->str())) << program << ".1 does not name " << it->str();
    }
}
