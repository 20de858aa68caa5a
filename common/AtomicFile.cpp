#include "AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixmira {

namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int error)
{
    throw FileError(std::string(what) + " " + path.string() + ": " + std::strerror(error));
}

// Closes the descriptor and removes the temporary file unless released.
struct TemporaryFile {
    int fd = -1;
    std::string path;
    bool keep = false;
    ~TemporaryFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (!keep && !path.empty())
            ::unlink(path.c_str());
    }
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

// "64 MB", "1 GB", "300 bytes".
std::string describeSize(std::uint64_t bytes)
{
    if (bytes >= (1ull << 30) && bytes % (1ull << 30) == 0)
        return std::to_string(bytes >> 30) + " GB";
    if (bytes >= (1ull << 20) && bytes % (1ull << 20) == 0)
        return std::to_string(bytes >> 20) + " MB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

void writeFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes)
{
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";

    mode_t mode = 0644;
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists)
        mode = (existing.st_mode & 07777) | S_IWUSR;

    TemporaryFile temp;
    // A hidden name beside the target: ".<name>.XXXXXX".
    std::string hidden = target.filename().string();
    hidden.insert(hidden.begin(), '.');
    hidden.append(".XXXXXX");
    temp.path = (folder / hidden).string();
    temp.fd = ::mkstemp(temp.path.data());
    if (temp.fd < 0) {
        const int error = errno;
        temp.path.clear();
        fail("Cannot write", target, error);
    }
    if (exists) {
        ::fchmod(temp.fd, mode);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(temp.fd, mode & ~mask);
    }

    writeAll(temp.fd, bytes.data(), bytes.size(), target);
    if (::fsync(temp.fd) != 0)
        fail("Cannot write", target, errno);
    const int fd = temp.fd;
    temp.fd = -1;
    if (::close(fd) != 0)
        fail("Cannot write", target, errno);
    if (::rename(temp.path.c_str(), target.c_str()) != 0)
        fail("Cannot write", target, errno);
    temp.keep = true;

    // Make the rename itself durable.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

void writeFileAtomically(const std::filesystem::path& target, const std::string& text)
{
    writeFileAtomically(target, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string readWholeFile(const std::filesystem::path& path, std::uint64_t maxBytes)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer. Regular files ignore the flag.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        fail("Cannot read", path, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        fail("Cannot read", path, errno);
    if (!S_ISREG(info.st_mode))
        throw FileError("Cannot read " + path.string() + ": not a regular file");
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > maxBytes)
        throw FileError("Cannot read " + path.string() + ": larger than " + describeSize(maxBytes));

    // Read to the end, but never past the limit: the file may grow meanwhile.
    std::string content;
    content.resize(static_cast<size_t>(size));
    size_t filled = 0;
    for (;;) {
        if (filled == content.size()) {
            if (content.size() >= maxBytes + 1)
                break;
            content.resize(static_cast<size_t>(std::min<std::uint64_t>(maxBytes + 1, content.size() + 65536)));
        }
        const ssize_t got = ::read(fd, content.data() + filled, content.size() - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail("Cannot read", path, errno);
        }
        if (got == 0)
            break;
        filled += static_cast<size_t>(got);
    }
    if (filled > maxBytes)
        throw FileError("Cannot read " + path.string() + ": larger than " + describeSize(maxBytes));
    content.resize(filled);
    return content;
}

} // namespace pixmira
