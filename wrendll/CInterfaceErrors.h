#pragma once
// Failures of the C interface: what the exports throw, and the interface's
// own refusals, turned into a return code and a message kept per thread.

#include <climits>
#include <exception>
#include <string>

namespace pixmira::wren {

// A refusal of the C interface itself (a null pointer, a picture that is not
// there, a file that cannot be written): the code to return and the sentence.
struct CallError {
    int code;
    std::string message;
};

// The `camera` of a call that names no camera.
inline constexpr int kNoCamera = INT_MIN;

// Records the failure as the calling thread's last error and returns its code.
int recordFailure(const char* function, int camera, std::exception_ptr error) noexcept;

// The calling thread's last message ("" before any failure).
const char* lastErrorMessage() noexcept;

// "WREN_ERR_REJECTED", "WREN_ERR_TIMED_OUT", "WREN_ERR_SYSTEM", ... never null.
const char* errorName(int code) noexcept;

} // namespace pixmira::wren
