#pragma once
// A small tmpfs for tests that need a full or a read-only file system, which
// permissions cannot give a test running as root. Mounting needs root; the
// process first moves into a mount namespace of its own, so that nothing
// stays mounted when it ends (also when it crashes), and its child processes
// see the same mounts. Where mounting is refused, ok() is false and reason()
// says why: the test then skips.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace pixmira::test {

class ScratchMount {
public:
    ScratchMount(const std::filesystem::path& where, std::size_t bytes) : where_(where)
    {
        if (::geteuid() != 0) {
            reason_ = "mounting a tmpfs needs root";
            return;
        }
        if (!privateNamespace()) {
            reason_ = std::string("no mount namespace of its own: ") + std::strerror(errno);
            return;
        }
        std::error_code error;
        std::filesystem::create_directories(where_, error);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", where_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            reason_ = std::string("mount refused: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~ScratchMount()
    {
        if (mounted_)
            ::umount2(where_.c_str(), MNT_DETACH);
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool ok() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    const std::filesystem::path& path() const { return where_; }

    // Makes the file system read-only (what is on it stays).
    bool makeReadOnly()
    {
        return mounted_ &&
               ::mount(nullptr, where_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }

    // Fills the file system up to its last byte with a file named `name`.
    void fill(const std::string& name = "filler")
    {
        const std::string file = (where_ / name).string();
        FILE* out = std::fopen(file.c_str(), "wb");
        if (!out)
            return;
        static const char block[4096] = {};
        while (std::fwrite(block, 1, sizeof block, out) == sizeof block && std::fflush(out) == 0) {
        }
        // The last partial block.
        while (std::fwrite(block, 1, 1, out) == 1 && std::fflush(out) == 0) {
        }
        std::fclose(out);
    }

private:
    static bool privateNamespace()
    {
        static const bool done = [] {
            return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        }();
        return done;
    }

    std::filesystem::path where_;
    bool mounted_ = false;
    std::string reason_;
};

} // namespace pixmira::test
