#pragma once
// The capture control's messages, as the user reads them: in English, in
// message boxes captioned "DirectShow - Capture" with an error icon. "%x"
// stands for the failing code in hexadecimal. Those marked "raise" end the
// building step that failed; the others only inform.

#include <cstdint>
#include <string>

namespace pixmira {

inline constexpr const char* kCaptureMessageCaption = "DirectShow - Capture";

enum class TCaptureText {
    CantInitGraphBuilder,  // "Can't init graph builder. Probably DirectShow is not installed!"
    CantCreateVideoFilter, // raise
    CantInitGraph,         // raise
    CantSetFilterGraph,    // raise
    CantAddVideoFilter,    // raise
    CantFindVideoStreamConfig,
    CantAddDVDecoder,   // raise
    CantAddDVSplitter,  // raise
    CantAddAudioFilter, // raise
    CantCreateAudioFilter,
    CantFindAudioStreamConfig,
    CaptureFileNameRequired,
    CantAllocateCaptureFile,
    CantRenderVideoCapture, // raise
    CantAddSmartTee,        // raise
    CantAddDeinterlace,     // raise
    CantAddInfiniteTee,     // raise
    CantRenderAudioPreview, // raise
    CantSetCaptureFile,     // raise
    SetMasterStreamFailed,
    CantRenderAudioCapture, // raise
    CantRenderPreview,      // raise
    CantInstallSampleGrabber,
    GraphCannotPreview,
    CantRenderClosedCaptions,
    CantSetPreviewFrameRate,
    CantSetCaptureFrameRate,
    CantRunPreviewGraph,
    CantStopPreviewGraph,
    CantStopGraph,
};

// The message with "%x" replaced by the code in lower-case hexadecimal.
std::string CaptureMessageText(TCaptureText text, uint32_t code = 0);

// A message as the capture control reports it.
struct TCaptureMessage {
    TCaptureText Id{};
    std::string Text;   // the message as shown
    uint32_t Code = 0;  // the failing code
    std::string Detail; // what GStreamer or the system said, for the details
};

// Codes of failures that have no more particular one.
inline constexpr uint32_t kCodeFail = 0x80004005;        // a generic failure
inline constexpr uint32_t kCodeNoInterface = 0x80004002; // the device lacks the setting
// A system error as a code: 0x80070000 with the errno.
inline constexpr uint32_t CodeOfErrno(int error)
{
    return 0x80070000u | (static_cast<uint32_t>(error) & 0xFFFF);
}

} // namespace pixmira
