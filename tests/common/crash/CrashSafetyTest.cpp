// Crash safety of every kind of file the programs replace: a writer process
// (crash_safety_writer, or pixmira-tool itself) writes one of two contents
// again and again and is killed with SIGKILL at random points, many times;
// after every kill the destination must hold the old or the new file,
// complete, never a mix and never cut short. Temporary files a killed writer
// leaves are its own and are removed by the start-up clean-up. The same on a
// full file system (a small tmpfs, where root can mount one): a write that
// does not fit fails and leaves the previous file.
#include "common/AtomicFile.h"
#include "tests/common/ScratchMount.h"
#include "tests/config/TempFolder.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <poll.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

using namespace pixmira;
using test::namesIn;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// ---------------------------------------------------------------------------
// Processes

struct Child {
    pid_t pid = -1;
    int output = -1; // the read end of its stdout
};

Child spawn(const std::vector<std::string>& arguments)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    return {pid, fds[0]};
}

// Waits for the child's end; its exit status, or -1 when it was killed.
int finish(Child& child)
{
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    ::close(child.output);
    child = {};
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True when the child wrote its start byte within ten seconds.
bool waitReady(const Child& child)
{
    pollfd ready{child.output, POLLIN, 0};
    char byte = 0;
    return ::poll(&ready, 1, 10000) == 1 && ::read(child.output, &byte, 1) == 1;
}

std::string writer()
{
    return CRASH_SAFETY_WRITER;
}

std::string tool()
{
    return PIXMIRA_TOOL;
}

// ---------------------------------------------------------------------------
// What a complete file is

// The entries of a ZIP file (an .xlsx workbook) by name, each inflated and
// checked against its CRC; empty when the file is no complete ZIP file.
std::map<std::string, std::string> zipEntries(const std::string& zip)
{
    const auto u16 = [&](size_t at) { return uint32_t(uint8_t(zip[at])) | uint32_t(uint8_t(zip[at + 1])) << 8; };
    const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    std::map<std::string, std::string> entries;
    // The end of central directory record, without a comment, ends the file.
    if (zip.size() < 22 || u32(zip.size() - 22) != 0x06054b50)
        return {};
    const size_t count = u16(zip.size() - 12);
    size_t at = u32(zip.size() - 6);
    for (size_t i = 0; i < count; ++i) {
        if (at + 46 > zip.size() || u32(at) != 0x02014b50)
            return {};
        const uint32_t method = u16(at + 10), crc = u32(at + 16), packed = u32(at + 20), size = u32(at + 24);
        const size_t nameLength = u16(at + 28), extra = u16(at + 30), comment = u16(at + 32);
        const size_t local = u32(at + 42);
        const std::string name = zip.substr(at + 46, nameLength);
        at += 46 + nameLength + extra + comment;
        if (local + 30 > zip.size() || u32(local) != 0x04034b50)
            return {};
        const size_t data = local + 30 + u16(local + 26) + u16(local + 28);
        if (data + packed > zip.size())
            return {};
        std::string content(size, '\0');
        if (method == 0) {
            content = zip.substr(data, packed);
        } else {
            z_stream stream{};
            if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
                return {};
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
            stream.avail_in = packed;
            stream.next_out = reinterpret_cast<Bytef*>(content.data());
            stream.avail_out = size;
            const int result = inflate(&stream, Z_FINISH);
            inflateEnd(&stream);
            if (result != Z_STREAM_END || stream.total_out != size)
                return {};
        }
        if (crc32(0, reinterpret_cast<const Bytef*>(content.data()), uInt(content.size())) != crc)
            return {};
        entries[name] = content;
    }
    return entries;
}

// How a file's content is compared with the two the writer makes: byte for
// byte, or for a workbook (whose ZIP headers carry the time of writing) as a
// complete ZIP file whose sheet is one of the two.
struct Contents {
    bool workbook = false;
    std::string first, second;

    static std::string comparable(bool workbook, const std::string& bytes)
    {
        if (!workbook)
            return bytes;
        const auto entries = zipEntries(bytes);
        const auto sheet = entries.find("xl/worksheets/sheet1.xml");
        return sheet == entries.end() || entries.size() < 5 ? std::string() : sheet->second;
    }
    // 1 or 2 for the first or second content, 0 for anything else.
    int which(const std::string& bytes) const
    {
        const std::string seen = comparable(workbook, bytes);
        return seen.empty() ? 0 : seen == first ? 1 : seen == second ? 2 : 0;
    }
};

std::string describe(const std::string& bytes, const Contents& contents)
{
    return std::to_string(bytes.size()) + " bytes, neither content (" + std::to_string(contents.first.size()) + " or " +
           std::to_string(contents.second.size()) + " bytes compared)";
}

// ---------------------------------------------------------------------------
// The runs

// One way of writing the destination: the command that writes content 1 or 2
// once, and the one that writes them in turn, starting with the given one,
// until killed (empty when every run writes once, as pixmira-tool does: it
// is then run for the other content each time).
struct Writing {
    std::function<std::vector<std::string>(int variant)> once;
    std::function<std::vector<std::string>(int first)> loop;
};

int runOnce(const Writing& writing, int variant)
{
    Child child = spawn(writing.once(variant));
    return finish(child);
}

struct KillStats {
    int kills = 0, first = 0, second = 0, changes = 0, leftovers = 0;
};

// Kills the writer at random points for `budget`, and at least `minimumKills`
// times (a slow machine takes longer); after each kill the file must be
// complete. The writer always starts with the content the file does not hold.
KillStats killRepeatedly(const Writing& writing, const fs::path& target, const Contents& contents,
                         std::chrono::milliseconds cycle, std::chrono::milliseconds budget, int minimumKills)
{
    std::mt19937 random(static_cast<unsigned>(Clock::now().time_since_epoch().count()));
    KillStats stats;
    int current = contents.which(readWholeFile(target));
    const auto start = Clock::now();
    const auto limit = start + std::max<Clock::duration>(3 * budget, 4 * minimumKills * cycle);
    while ((Clock::now() < start + budget || stats.kills < minimumKills) && Clock::now() < limit) {
        Child child;
        const int other = current == 1 ? 2 : 1;
        if (writing.loop) {
            child = spawn(writing.loop(other));
            if (!waitReady(child)) {
                ::kill(child.pid, SIGKILL);
                finish(child);
                ADD_FAILURE() << "the writer did not start";
                return stats;
            }
        } else {
            child = spawn(writing.once(other));
        }
        // Anywhere in the first two and a half write cycles.
        const auto delay = std::chrono::microseconds(random() % (2500 * uint64_t(cycle.count()) + 1));
        std::this_thread::sleep_for(delay);
        ::kill(child.pid, SIGKILL);
        finish(child);
        ++stats.kills;

        std::string bytes;
        try {
            bytes = readWholeFile(target);
        } catch (const FileError& error) {
            ADD_FAILURE() << "after kill " << stats.kills << ": " << error.what();
            return stats;
        }
        const int which = contents.which(bytes);
        if (which == 0) {
            ADD_FAILURE() << "after kill " << stats.kills << " (" << delay.count()
                          << " us): " << describe(bytes, contents);
            return stats;
        }
        (which == 1 ? stats.first : stats.second)++;
        stats.changes += which != current;
        current = which;
        stats.leftovers += removeStaleTemporaries(target.parent_path());
    }
    return stats;
}

// The two contents of a way of writing, as it writes them; the destination
// holds the first afterwards. Also the time one write takes.
Contents referenceContents(const Writing& writing, const fs::path& target, bool workbook,
                           std::chrono::milliseconds& cycle)
{
    Contents contents;
    contents.workbook = workbook;
    const auto start = Clock::now();
    EXPECT_EQ(runOnce(writing, 2), 0);
    contents.second = Contents::comparable(workbook, readWholeFile(target));
    EXPECT_EQ(runOnce(writing, 1), 0);
    contents.first = Contents::comparable(workbook, readWholeFile(target));
    cycle = std::max(std::chrono::milliseconds(1),
                     std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start) / 2);
    EXPECT_FALSE(contents.first.empty());
    EXPECT_NE(contents.first, contents.second);
    return contents;
}

