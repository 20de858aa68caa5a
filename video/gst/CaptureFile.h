#pragma once
// The capture file's life around a capture: making room for it, handing it
// to the writer, finishing it, and copying the temporary file to its target.

#include <cstdint>
#include <filesystem>
#include <string>

namespace pixmira {

// True when the file's folder has at least sizeMegabytes (x 2^20 bytes) free.
bool CaptureSpaceAvailable(const std::filesystem::path& file, uint32_t sizeMegabytes);

// Deletes the file; with preallocation creates it again with that much space
// reserved (its size stays 0, so the writer writes from the start) and
// returns its descriptor in fd (else fd is -1). False with a message in
// error, which starts with "name" for an empty file name.
bool PrepareCaptureFile(const std::filesystem::path& file, bool preallocate, uint32_t sizeMegabytes, int& fd,
                        std::string& error);

// Gives back the reserved space beyond what was written and closes the
// descriptor (nothing for -1).
void FinishCaptureFile(int fd);

// Copies the temporary file to the target (replacing it) and deletes the
// temporary file when the copy succeeded. False with a message otherwise;
// the temporary file then stays.
bool CopyCaptureFile(const std::filesystem::path& temporary, const std::filesystem::path& target, std::string& error);

} // namespace pixmira
