// The one helper that replaces files: permissions, symbolic links, writers
// that want a file name, files that must not be replaced, and the clean-up
// of temporary files left by a killed writer.
#include "common/AtomicFile.h"

#include "tests/config/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pixmira;
using test::namesIn;
namespace fs = std::filesystem;

namespace {

unsigned modeOf(const fs::path& file)
{
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    return info.st_mode & 07777;
}

// Written directly: a save through writeFileAtomically would already clear
// the stale temporaries that a test lays out.
void touch(const fs::path& file, std::time_t when)
{
    std::ofstream(file) << "partial";
    const struct timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimes(file.c_str(), times), 0);
}

// A process id that is certainly gone: a child that has ended.
pid_t endedProcessId()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    EXPECT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    return child;
}

} // namespace

// A replaced file keeps its permission bits, but its owner can always read
// and write it: a config.xml of mode 000 was written back as --w-------.
TEST(AtomicFile, ReplacedFileKeepsItsModeWithOwnerReadAndWrite)
{
    test::TempFolder folder;
    const struct {
        unsigned before, after;
    } cases[] = {{0000, 0600}, {0200, 0600}, {0444, 0644}, {0640, 0640}, {0755, 0755}, {0600, 0600}};
    for (const auto& c : cases) {
        const fs::path file = folder / "config.xml";
        writeFileAtomically(file, std::string("old"));
        ASSERT_EQ(::chmod(file.c_str(), c.before), 0);
        writeFileAtomically(file, std::string("new"));
        EXPECT_EQ(modeOf(file), c.after) << std::oct << c.before;
    }
    // A new file: 0644 less the umask.
    const mode_t mask = ::umask(027);
    writeFileAtomically(folder / "new.txt", std::string("x"));
    ::umask(mask);
    EXPECT_EQ(modeOf(folder / "new.txt"), 0640u);
}

// A config.xml that is a symbolic link was replaced by a regular file: the
// file at the end of the link is replaced and the link stays.
TEST(AtomicFile, SymbolicLinkIsWrittenThrough)
{
    test::TempFolder folder;
    fs::create_directories(folder / "real");
    writeFileAtomically(folder / "real" / "settings.xml", std::string("old"));
    fs::create_symlink("real/settings.xml", folder / "middle.xml");
    fs::create_symlink(folder / "middle.xml", folder / "config.xml"); // a chain, absolute then relative
    fs::create_symlink("real/later.xml", folder / "dangling.xml");

    writeFileAtomically(folder / "config.xml", std::string("new"));
    EXPECT_TRUE(fs::is_symlink(folder / "config.xml"));
    EXPECT_TRUE(fs::is_symlink(folder / "middle.xml"));
    EXPECT_EQ(readWholeFile(folder / "real" / "settings.xml"), "new");

    // A link to a file that does not exist yet creates that file.
    writeFileAtomically(folder / "dangling.xml", std::string("created"));
    EXPECT_TRUE(fs::is_symlink(folder / "dangling.xml"));
    EXPECT_EQ(readWholeFile(folder / "real" / "later.xml"), "created");
    EXPECT_EQ(namesIn(folder / "real"), (std::vector<std::string>{"later.xml", "settings.xml"}));

    // A loop of links is an error, not a replacement.
    fs::create_symlink("loop-b", folder / "loop-a");
    fs::create_symlink("loop-a", folder / "loop-b");
    EXPECT_THROW(writeFileAtomically(folder / "loop-a", std::string("x")), FileError);
    EXPECT_TRUE(fs::is_symlink(folder / "loop-a"));
}