void checkKills(const Writing& writing, const fs::path& target, bool workbook)
{
    std::chrono::milliseconds cycle{};
    const Contents contents = referenceContents(writing, target, workbook, cycle);
    if (::testing::Test::HasFailure())
        return;
    const KillStats stats = killRepeatedly(writing, target, contents, cycle, std::chrono::milliseconds(1500), 15);
    std::printf("%s: write %lld ms, %d kills: first content %d, second %d, changed %d times; %d temporary files "
                "left and removed\n",
                target.filename().c_str(), static_cast<long long>(cycle.count()), stats.kills, stats.first,
                stats.second, stats.changes, stats.leftovers);
    EXPECT_GE(stats.kills, 15);
    // The writer was killed after its renames too, not only before them.
    EXPECT_GT(stats.changes, 0);
    // Nothing but the destination (and what belongs beside it) is left.
    EXPECT_EQ(removeStaleTemporaries(target.parent_path()), 0);
    for (const auto& name : namesIn(target.parent_path()))
        EXPECT_EQ(name.find(".pixmira-"), std::string::npos) << name;
}

// On a full file system: the new content does not fit, the write fails, the
// old content stays complete and no temporary file is left; killed writers
// leave it complete too.
void checkFullFileSystem(const Writing& writing, const fs::path& target, bool workbook)
{
    test::ScratchMount mount(target.parent_path() / "full", 4 << 20);
    if (!mount.ok())
        GTEST_SKIP() << "no tmpfs for the full file system: " << mount.reason();
    const fs::path full = mount.path() / target.filename();
    const auto redirect = [&](std::vector<std::string> arguments) {
        for (auto& argument : arguments)
            if (argument == target.string())
                argument = full.string();
        return arguments;
    };
    Writing onFull;
    onFull.once = [&](int variant) { return redirect(writing.once(variant)); };
    if (writing.loop)
        onFull.loop = [&](int first) { return redirect(writing.loop(first)); };
    // Both contents as written there (the options hold their folder), the
    // first one last; then the file system is filled up.
    std::chrono::milliseconds cycle{};
    const Contents contents = referenceContents(onFull, full, workbook, cycle);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const std::string before = readWholeFile(full);
    mount.fill();

    EXPECT_NE(runOnce(onFull, 2), 0) << "the second content was written on a full file system";
    EXPECT_EQ(readWholeFile(full), before);
    std::vector<std::string> expected{"filler", full.filename().string()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(mount.path()), expected);

    const KillStats stats = killRepeatedly(onFull, full, contents, cycle, std::chrono::milliseconds(500), 5);
    EXPECT_EQ(stats.second, 0);
    EXPECT_EQ(readWholeFile(full), before);
    removeStaleTemporaries(mount.path());
    EXPECT_EQ(namesIn(mount.path()), expected);
}

