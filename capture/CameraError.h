#pragma once
// The program's error for a failed camera command. The camera library throws
// bare codes (its own codes, or an errno when the device itself failed); the
// binding turns each into a CameraError in one place, so that the rest of the
// program handles one type and still knows the code.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace pixmira {

class CameraError : public std::runtime_error {
public:
    enum class Source {
        Library, // one of the library's codes (13 .. 32)
        System,  // an errno from the device (ETIMEDOUT after 45 s without answer)
        Program  // raised by the program itself (a refused property write)
    };
    CameraError(Source source, int code, const std::string& message)
        : std::runtime_error(message), source_(source), code_(code)
    {
    }

    Source source() const { return source_; }
    int code() const { return code_; }

private:
    Source source_;
    int code_;
};

// Plain sentences for the library's codes and the device's errno values:
// "the camera refused the command (WREN_ERR_REJECTED, 15)",
// "the device failed: Input/output error (system error 5)".
std::string CameraLibraryErrorText(int code);
std::string CameraSystemErrorText(uint32_t error);
std::string DescribeCameraCode(CameraError::Source source, int code);

} // namespace pixmira
