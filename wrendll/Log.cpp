/*
 * Writes one line to stderr for a finished SCSI request when WREN_DEBUG turns logging on.
 * logRequest asks debugLogEnabled first, so a disabled log formats nothing, then combines the
 * command bytes, the outcome and the start of the data.
 */
#include "wrendll/Log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pixmira::wren {

namespace {

const char* outcomeName(ScsiOutcome::Kind kind)
{
    switch (kind) {
    case ScsiOutcome::Kind::Done:
        return "done";
    case ScsiOutcome::Kind::DeviceGone:
        return "gone";
    case ScsiOutcome::Kind::SystemError:
        return "error";
    case ScsiOutcome::Kind::BadAnswer:
        return "bad answer";
    }
    return "?";
}

std::string hex(const uint8_t* bytes, size_t count)
{
    std::string text;
    // Exactly two digits, a space and the terminating zero; the space after the last byte is
    // removed at the end.
    char item[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(item, sizeof item, "%02X ", bytes[i]);
        text += item;
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

} // namespace

bool debugLogEnabled()
{
    // Evaluated once, at the first call, so later changes to the variable have no effect. Unset,
    // empty and "0" mean off; any other text, even "00", means on.
    static const bool enabled = [] {
        const char* value = std::getenv("WREN_DEBUG");
        return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
    }();
    return enabled;
}

void logRequest(const std::string& device, const ScsiRequest& request, const ScsiOutcome& outcome, int scsiStatus,
                int hostStatus, int driverStatus)
{
    if (!debugLogEnabled())
        return;
    constexpr size_t kShownBytes = 80;
    // For reads only the bytes that arrived are counted, not the whole buffer. A transfer of 100
    // bytes prints 80 and then " ...".
    const size_t shown = request.direction == DataDirection::ToDevice     ? request.length
                         : request.direction == DataDirection::FromDevice ? outcome.transferred
                                                                          : 0;
    // The temporary strings from hex live until the whole call ends, which keeps their c_str()
    // pointers valid for fprintf.
    std::fprintf(stderr, "wren: %s cdb [%s] %s %u: %s (errno %u, status %d, host %d, driver %d, moved %u) %s%s\n",
                 device.c_str(), hex(request.cdb.data(), request.cdbLength).c_str(),
                 request.direction == DataDirection::ToDevice     ? "out"
                 : request.direction == DataDirection::FromDevice ? "in"
                                                                  : "none",
                 request.length, outcomeName(outcome.kind), outcome.error, scsiStatus, hostStatus, driverStatus,
                 outcome.transferred, request.data ? hex(request.data, std::min(shown, kShownBytes)).c_str() : "",
                 shown > kShownBytes ? " ..." : "");
}

} // namespace pixmira::wren
