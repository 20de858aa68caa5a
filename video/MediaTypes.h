#pragma once
// Media types of capture modes as the configuration stores them: a subtype is
// a 16-byte GUID kept in memory order (Data1, Data2 and Data3 little-endian,
// then the eight bytes of Data4), so that the stored hex text of YUY2 reads
// 5955593200001000800000AA00389B71. Plain C++; the GStreamer side maps its
// caps onto these in video/gst/CapsModes.h.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pixmira {

using TGuid = std::array<uint8_t, 16>;

// The GUID {XXXXXXXX-0000-0010-8000-00AA00389B71} whose first field is the
// four-character code (first character in the lowest byte).
TGuid FourccGuid(std::string_view fourcc);
// The four-character code of such a GUID, or empty when the GUID is not one.
std::string GuidFourcc(const TGuid& guid);
bool IsZeroGuid(const TGuid& guid);

// Major types.
extern const TGuid MEDIATYPE_Video;
extern const TGuid MEDIATYPE_Audio;
extern const TGuid MEDIATYPE_Interleaved;

// Video subtypes: the packed and planar YUV formats by their codes, the RGB
// formats by their own GUIDs, and DV.
extern const TGuid MEDIASUBTYPE_YUY2;
extern const TGuid MEDIASUBTYPE_UYVY;
extern const TGuid MEDIASUBTYPE_YVYU;
extern const TGuid MEDIASUBTYPE_I420;
extern const TGuid MEDIASUBTYPE_YV12;
extern const TGuid MEDIASUBTYPE_NV12;
extern const TGuid MEDIASUBTYPE_Y800;
extern const TGuid MEDIASUBTYPE_MJPG;
extern const TGuid MEDIASUBTYPE_dvsd;
extern const TGuid MEDIASUBTYPE_RGB8;
extern const TGuid MEDIASUBTYPE_RGB565;
extern const TGuid MEDIASUBTYPE_RGB555;
extern const TGuid MEDIASUBTYPE_RGB24;
extern const TGuid MEDIASUBTYPE_RGB32;
// Audio subtype of uncompressed samples.
extern const TGuid MEDIASUBTYPE_PCM;

// A short name for a subtype ("YUY2", "RGB24", ...), or the GUID in hex.
std::string SubtypeName(const TGuid& subtype);

// One capture mode of a video source. Width and height are absolute values;
// frame rates are frames per second (0 when unknown).
struct TVideoMode {
    TGuid MajorType{};
    TGuid SubType{};
    int Width = 0;
    int Height = 0;
    int BitCount = 0;
    double FrameRate = 0;
    double MinFrameRate = 0;
    double MaxFrameRate = 0;

    // The same format for mode selection: subtype, size and bit count.
    bool SameFormat(const TVideoMode& other) const
    {
        return SubType == other.SubType && Width == other.Width && Height == other.Height && BitCount == other.BitCount;
    }
    bool operator==(const TVideoMode&) const = default;
};

// One capture mode of an audio source.
struct TAudioMode {
    TGuid MajorType{};
    TGuid SubType{};
    int SamplesPerSec = 0;
    int BitsPerSample = 0;
    int Channels = 0;
    int AvgBytesPerSec = 0;

    // Equal for mode selection: the same subtype, and for PCM the same rate,
    // sample size and channels; for other subtypes the same byte rate, sample
    // rate and channels.
    bool SameFormat(const TAudioMode& other) const;
    bool operator==(const TAudioMode&) const = default;
};

// Bytes as upper-case hex digits, two per byte, in order.
std::string BytesToHex(const uint8_t* bytes, size_t count);

} // namespace pixmira
