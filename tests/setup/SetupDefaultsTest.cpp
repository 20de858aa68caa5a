// pixmira-setup --defaults, run as a process with its own data folder.
#include "common/AtomicFile.h"
#include "config/Options.h"
#include "config/XMLConfigFile.h"
#include "tests/config/TempFolder.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace pixmira {
namespace {

using test::TempFolder;

// Starts the set-up program through a shell, collects what it prints together with its exit code,
// and then inspects the folder it worked on. Each test uses a temporary folder as the program's
// home, so runs do not influence each other. Results are read back from disk with the program's
// own option and XML classes.
struct SetupRun {
    int exitCode;
    std::string output;
};

// Runs pixmira-setup with PIXMIRA_HOME set to home and no display.
SetupRun runSetup(const std::filesystem::path& home, const std::string& arguments)
{
    // The quotes keep a home path with a space in one piece, while the arguments stay unquoted so
    // that "--defaults --force" arrives as two. Error output is merged into the same pipe.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PIXMIRA_HOME='" + home.string() +
                                "' '" + PIXMIRA_SETUP + "' " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[512];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    const int status = pipe != nullptr ? ::pclose(pipe) : -1;
    // A pipe that could not be opened, or a program ended by a signal, gives -1, which no expected
    // exit code equals.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(SetupDefaults, WritesDefaultConfigAndFoldersWithoutADisplay)
{
    TempFolder folder;
    // The folder does not exist yet and has a space in its name, so the program must create it and
    // cope with the space.
    const auto home = folder / "new home";
    const SetupRun run = runSetup(home, "--defaults");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Wrote"), std::string::npos) << run.output;
    for (const char* name : {"Images", "Sequences", "Results"})
        EXPECT_TRUE(std::filesystem::is_directory(home / name)) << name;

    TOptions options(home);
    options.Load();
    options.DoNotSave = true;
    EXPECT_EQ(options.ModelName(), "VX-E");
    EXPECT_EQ(options.Profile, 1);
    EXPECT_EQ(options.SaveFolder, (home / "Images").string());
    EXPECT_EQ(options.SaveResultFolder, (home / "Results").string());
    EXPECT_FALSE(options.LegacyImported);
}

TEST(SetupDefaults, KeepsAnExistingFileUnlessForced)
{
    TempFolder folder;
    const auto file = folder / "config.xml";
    const std::string existing = "<XML><PixmiraPRO><General CameraType='3' Profile='2'/></PixmiraPRO>"
                                 "<Pixmira><config><calibrations active='Axio'/></config></Pixmira></XML>";
    writeFileAtomically(file, existing);

    SetupRun run = runSetup(folder.path(), "--defaults");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("unchanged"), std::string::npos) << run.output;
    // Compared as raw text: even a rewrite with equal values would be noticed.
    EXPECT_EQ(readWholeFile(file), existing);

    run = runSetup(folder.path(), "--defaults --force");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    TOptions options(folder.path());
    options.Load();
    options.DoNotSave = true;
    // Forcing replaces camera 3 and profile 2 by the defaults 0 and 1.
    EXPECT_EQ(options.CameraType, 0);
    EXPECT_EQ(options.Profile, 1);
    // The other sections of the file stay.
    TXMLConfigFile xml(file, "XML");
    xml.AutoSave = false;
    ASSERT_TRUE(xml.OpenKey("Pixmira\\config\\calibrations", false));
    EXPECT_EQ(xml.ReadString("active"), "Axio");
}

TEST(SetupDefaults, ReportsAFolderThatCannotBeCreatedAndBadArguments)
{
    TempFolder folder;
    writeFileAtomically(folder / "file", "x");
    // A regular file stands where the home folder should be, so creating it must fail: exit code
    // 1, while wrong arguments give 2.
    SetupRun run = runSetup(folder / "file", "--defaults");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("pixmira-setup: Cannot"), std::string::npos) << run.output;

    run = runSetup(folder.path(), "--bogus");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("Usage"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(folder / "config.xml"));
}

} // namespace
} // namespace pixmira
