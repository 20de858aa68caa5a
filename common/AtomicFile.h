#pragma once
// Writing a file so that a crash, a full disk or a failed write never leaves
// a truncated file behind: the bytes go to a temporary file in the same
// folder, which is flushed to the disk and then renamed over the target. The
// previous file stays intact until the rename, which replaces it in one step.

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>

namespace pixmira {

// A failed file operation, with the path and the system's reason in the
// message ("Cannot write /a/b.jpg: No space left on device").
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Replaces `target` with `bytes`. A new file gets the permissions 0644
// (less the umask); an existing one keeps its permission bits, except that
// it is made writable by its owner. Throws FileError; on failure the
// target is unchanged and no temporary file remains.
void writeFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes);
void writeFileAtomically(const std::filesystem::path& target, const std::string& text);

// The largest file readWholeFile takes unless told otherwise.
inline constexpr std::uint64_t kDefaultReadLimit = 64ull << 20;

// Reads a whole regular file of at most `maxBytes` bytes. Anything else (a
// FIFO, a device such as /dev/zero, a folder) is refused before a byte is
// read: the open does not wait for a FIFO's writer and nothing is read from
// a device. Throws FileError ("Cannot read /a/b.xml: not a regular file",
// "... : larger than 64 MB").
std::string readWholeFile(const std::filesystem::path& path, std::uint64_t maxBytes = kDefaultReadLimit);

} // namespace pixmira
