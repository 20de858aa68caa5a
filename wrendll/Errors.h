#pragma once
// Raising the library's errors in the form callers catch them: the busy code
// as tagWREN_ERROR, every other library code as int, a system failure as the
// unsigned errno value.

#include "wrendll/include/WrenDLL.h"

#include <cstdint>

namespace pixmira::wren {

[[noreturn]] inline void raise(int32_t code)
{
    if (code == WREN_ERR_BUSY)
        throw static_cast<tagWREN_ERROR>(code);
    throw static_cast<int>(code);
}

[[noreturn]] inline void raiseSystemError(uint32_t error)
{
    throw error;
}

} // namespace pixmira::wren
