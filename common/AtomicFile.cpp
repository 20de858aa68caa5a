#include "AtomicFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace pixmira {

namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int error)
{
    throw FileError(std::string(what) + " " + path.string() + ": " + std::strerror(error));
}

constexpr std::string_view kTemporaryMark = ".pixmira-";
constexpr int kRandomLetters = 6;

// The file a target stands for: the end of its chain of symbolic links (a
// link whose end does not exist yet gives that name, which is then created).
std::filesystem::path resolveLinks(const std::filesystem::path& target)
{
    std::filesystem::path current = target;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(current, error);
        if (error)
            fail("Cannot write", target, error.value());
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
    fail("Cannot write", target, ELOOP);
}

// A temporary file beside the target, open for writing; removed by the
// destructor unless it was renamed.
class TemporaryFile {
public:
    TemporaryFile(const std::filesystem::path& file, const std::filesystem::path& shown)
    {
        std::filesystem::path folder = file.parent_path();
        if (folder.empty())
            folder = ".";
        std::string stem(1, '.');
        stem += file.filename().string();
        stem += kTemporaryMark;
        stem += std::to_string(::getpid());
        stem += '-';
        static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = stem;
            for (int i = 0; i < kRandomLetters; ++i)
                name += letters[random() % (sizeof letters - 1)];
            path_ = (folder / name).string();
            // 0644 less the umask, applied by the kernel; a replaced file's
            // own bits are set afterwards.
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd_ >= 0)
                return;
            if (errno != EEXIST) {
                const int error = errno;
                path_.clear();
                fail("Cannot write", shown, error);
            }
        }
        path_.clear();
        fail("Cannot write", shown, EEXIST);
    }
    ~TemporaryFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

    // Gives the replaced file's permission bits (with owner read and write),
    // owner and group to the temporary file.
    void takeOver(const struct stat& replaced)
    {
        ::fchmod(fd_, (replaced.st_mode & 07777) | S_IRUSR | S_IWUSR);
        if (replaced.st_uid != ::geteuid() || replaced.st_gid != ::getegid()) {
            // Only a privileged writer can give the file away; for others the
            // file becomes theirs, as with any editor.
            [[maybe_unused]] const int ignored = ::fchown(fd_, replaced.st_uid, replaced.st_gid);
            ::fchmod(fd_, (replaced.st_mode & 07777) | S_IRUSR | S_IWUSR);
        }
    }

    // Flushes the content to the disk and closes the file.
    void flush(const std::filesystem::path& shown)
    {
        if (::fsync(fd_) != 0)
            fail("Cannot write", shown, errno);
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            fail("Cannot write", shown, errno);
    }

    // The file now has another name: nothing to remove.
    void renamed() { path_.clear(); }

private:
    int fd_ = -1;
    std::string path_;
};

void writeAll(int fd, const uint8_t* data, size_t size, const std::filesystem::path& target)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail("Cannot write", target, errno);
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
}

// Makes a rename in the folder durable.
void syncFolder(const std::filesystem::path& file)
{
    std::filesystem::path folder = file.parent_path();
    if (folder.empty())
        folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

enum class Replace { Always, Never };

// The common path of every write: a temporary file filled by `fill`, then
// renamed over the target. False when Replace::Never found the target.
bool writeThroughTemporary(const std::filesystem::path& target, Replace replace,
                           const std::function<void(TemporaryFile&)>& fill)
{
    const std::filesystem::path file = replace == Replace::Always ? resolveLinks(target) : target;
    struct stat existing {};
    const bool exists = ::stat(file.c_str(), &existing) == 0;
    if (exists && replace == Replace::Never)
        return false;

    TemporaryFile temporary(file, target);
    if (exists)
        temporary.takeOver(existing);
    fill(temporary);
    temporary.flush(target);

    if (replace == Replace::Always) {
        if (::rename(temporary.path().c_str(), file.c_str()) != 0)
            fail("Cannot write", target, errno);
    } else {
        // A link fails when the name exists: the check and the creation are
        // one step.
        if (::link(temporary.path().c_str(), file.c_str()) != 0) {
            if (errno == EEXIST)
                return false;
            fail("Cannot write", target, errno);
        }
    }
    if (replace == Replace::Never)
        ::unlink(temporary.path().c_str());
    temporary.renamed();
    syncFolder(file);
    // A writer killed in this folder earlier (a save of a large picture
    // interrupted by a crash) left its temporary file here; nobody else
    // looks into a picture folder, so the next save there clears it.
    removeStaleTemporaries(file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path());
    return true;
}

// "64 MB", "1 GB", "300 bytes".
std::string describeSize(std::uint64_t bytes)
{
    if (bytes >= (1ull << 30) && bytes % (1ull << 30) == 0)
        return std::to_string(bytes >> 30) + " GB";
    if (bytes >= (1ull << 20) && bytes % (1ull << 20) == 0)
        return std::to_string(bytes >> 20) + " MB";
    return std::to_string(bytes) + " bytes";
}

// The process id in a temporary file's name, or 0 when the name is not of
// this naming (".<name>.pixmira-<pid>-XXXXXX").
pid_t temporaryOwner(const std::string& name)
{
    if (name.size() < 2 || name[0] != '.')
        return 0;
    const size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string::npos || mark < 2)
        return 0;
    const size_t digits = mark + kTemporaryMark.size();
    const size_t dash = name.find('-', digits);
    if (dash == std::string::npos || dash == digits || name.size() - dash - 1 != size_t(kRandomLetters))
        return 0;
    long pid = 0;
    for (size_t i = digits; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9' || pid > 1 << 24)
            return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    for (size_t i = dash + 1; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return 0;
    return static_cast<pid_t>(pid);
}

// When a running process started, in seconds since the epoch; 0 when
// unknown.
double processStartTime(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return 0;
    // The fields after the command name, which may hold spaces and brackets.
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long ticks = 0;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22)
            ticks = std::strtoull(field.c_str(), nullptr, 10);
    std::ifstream system("/proc/stat");
    unsigned long long boot = 0;
    for (std::string key; system >> key;) {
        if (key == "btime") {
            system >> boot;
            break;
        }
    }
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (ticks == 0 || boot == 0 || perSecond <= 0)
        return 0;
    return double(boot) + double(ticks) / double(perSecond);
}

} // namespace

void writeFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes)
{
    writeThroughTemporary(target, Replace::Always,
                          [&](TemporaryFile& file) { writeAll(file.fd(), bytes.data(), bytes.size(), target); });
}

void writeFileAtomically(const std::filesystem::path& target, const std::string& text)
{
    writeFileAtomically(target, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void writeFileAtomically(const std::filesystem::path& target,
                         const std::function<void(const std::filesystem::path& temporary)>& writer)
{
    writeThroughTemporary(target, Replace::Always, [&](TemporaryFile& file) {
        struct stat before {};
        ::fstat(file.fd(), &before);
        writer(file.path());
        // The writer wrote the same file (the descriptor flushes it) unless it
        // put another file in its place.
        struct stat after {};
        if (::stat(file.path().c_str(), &after) != 0 || after.st_ino != before.st_ino || after.st_dev != before.st_dev)
            fail("Cannot write", target, ENOENT);
        // Some writers create the file anew; the permissions are ours to set.
        ::fchmod(file.fd(), before.st_mode & 07777);
    });
}

bool writeNewFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes)
{
    return writeThroughTemporary(target, Replace::Never,
                                 [&](TemporaryFile& file) { writeAll(file.fd(), bytes.data(), bytes.size(), target); });
}

int removeStaleTemporaries(const std::filesystem::path& folder)
{
    int removed = 0;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    // Advancing reports its errors here rather than throwing: a folder
    // changed or unreadable meanwhile ends the clean-up, not the save.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::directory_entry& entry = *entries;
        const std::string name = entry.path().filename().string();
        const pid_t owner = temporaryOwner(name);
        if (owner <= 0)
            continue;
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (::kill(owner, 0) == 0 || errno == EPERM) {
            // A process of that id runs: the file is stale only when it is
            // older than that process (whose id was then reused). Start
            // times are known to about a second.
            const double started = processStartTime(owner);
            const double written = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) * 1e-9;
            if (started == 0 || written >= started - 2)
                continue;
        }
        if (::unlink(entry.path().c_str()) == 0)
            ++removed;
    }
    return removed;
}

FileReader::FileReader(const std::filesystem::path& path, std::uint64_t maxBytes) : path_(path), maxBytes_(maxBytes)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer. Regular files ignore the flag.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0)
        fail("Cannot read", path, errno);
    try {
        struct stat info {};
        if (::fstat(fd_, &info) != 0)
            fail("Cannot read", path, errno);
        if (!S_ISREG(info.st_mode))
            throw FileError("Cannot read " + path.string() + ": not a regular file");
        size_ = static_cast<std::uint64_t>(info.st_size);
        if (size_ > maxBytes)
            throw FileError("Cannot read " + path.string() + ": larger than " + describeSize(maxBytes));
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

FileReader::~FileReader()
{
    ::close(fd_);
}

std::size_t FileReader::read(void* buffer, std::size_t capacity)
{
    // Never more than one byte past the limit: enough to tell that the file
    // has grown beyond it.
    const std::uint64_t allowed = maxBytes_ + 1 - consumed_;
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, allowed));
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, wanted);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail("Cannot read", path_, errno);
        }
        consumed_ += static_cast<std::uint64_t>(got);
        if (consumed_ > maxBytes_)
            throw FileError("Cannot read " + path_.string() + ": larger than " + describeSize(maxBytes_));
        return static_cast<std::size_t>(got);
    }
}

std::string readWholeFile(const std::filesystem::path& path, std::uint64_t maxBytes)
{
    FileReader reader(path, maxBytes);
    // Read to the end: the file may have grown or shrunk since it was opened.
    std::string content;
    content.resize(static_cast<size_t>(reader.size()));
    size_t filled = 0;
    for (;;) {
        if (filled == content.size())
            content.resize(content.size() + 65536);
        const std::size_t got = reader.read(content.data() + filled, content.size() - filled);
        if (got == 0)
            break;
        filled += got;
    }
    content.resize(filled);
    return content;
}

} // namespace pixmira
