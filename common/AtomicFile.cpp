#include "AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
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

std::string readWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail("Cannot read", path, errno ? errno : ENOENT);
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad())
        fail("Cannot read", path, errno ? errno : EIO);
    return content.str();
}

} // namespace pixmira
