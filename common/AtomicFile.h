#pragma once
// Every file the programs replace (config.xml, exported results, pictures,
// the tools' outputs) is written here, so that a crash, a full disk or a
// failed write never leaves a truncated or mixed file behind: the content
// goes to a temporary file in the target's folder, which is flushed to the
// disk and then renamed over the target; the folder is flushed too, so that
// the rename itself survives a power cut. The previous file stays intact
// until the rename replaces it in one step.
//
// The rules, the same for every file:
//  - A new file gets the permissions 0644 less the umask. A replaced file
//    keeps its permission bits, owner and group, except that its owner may
//    always read and write it: a file its owner cannot read would make every
//    later start fail in the same way.
//  - A target that is a symbolic link is not replaced by a regular file: the
//    file the link points to is replaced (following every link in a chain).
//  - The temporary file is named ".<name>.pixmira-<pid>-XXXXXX" beside the
//    target. A writer killed before the rename leaves it behind;
//    removeStaleTemporaries removes such files once no process can own them.

#include <cstdint>
#include <filesystem>
#include <functional>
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

// Replaces `target` with `bytes`. Throws FileError; on failure the target is
// unchanged and no temporary file remains.
void writeFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes);
void writeFileAtomically(const std::filesystem::path& target, const std::string& text);

// Replaces `target` with the file that `writer` writes at the path it is
// given: an empty temporary file beside the target, which the writer may
// open, truncate and write as it likes (for libraries that want a file
// name), but must not remove or rename. An exception of the writer leaves the
// target unchanged and passes on; other failures throw FileError.
void writeFileAtomically(const std::filesystem::path& target,
                         const std::function<void(const std::filesystem::path& temporary)>& writer);

// As writeFileAtomically(target, bytes), but only when `target` does not
// exist yet: returns false, writing nothing, when it does (also when it
// appears while the bytes are written). Never replaces a file.
bool writeNewFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes);

// Removes the temporary files of this naming in `folder` (not below it) that
// no running process can still be writing: their process is gone, or it
// started after the file was last written (a reused process id). Returns
// how many were removed; errors are ignored.
int removeStaleTemporaries(const std::filesystem::path& folder);

// The largest file readWholeFile takes unless told otherwise.
inline constexpr std::uint64_t kDefaultReadLimit = 64ull << 20;

// Reads a whole regular file of at most `maxBytes` bytes. Anything else (a
// FIFO, a device such as /dev/zero, a folder) is refused before a byte is
// read: the open does not wait for a FIFO's writer and nothing is read from
// a device. Throws FileError ("Cannot read /a/b.xml: not a regular file",
// "... : larger than 64 MB").
std::string readWholeFile(const std::filesystem::path& path, std::uint64_t maxBytes = kDefaultReadLimit);

// A regular file read in pieces, for readers that need not hold all of it
// at once. Opening makes readWholeFile's checks and throws the same
// FileErrors; reading throws FileError for a read error and for a file that
// has grown past `maxBytes` meanwhile.
class FileReader {
public:
    FileReader(const std::filesystem::path& path, std::uint64_t maxBytes);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // The size when opened.
    std::uint64_t size() const { return size_; }
    const std::filesystem::path& path() const { return path_; }

    // Reads up to `capacity` bytes into `buffer`: the count read, 0 at the
    // end of the file.
    std::size_t read(void* buffer, std::size_t capacity);

private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::uint64_t maxBytes_ = 0;
    std::uint64_t consumed_ = 0;
};

} // namespace pixmira
