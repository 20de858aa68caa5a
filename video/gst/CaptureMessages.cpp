/*
 * Builds the message shown to the user from a message id and a failure code. The id selects a
 * fixed English text, and a "%x" mark in it, if there is one, gives way to the code in
 * hexadecimal. The texts are searched as plain strings and not handed to printf as formats, so a
 * text without the mark simply ignores the code.
 */
#include "video/gst/CaptureMessages.h"

#include <cstdio>

namespace pixmira {

namespace {

// The switch has no default, which lets a compiler warn when a new enumerator has no text yet. A
// value outside the enumeration falls through to the empty string at the end.
const char* textOf(TCaptureText text)
{
    switch (text) {
    case TCaptureText::CantInitGraphBuilder:
        return "Can't init graph builder. Probably DirectShow is not installed!";
    case TCaptureText::CantCreateVideoFilter:
        return "Error %x.\r\nCan't create video capture filter - propably you havn't video capture device!";
    case TCaptureText::CantInitGraph:
        return "Can't init graph. Probably DirectShow is not installed!";
    case TCaptureText::CantSetFilterGraph:
        return "Can't set filter graph!";
    case TCaptureText::CantAddVideoFilter:
        return "Error %x: Can't add video capture filter into graph!";
    case TCaptureText::CantFindVideoStreamConfig:
        return "Error %x: Can't find VCapture:IAMStreamConfig!";
    case TCaptureText::CantAddDVDecoder:
        return "Can't add DV Decoder";
    case TCaptureText::CantAddDVSplitter:
        return "Can't add DV Splitter";
    case TCaptureText::CantAddAudioFilter:
        return "Error %x: Can't add audio capture filter into graph!";
    case TCaptureText::CantCreateAudioFilter:
        return "Can't create audio capture filter!";
    case TCaptureText::CantFindAudioStreamConfig:
        return "Can't find ACapture:IAMStreamConfig!";
    case TCaptureText::CaptureFileNameRequired:
        return "Capture filename required!";
    case TCaptureText::CantAllocateCaptureFile:
        return "Can't allocate space for capture file! Disk full?";
    case TCaptureText::CantRenderVideoCapture:
        return "Can't render video capture stream!";
    case TCaptureText::CantAddSmartTee:
        return "Can't add SmartTee";
    case TCaptureText::CantAddDeinterlace:
        return "Can't add Deinterlace filter";
    case TCaptureText::CantAddInfiniteTee:
        return "Can't add InfiniteTee";
    case TCaptureText::CantRenderAudioPreview:
        return "Can't render audio preview stream!";
    case TCaptureText::CantSetCaptureFile:
        return "Can't set capture file!";
    case TCaptureText::SetMasterStreamFailed:
        return "SetMasterStream failed!";
    case TCaptureText::CantRenderAudioCapture:
        return "Can't render audio capture stream!";
    case TCaptureText::CantRenderPreview:
        return "Can't render preview stream!";
    case TCaptureText::CantInstallSampleGrabber:
        return "Can't install SampleGrabber. Probably wrong color depth used?";
    case TCaptureText::GraphCannotPreview:
        return "This graph cannot preview!";
    case TCaptureText::CantRenderClosedCaptions:
        return "Cannot render closed captioning!";
    case TCaptureText::CantSetPreviewFrameRate:
        return "%x: can't set preview frame rate!";
    case TCaptureText::CantSetCaptureFrameRate:
        return "Cannot set frame rate for capture!";
    case TCaptureText::CantRunPreviewGraph:
        return "Error %x: Cannot run preview graph!";
    case TCaptureText::CantStopPreviewGraph:
        return "Error %x: Cannot stop preview graph!";
    case TCaptureText::CantStopGraph:
        return "Error %x: Cannot stop graph!";
    }
    return "";
}

} // namespace

std::string CaptureMessageText(TCaptureText text, uint32_t code)
{
    std::string message = textOf(text);
    // Only the first mark is replaced, which is enough because no text above holds more than one.
    const size_t at = message.find("%x");
    if (at != std::string::npos) {
        // A 32-bit code needs at most 8 hexadecimal digits and the terminator, so 16 bytes cannot
        // overflow.
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", code);
        // The 2 is the length of "%x". CantStopGraph with kCodeFail becomes "Error 80004005:
        // Cannot stop graph!"; the digits get no "0x" in front, and the default code shows as "0".
        message.replace(at, 2, hex);
    }
    return message;
}

} // namespace pixmira
