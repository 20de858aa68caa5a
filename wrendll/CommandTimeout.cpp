#include "wrendll/ScsiDevice.h"

#include <algorithm>
#include <atomic>

namespace pixmira::wren {

namespace {
// Read by a worker thread's capture while the caller may choose another.
std::atomic<int> g_timeoutMs{kCommandTimeoutSeconds * 1000};
} // namespace

int commandTimeoutMs()
{
    return g_timeoutMs.load(std::memory_order_relaxed);
}

void setCommandTimeoutMs(int milliseconds)
{
    g_timeoutMs.store(std::max(milliseconds, 1), std::memory_order_relaxed);
}

} // namespace pixmira::wren
