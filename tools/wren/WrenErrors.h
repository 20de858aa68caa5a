#pragma once
// Plain sentences for the camera library's error codes.

#include <cstdint>
#include <string>

namespace pixmira::wrentool {

// "the camera refused the command (WREN_ERR_REJECTED, 15)"
std::string libraryErrorText(int code);
// "the device failed: Input/output error (system error 5)"
std::string systemErrorText(uint32_t error);

} // namespace pixmira::wrentool