Writing writerOf(const std::string& kind, const fs::path& target)
{
    Writing writing;
    writing.once = [kind, target](int variant) {
        return std::vector<std::string>{writer(), kind, target.string(), std::to_string(variant - 1)};
    };
    writing.loop = [kind, target](int first) {
        return std::vector<std::string>{writer(), kind, target.string(), "loop" + std::to_string(first - 1)};
    };
    return writing;
}

// pixmira-tool converting one of two pictures (written by the exact-copy
// writer) to `target`, one run per write.
Writing toolOf(const fs::path& folder, const fs::path& target)
{
    for (int variant : {1, 2}) {
        const fs::path source = folder / ("source" + std::to_string(variant) + ".jpg");
        Child child = spawn({writer(), "copy", source.string(), std::to_string(variant - 1)});
        EXPECT_EQ(finish(child), 0);
    }
    Writing writing;
    writing.once = [folder, target](int variant) {
        return std::vector<std::string>{
            tool(), "convert", (folder / ("source" + std::to_string(variant) + ".jpg")).string(), target.string()};
    };
    return writing;
}

struct WriterKind {
    const char* kind;
    const char* file;
    bool workbook;
};

const WriterKind kinds[] = {
    {"config", "config.xml", false},        {"calibrations", "config.xml", false},
    {"results-text", "results.txt", false}, {"results-xlsx", "results.xlsx", true},
    {"jpeg", "picture.jpg", false},         {"copy", "DSC0001.JPG", false},
};

class CrashSafety : public ::testing::TestWithParam<WriterKind> {};

} // namespace

TEST_P(CrashSafety, KilledWriterLeavesOldOrNewFileComplete)
{
    test::TempFolder folder;
    const fs::path target = folder / GetParam().file;
    checkKills(writerOf(GetParam().kind, target), target, GetParam().workbook);
}

TEST_P(CrashSafety, FullFileSystemLeavesThePreviousFile)
{
    test::TempFolder folder;
    fs::create_directories(folder / "work");
    const fs::path target = folder / "work" / GetParam().file;
    checkFullFileSystem(writerOf(GetParam().kind, target), target, GetParam().workbook);
}

INSTANTIATE_TEST_SUITE_P(EveryReplacedFile, CrashSafety, ::testing::ValuesIn(kinds),
                         [](const ::testing::TestParamInfo<WriterKind>& param) {
                             std::string name = param.param.kind;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(CrashSafetyOfTheTool, KilledExportLeavesOldOrNewFileComplete)
{
    for (const char* name : {"out.jpg", "out.bmp"}) {
        test::TempFolder folder;
        fs::create_directories(folder / "out");
        const fs::path target = folder / "out" / name;
        checkKills(toolOf(folder.path(), target), target, false);
    }
}

TEST(CrashSafetyOfTheTool, FullFileSystemLeavesThePreviousExport)
{
    test::TempFolder folder;
    fs::create_directories(folder / "out");
    const fs::path target = folder / "out" / "out.jpg";
    checkFullFileSystem(toolOf(folder.path(), target), target, false);
}
