// The supported-model settings file: INI editing and the registration the
// program runs at every start.
#include "capture/SupportedCameras.h"
#include "common/AtomicFile.h"
#include "wrendll/SupportedModels.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pixmira;

TEST(WrenSettings, IniValueReadsTheNamedSectionOnly)
{
    // The text sets several traps: the same key in another section, section and key in a different
    // case, spaces around the value, a CRLF line end and a commented-out key after the real one.
    const std::string text = "; comment\n"
                             "[Other]\nType_S=WRONG\n"
                             "[software\\kestrel\\wren\\supportedcamera]\r\n"
                             "  TYPE_S =  VX-A,VX-B  \r\n"
                             "# Type_S=IGNORED\n";
    EXPECT_EQ(wren::iniValue(text, wren::kSupportedCameraKey, "Type_S"), "VX-A,VX-B");
    // A missing section gives nullopt, which a caller can tell from a value that is present but
    // empty.
    EXPECT_EQ(wren::iniValue(text, "Missing", "Type_S"), std::nullopt);
    EXPECT_EQ(wren::iniValue("", wren::kSupportedCameraKey, "Type_S"), std::nullopt);
}

TEST(WrenSettings, WithIniValueReplacesAddsAndKeeps)
{
    struct Case {
        const char* what;
        const char* before;
        const char* after;
    };
    // A replaced line takes the caller's spelling of the key, while the section header keeps its
    // own: "[s]" stays and "type_s=OLD" becomes "Type_S=NEW". A new key goes before the blank line
    // that ends its section, and a new section is set off by a blank line.
    const Case cases[] = {
        {"empty file", "", "[S]\nType_S=NEW\n"},
        {"other section kept", "[A]\nx=1\n", "[A]\nx=1\n\n[S]\nType_S=NEW\n"},
        {"value replaced in place", "[s]\nk=2\ntype_s=OLD\nz=3\n[B]\n", "[s]\nk=2\nType_S=NEW\nz=3\n[B]\n"},
        {"value added to its section", "[S]\nk=2\n\n[B]\ny=1\n", "[S]\nk=2\nType_S=NEW\n\n[B]\ny=1\n"},
        {"duplicates collapse", "[S]\nType_S=A\nType_S=B\n", "[S]\nType_S=NEW\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wren::withIniValue(c.before, "S", "Type_S", "NEW"), c.after) << c.what;
}

TEST(WrenSettings, ListMatchesSubstringsOfTheProduct)
{
    EXPECT_TRUE(wren::listSupportsProduct("XYZ,ABCD", "ABCD-1234       "));
    EXPECT_FALSE(wren::listSupportsProduct("XYZ", "ABCD-1234       "));
    EXPECT_FALSE(wren::listSupportsProduct("", "ABCD-1234       "));
    // Empty list entries must be skipped: an empty string is contained in any product name and
    // would let every camera through.
    EXPECT_FALSE(wren::listSupportsProduct(",,", "ABCD-1234       "));
}

TEST(WrenSettings, RegisterSupportedCamerasWritesTheUserFile)
{
    // The process number keeps test runs that go on at the same time out of each other's folder.
    const auto root = std::filesystem::path(::testing::TempDir()) / ("wren-register-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    const auto file = root / "kestrel/wren.ini";

    // A fresh machine: folder and file are created.
    ASSERT_TRUE(RegisterSupportedCameras());
    EXPECT_EQ(wren::iniValue(readWholeFile(file), wren::kSupportedCameraKey, "Type_S"),
              std::string(kSupportedCameraModels));
    EXPECT_TRUE(wren::isSupportedProduct("VX-E            "));
    EXPECT_FALSE(wren::isSupportedProduct("OTHER           "));

    // A start that finds the list in place leaves the file alone: same
    // file, same time (set into the past, so that a rewrite shows even on a
    // coarse clock).
    const auto past = std::filesystem::last_write_time(file) - std::chrono::hours(1);
    std::filesystem::last_write_time(file, past);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    ASSERT_TRUE(RegisterSupportedCameras());
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // Replacing the file by renaming a new one over it would change the inode; writing in place
    // would change the time. Checking both catches either kind of rewrite.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(std::filesystem::last_write_time(file), past);

    // A start that finds another list replaces it and keeps the rest of the
    // file.
    writeFileAtomically(file, std::string("[Mine]\nkeep=1\n[Software\\Kestrel\\Wren\\SupportedCamera]\nType_S=OLD\n"));
    ASSERT_TRUE(RegisterSupportedCameras());
    const std::string text = readWholeFile(file);
    // The foreign section must survive byte for byte, not merely parse to the same value.
    EXPECT_NE(text.find("[Mine]\nkeep=1\n"), std::string::npos);
    EXPECT_EQ(wren::iniValue(text, wren::kSupportedCameraKey, "Type_S"), std::string(kSupportedCameraModels));

    // A place that cannot hold the file: nothing written, no exception.
    std::filesystem::remove_all(root);
    // With a plain file at this path the kestrel folder cannot be created below it. The temporary
    // stream is closed at the end of the statement, so the file is in place before the call.
    std::ofstream(root.string()) << "a file where the folder should be";
    EXPECT_FALSE(RegisterSupportedCameras());
    std::filesystem::remove(root);
}

TEST(WrenSettings, BuiltInModelsOnlyWhenNoSettingsFileExists)
{
    const auto root = std::filesystem::path(::testing::TempDir()) / ("wren-builtin-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    ::setenv("XDG_CONFIG_HOME", (root / "user").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root / "machine").c_str(), 1);
    // Creates the folders on each call because the loop below wipes the root between cases. The
    // stream is closed before the lambda returns, so the text is on file when the check reads it.
    const auto writeAt = [&](const char* folder, const std::string& text) {
        std::filesystem::create_directories(root / folder / "kestrel");
        std::ofstream(root / folder / "kestrel/wren.ini") << text;
    };

    // A fresh machine: every known model, nothing else.
    EXPECT_TRUE(wren::isSupportedProduct("VX-A            "));
    EXPECT_TRUE(wren::isSupportedProduct("VX-H            "));
    EXPECT_FALSE(wren::isSupportedProduct("OTHER           "));

    // Any readable file decides alone, even one that names no model.
    struct Case {
        const char* folder;
        const char* text;
        bool supportsVxA;
    };
    // A user file without the section and an empty machine file both give no models: the built-in
    // list does not step in once a file exists.
    const Case cases[] = {
        {"user", "[Software\\Kestrel\\Wren\\SupportedCamera]\nType_S=VX-E\n", false},
        {"user", "[Other]\nx=1\n", false},
        {"machine", "[Software\\Kestrel\\Wren\\SupportedCamera]\nType_S=VX-A\n", true},
        {"machine", "", false},
    };
    for (const Case& c : cases) {
        // Without this, the user file of an earlier case would still be there when a machine case
        // runs. The loop also relies on isSupportedProduct() reading the settings anew, since the
        // files change within one process.
        std::filesystem::remove_all(root);
        writeAt(c.folder, c.text);
        EXPECT_EQ(wren::isSupportedProduct("VX-A            "), c.supportsVxA) << c.folder << ": " << c.text;
    }
    std::filesystem::remove_all(root);
}
