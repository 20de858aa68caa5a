/*
 * Works on the capture file through system calls and std::filesystem and keeps no state between
 * calls. PrepareCaptureFile may hand out an open descriptor, which the caller owns until
 * FinishCaptureFile trims the file and closes it. Preparing and copying report a failed file
 * operation as false with a message.
 */
#include "video/gst/CaptureFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace pixmira {

namespace {

std::filesystem::path folderOf(const std::filesystem::path& file)
{
    const auto parent = file.parent_path();
    // A bare name such as "a.avi" has no parent, and statvfs fails on an empty path, so the
    // current folder stands in.
    return parent.empty() ? std::filesystem::path(".") : parent;
}

} // namespace

bool CaptureSpaceAvailable(const std::filesystem::path& file, uint32_t sizeMegabytes)
{
    struct statvfs fs {};
    if (::statvfs(folderOf(file).c_str(), &fs) != 0)
        return false;
    // f_bavail counts the blocks ordinary users may still take, in units of f_frsize. Both sides
    // are widened before the arithmetic: 5000 MB is 5,242,880,000 bytes, more than 32 bits hold.
    const unsigned long long available = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
    return available >= (static_cast<unsigned long long>(sizeMegabytes) << 20);
}

bool PrepareCaptureFile(const std::filesystem::path& file, bool preallocate, uint32_t sizeMegabytes, int& fd,
                        std::string& error)
{
    fd = -1;
    if (file.empty()) {
        error = "name of the capture file is empty";
        return false;
    }
    std::error_code removeError;
    // A file that does not exist is no error here; only a failed deletion ends the call.
    std::filesystem::remove(file, removeError);
    if (removeError) {
        error = "cannot delete " + file.string() + ": " + removeError.message();
        return false;
    }
    if (!preallocate)
        return true;
    fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot create " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    const off_t bytes = static_cast<off_t>(sizeMegabytes) << 20;
    // The blocks are reserved beyond the end of the file, so the writer
    // starts at 0 and the file is never longer than what it wrote.
    if (bytes > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, bytes) != 0 && errno != EOPNOTSUPP) {
        // Saved at once, because close and remove below can change errno.
        const int failure = errno;
        error = "cannot reserve " + std::to_string(sizeMegabytes) + " MB for " + file.string() + ": " +
                std::strerror(failure);
        ::close(fd);
        fd = -1;
        std::filesystem::remove(file, removeError);
        errno = failure;
        return false;
    }
    return true;
}

void FinishCaptureFile(int fd)
{
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0) [[maybe_unused]]
        int ignored = ::ftruncate(fd, st.st_size); // frees the reserve past the end
    ::close(fd);
}

bool CopyCaptureFile(const std::filesystem::path& temporary, const std::filesystem::path& target, std::string& error)
{
    std::error_code copyError;
    std::filesystem::copy_file(temporary, target, std::filesystem::copy_options::overwrite_existing, copyError);
    if (copyError) {
        error = "cannot copy " + temporary.string() + " to " + target.string() + ": " + copyError.message();
        return false;
    }
    // Reached only after a complete copy. A failed deletion does not change the result, since the
    // target is already in place.
    std::filesystem::remove(temporary, copyError);
    return true;
}

} // namespace pixmira
