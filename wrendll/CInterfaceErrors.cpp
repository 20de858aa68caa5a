/*
 * Turns an exception that ended a library call into a return code, and leaves a readable sentence
 * about it in a buffer owned by the calling thread. recordFailure rethrows the stored exception
 * and sorts it by type; bare library codes and system errors go through libraryCode and
 * systemCode, which choose the code to report. Each path ends in write, so the code returned and
 * the one named in the message agree.
 */
#include "wrendll/CInterfaceErrors.h"

#include "wrendll/include/WrenDLL.h"
#include "wrendll/include/wren.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace pixmira::wren {

namespace {

// Fixed storage, so that recording a failure never needs memory of its own
// (the failure may be that memory ran out).
thread_local char t_message[512] = "";

struct CodeText {
    int code;
    const char* name;
    const char* text;
};

constexpr CodeText kCodes[] = {
    {WREN_ERR_INVALID_ARGUMENT, "WREN_ERR_INVALID_ARGUMENT", "invalid argument"},
    {WREN_ERR_NO_MEMORY, "WREN_ERR_NO_MEMORY", "memory ran out"},
    {WREN_ERR_INTERNAL, "WREN_ERR_INTERNAL", "an unexpected failure inside the camera library"},
    {WREN_ERR_BUFFER_TOO_SMALL, "WREN_ERR_BUFFER_TOO_SMALL", "the buffer is too small"},
    {WREN_ERR_NO_PICTURE, "WREN_ERR_NO_PICTURE", "there is no picture"},
    {WREN_ERR_NO_ACK, "WREN_ERR_NO_ACK", "the camera did not acknowledge the command"},
    {WREN_ERR_NAK, "WREN_ERR_NAK", "the camera rejected the command with a negative acknowledgement"},
    {WREN_ERR_REJECTED, "WREN_ERR_REJECTED", "the camera refused the command"},
    {WREN_ERR_BAD_RESPONSE, "WREN_ERR_BAD_RESPONSE", "the camera's answer was malformed"},
    {WREN_ERR_UNSUPPORTED_OS, "WREN_ERR_UNSUPPORTED_OS", "this system cannot send SCSI commands to the camera"},
    {WREN_ERR_NO_CAMERA, "WREN_ERR_NO_CAMERA", "there is no camera with this number"},
    {WREN_ERR_NOT_CONNECTED, "WREN_ERR_NOT_CONNECTED", "the camera is not connected or has been unplugged"},
    {WREN_ERR_NO_ASPI, "WREN_ERR_NO_ASPI", "the SCSI layer is missing"},
    {WREN_ERR_INIT_FAILED, "WREN_ERR_INIT_FAILED", "the camera library could not be set up"},
    {WREN_ERR_BUSY, "WREN_ERR_BUSY", "the camera is busy with another operation"},
    {WREN_ERR_CANCELLED, "WREN_ERR_CANCELLED", "the camera cancelled the transfer"},
    {WREN_ERR_ASPI_FAILED, "WREN_ERR_ASPI_FAILED", "a SCSI request failed"},
};

// Scans the table from the top; null means the code has no entry. WREN_ERR_TIMED_OUT has none, as
// errorName and systemCode handle it themselves.
const CodeText* find(int code)
{
    for (const CodeText& entry : kCodes)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

// `sentence` must not point into t_message, because snprintf may not read from the buffer it
// writes. Text that is too long is cut but still terminated.
void write(const char* function, int camera, const char* sentence, int code) noexcept
{
    char where[96];
    if (camera != kNoCamera)
        std::snprintf(where, sizeof where, "%s, camera %d", function, camera);
    else
        std::snprintf(where, sizeof where, "%s", function);
    // System codes are an errno added to WREN_ERR_SYSTEM, so the message shows the sum taken
    // apart: errno 5 ends in "+ errno 5".
    if (code >= WREN_ERR_SYSTEM)
        std::snprintf(t_message, sizeof t_message, "%s: %s (%s, %d = %d + errno %d)", where, sentence, errorName(code),
                      code, static_cast<int>(WREN_ERR_SYSTEM), code - WREN_ERR_SYSTEM);
    else
        std::snprintf(t_message, sizeof t_message, "%s: %s (%s, %d)", where, sentence, errorName(code), code);
}

int libraryCode(const char* function, int camera, int code) noexcept
{
    const CodeText* entry = find(code);
    // A table entry is not enough: codes below WREN_ERR_NO_ACK that arrive bare are also reported
    // as internal. The original number then survives only in the sentence.
    if (!entry || code < WREN_ERR_NO_ACK) {
        // Not a code the exports raise: report it as what it is, a fault here.
        char sentence[64];
        std::snprintf(sentence, sizeof sentence, "the camera library failed with code %d", code);
        write(function, camera, sentence, WREN_ERR_INTERNAL);
        return WREN_ERR_INTERNAL;
    }
    write(function, camera, entry->text, code);
    return code;
}

int systemCode(const char* function, int camera, uint32_t error, const char* what) noexcept
{
    // Zero is no error, and above the limit the addition below would overflow int, so neither can
    // be encoded as a system code.
    if (error == 0 || error > static_cast<uint32_t>(INT_MAX - WREN_ERR_SYSTEM)) {
        write(function, camera, "the device failed with an unknown system error", WREN_ERR_INTERNAL);
        return WREN_ERR_INTERNAL;
    }
    const int code = WREN_ERR_SYSTEM + static_cast<int>(error);
    char sentence[256];
    if (code == WREN_ERR_TIMED_OUT)
        std::snprintf(sentence, sizeof sentence, "the camera did not answer in time");
    else
        std::snprintf(sentence, sizeof sentence, "%s: %s", what, std::strerror(static_cast<int>(error)));
    write(function, camera, sentence, code);
    return code;
}

} // namespace

// `error` must hold an exception, since rethrowing a null pointer is undefined. Handlers match the
// thrown type without number conversions, so the enum, int and uint32_t each need their own.
// bad_alloc has to precede its base std::exception, or it would be reported as internal.
int recordFailure(const char* function, int camera, std::exception_ptr error) noexcept
{
    try {
        std::rethrow_exception(error);
    } catch (const CallError& e) {
        write(function, camera, e.message.c_str(), e.code);
        return e.code;
    } catch (tagWREN_ERROR code) {
        return libraryCode(function, camera, static_cast<int>(code));
    } catch (int code) {
        return libraryCode(function, camera, code);
    } catch (uint32_t systemError) {
        return systemCode(function, camera, systemError, "the device failed");
    } catch (const std::bad_alloc&) {
        write(function, camera, "memory ran out", WREN_ERR_NO_MEMORY);
        return WREN_ERR_NO_MEMORY;
    } catch (const std::exception& e) {
        write(function, camera, e.what(), WREN_ERR_INTERNAL);
        return WREN_ERR_INTERNAL;
    } catch (...) {
        write(function, camera, "an unexpected failure inside the camera library", WREN_ERR_INTERNAL);
        return WREN_ERR_INTERNAL;
    }
}

// Points into the thread's own buffer: the next failure recorded on the same thread overwrites the
// text, so copy it to keep it.
const char* lastErrorMessage() noexcept
{
    return t_message;
}

const char* errorName(int code) noexcept
{
    if (code == WREN_OK)
        return "WREN_OK";
    // Has to come before the range check, which would otherwise give this code the general system
    // name.
    if (code == WREN_ERR_TIMED_OUT)
        return "WREN_ERR_TIMED_OUT";
    if (code > WREN_ERR_SYSTEM)
        return "WREN_ERR_SYSTEM";
    const CodeText* entry = find(code);
    return entry ? entry->name : "WREN_ERR_UNKNOWN";
}

} // namespace pixmira::wren
