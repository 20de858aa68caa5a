/*
 * Turns the code of a failed camera command into a sentence for the user. DescribeCameraCode()
 * picks the wording by the error's source, because a library code and an errno can share a number
 * and mean different things.
 */
#include "capture/CameraError.h"

#include <cstring>

namespace pixmira {

std::string CameraLibraryErrorText(int code)
{
    struct Entry {
        int code;
        const char* name;
        const char* text;
    };
    static const Entry entries[] = {
        {13, "WREN_ERR_NO_ACK", "the camera did not acknowledge the command"},
        {14, "WREN_ERR_NAK", "the camera rejected the command with a negative acknowledgement"},
        {15, "WREN_ERR_REJECTED", "the camera refused the command"},
        {16, "WREN_ERR_BAD_RESPONSE", "the camera's answer was malformed"},
        {22, "WREN_ERR_UNSUPPORTED_OS", "this system cannot send SCSI commands to the camera"},
        {24, "WREN_ERR_NO_CAMERA", "there is no camera with this number"},
        {26, "WREN_ERR_NOT_CONNECTED", "the camera is not connected or has been unplugged"},
        {28, "WREN_ERR_NO_ASPI", "the SCSI layer is missing"},
        {29, "WREN_ERR_INIT_FAILED", "the camera library could not be set up"},
        {30, "WREN_ERR_BUSY", "the camera is busy with another operation"},
        {31, "WREN_ERR_CANCELLED", "the camera cancelled the transfer"},
        {32, "WREN_ERR_ASPI_FAILED", "a SCSI request failed"},
    };
    // The codes have gaps, so they are searched for and not used as an index: 15 gives "the camera
    // refused the command (WREN_ERR_REJECTED, 15)", while 17 matches no row and gets the general
    // sentence below.
    for (const Entry& e : entries)
        if (e.code == code)
            return std::string(e.text) + " (" + e.name + ", " + std::to_string(code) + ")";
    return "the camera library failed with code " + std::to_string(code);
}

std::string CameraSystemErrorText(uint32_t error)
{
    // A later strerror call may overwrite its text, so it is copied into the string at once.
    return std::string("the device failed: ") + std::strerror(static_cast<int>(error)) + " (system error " +
           std::to_string(error) + ")";
}

std::string DescribeCameraCode(CameraError::Source source, int code)
{
    switch (source) {
    case CameraError::Source::Library:
        return CameraLibraryErrorText(code);
    case CameraError::Source::System:
        return CameraSystemErrorText(static_cast<uint32_t>(code));
    // The program's own errors have no table of texts; code 7 reads "error 7".
    case CameraError::Source::Program:
        break;
    }
    return "error " + std::to_string(code);
}

} // namespace pixmira
