#pragma once
// Capture modes from a source's caps, and caps for a mode: the subtype of
// the configuration is the GStreamer raw format (YUY2, UYVY, BGR as RGB24,
// BGRx as RGB32, ...), the bit count that format's bits per pixel, the frame
// rate the caps' rate (a range gives the minimum, the maximum and, as the
// mode's rate, the maximum). A caps structure with a size range counts as
// the common frame sizes within the range.

#include "video/MediaTypes.h"

#include <gst/gst.h>
#include <optional>
#include <string>
#include <vector>

namespace pixmira {

// The subtype and bit count of a raw format name ("YUY2"); nullopt for
// formats without a subtype here.
struct TRawFormat {
    const char* GstName;
    TGuid SubType;
    int BitCount;
};
std::optional<TRawFormat> RawFormatOf(const std::string& gstFormat);
std::optional<TRawFormat> RawFormatOf(const TGuid& subtype);

// The modes of caps, in caps order, each once.
std::vector<TVideoMode> ModesFromCaps(const GstCaps* caps);

// The caps of a mode: format, width and height; the frame rate when
// frameRate > 0 (as an exact fraction for 30000/1001 and the like).
// Null for a subtype without a raw format.
GstCaps* CapsForMode(const TVideoMode& mode, double frameRate);

// A frame rate as a fraction: 29.97 as 30000/1001, others to 1/1000.
void FrameRateFraction(double rate, int& numerator, int& denominator);

// The audio modes of caps (raw integer and float samples as PCM; ranges of
// rates and channels give the common values within them).
std::vector<TAudioMode> AudioModesFromCaps(const GstCaps* caps);
// The caps of an audio mode; null for a subtype other than PCM.
GstCaps* CapsForAudioMode(const TAudioMode& mode);

// The mode of fixed caps (a negotiated format); nullopt without one.
std::optional<TVideoMode> ModeOfFixedCaps(const GstCaps* caps);

} // namespace pixmira