TEST(AtomicFile, WriterGetsATemporaryNameAndReplacesTheTargetWhenDone)
{
    test::TempFolder folder;
    const fs::path target = folder / "results.xlsx";
    writeFileAtomically(target, std::string("earlier"));
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);

    fs::path seen;
    writeFileAtomically(target, [&](const fs::path& temporary) {
        seen = temporary;
        EXPECT_EQ(temporary.parent_path(), target.parent_path());
        EXPECT_EQ(readWholeFile(target), "earlier"); // untouched while writing
        // As a library does: open by name, truncate, write.
        FILE* out = std::fopen(temporary.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fputs("workbook", out);
        std::fclose(out);
    });
    EXPECT_EQ(readWholeFile(target), "workbook");
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_FALSE(fs::exists(seen));

    // A writer that fails leaves the target and no temporary file.
    EXPECT_THROW(writeFileAtomically(target, [](const fs::path&) { throw std::runtime_error("no"); }),
                 std::runtime_error);
    // A writer that removes its file is an error.
    EXPECT_THROW(writeFileAtomically(target, [](const fs::path& temporary) { fs::remove(temporary); }), FileError);
    EXPECT_EQ(readWholeFile(target), "workbook");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"results.xlsx"});
}

TEST(AtomicFile, NewFileIsNeverWrittenOverAnExistingOne)
{
    test::TempFolder folder;
    const std::string a = "first", b = "second";
    EXPECT_TRUE(
        writeNewFileAtomically(folder / "kept", std::span(reinterpret_cast<const uint8_t*>(a.data()), a.size())));
    EXPECT_FALSE(
        writeNewFileAtomically(folder / "kept", std::span(reinterpret_cast<const uint8_t*>(b.data()), b.size())));
    EXPECT_EQ(readWholeFile(folder / "kept"), "first");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"kept"});
}

// A writer killed with SIGKILL leaves its temporary file behind (up to the
// size of a picture); nothing removed it. The clean-up removes the ones of
// this naming that no running process can own, and nothing else.
TEST(AtomicFile, StaleTemporariesOfKilledWritersAreRemoved)
{
    test::TempFolder folder;
    const std::string dead = std::to_string(endedProcessId());
    const std::string self = std::to_string(::getpid());
    const std::time_t now = std::time(nullptr);

    touch(folder / (".config.xml.pixmira-" + dead + "-a1B2c3"), now);           // owner gone
    touch(folder / (".picture.jpg.pixmira-" + self + "-Zz9Yy8"), now - 100000); // older than its owner
    touch(folder / (".config.xml.pixmira-" + self + "-Qq1Ww2"), now);           // its owner may write it
    touch(folder / ("config.xml.pixmira-" + dead + "-a1B2c3"), now - 100000);   // not hidden
    touch(folder / (".config.xml.pixmira-" + dead + "-a1B2"), now - 100000);    // not six letters
    touch(folder / (".config.xml.pixmira-x" + dead + "-a1B2c3"), now - 100000); // no process id
    touch(folder / ".config.xml.a1B2c3", now - 100000);                         // another naming
    touch(folder / "config.xml", now - 100000);

    EXPECT_EQ(removeStaleTemporaries(folder.path()), 2);
    std::vector<std::string> kept{".config.xml.a1B2c3",
                                  ".config.xml.pixmira-" + dead + "-a1B2",
                                  ".config.xml.pixmira-" + self + "-Qq1Ww2",
                                  ".config.xml.pixmira-x" + dead + "-a1B2c3",
                                  "config.xml",
                                  "config.xml.pixmira-" + dead + "-a1B2c3"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(namesIn(folder.path()), kept);
}

// 27 of 122 saves killed with SIGKILL left temporaries of up to 60 MB beside
// the picture, and only the data folder was ever cleaned. The next save into
// the same folder removes them, and leaves a live writer's file alone.
TEST(AtomicFile, NextSaveIntoAFolderRemovesItsStaleTemporaries)
{
    test::TempFolder folder;
    const std::time_t now = std::time(nullptr);
    const std::string stale = ".dest.jpg.pixmira-" + std::to_string(endedProcessId()) + "-a1B2c3";
    const std::string live = ".other.jpg.pixmira-" + std::to_string(::getpid()) + "-Qq1Ww2";
    touch(folder / stale, now);
    touch(folder / live, now);

    writeFileAtomically(folder / "next.jpg", std::string("picture"));
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{live, "next.jpg"}));
}
