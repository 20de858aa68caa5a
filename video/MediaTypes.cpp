/*
 * Builds the 16-byte type identifiers of capture modes and turns them into readable text.
 * FourccGuid and rgbGuid make most of the constants, and GuidFourcc takes a four-character code
 * back out. The constants that come from function calls may be set only during static
 * initialisation, so initialisers in other source files must not rely on their values.
 */
#include "video/MediaTypes.h"

#include <algorithm>

namespace pixmira {

namespace {

// {e436eb7?-524f-11ce-9f53-0020af0ba770}: the RGB subtypes differ in the
// lowest byte of their first field only.
TGuid rgbGuid(uint8_t first)
{
    return {first, 0xEB, 0x36, 0xE4, 0x4F, 0x52, 0xCE, 0x11, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70};
}

// FourccGuid overwrites the first four bytes; the other twelve are the shared tail that GuidFourcc
// tests for. Being constexpr, it is ready before the constants below are built from it.
constexpr TGuid kFourccTail = {0, 0, 0, 0, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

} // namespace

TGuid FourccGuid(std::string_view fourcc)
{
    TGuid guid = kFourccTail;
    // Short codes are padded with spaces and long ones cut after four characters: "Y8" gives the
    // bytes 59 38 20 20.
    for (size_t i = 0; i < 4; ++i)
        guid[i] = i < fourcc.size() ? static_cast<uint8_t>(fourcc[i]) : static_cast<uint8_t>(' ');
    return guid;
}

std::string GuidFourcc(const TGuid& guid)
{
    // Only the tail is compared, so MEDIASUBTYPE_PCM passes too and returns four unprintable
    // characters. Callers that show the text have to check it, as SubtypeName does.
    if (!std::equal(guid.begin() + 4, guid.end(), kFourccTail.begin() + 4))
        return {};
    return std::string(reinterpret_cast<const char*>(guid.data()), 4);
}

bool IsZeroGuid(const TGuid& guid)
{
    return std::all_of(guid.begin(), guid.end(), [](uint8_t b) { return b == 0; });
}

const TGuid MEDIATYPE_Video = FourccGuid("vids");
const TGuid MEDIATYPE_Audio = FourccGuid("auds");
const TGuid MEDIATYPE_Interleaved = FourccGuid("iavs");

const TGuid MEDIASUBTYPE_YUY2 = FourccGuid("YUY2");
const TGuid MEDIASUBTYPE_UYVY = FourccGuid("UYVY");
const TGuid MEDIASUBTYPE_YVYU = FourccGuid("YVYU");
const TGuid MEDIASUBTYPE_I420 = FourccGuid("I420");
const TGuid MEDIASUBTYPE_YV12 = FourccGuid("YV12");
const TGuid MEDIASUBTYPE_NV12 = FourccGuid("NV12");
const TGuid MEDIASUBTYPE_Y800 = FourccGuid("Y800");
const TGuid MEDIASUBTYPE_MJPG = FourccGuid("MJPG");
const TGuid MEDIASUBTYPE_dvsd = FourccGuid("dvsd");
const TGuid MEDIASUBTYPE_RGB8 = rgbGuid(0x7A);
const TGuid MEDIASUBTYPE_RGB565 = rgbGuid(0x7B);
const TGuid MEDIASUBTYPE_RGB555 = rgbGuid(0x7C);
const TGuid MEDIASUBTYPE_RGB24 = rgbGuid(0x7D);
const TGuid MEDIASUBTYPE_RGB32 = rgbGuid(0x7E);
const TGuid MEDIASUBTYPE_PCM = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::string SubtypeName(const TGuid& subtype)
{
    // Searched first because the RGB GUIDs have a different tail and the PCM one holds no readable
    // code. The entries point to the constants instead of copying them, so the table stays right
    // whenever it is first used.
    static const struct {
        const TGuid* guid;
        const char* name;
    } kNames[] = {{&MEDIASUBTYPE_RGB8, "RGB8"},   {&MEDIASUBTYPE_RGB565, "RGB565"}, {&MEDIASUBTYPE_RGB555, "RGB555"},
                  {&MEDIASUBTYPE_RGB24, "RGB24"}, {&MEDIASUBTYPE_RGB32, "RGB32"},   {&MEDIASUBTYPE_PCM, "PCM"}};
    for (const auto& entry : kNames)
        if (*entry.guid == subtype)
            return entry.name;
    std::string fourcc = GuidFourcc(subtype);
    // One character outside the printable ASCII range sends the whole GUID to the hex form.
    if (!fourcc.empty() && std::all_of(fourcc.begin(), fourcc.end(), [](char c) { return c >= ' ' && c < 127; }))
        return fourcc;
    return BytesToHex(subtype.data(), subtype.size());
}

bool TAudioMode::SameFormat(const TAudioMode& other) const
{
    if (SubType != other.SubType)
        return false;
    // The byte rate is left out for PCM, where it follows from the other three values. Other
    // subtypes compare it and leave out the sample size.
    if (SubType == MEDIASUBTYPE_PCM)
        return SamplesPerSec == other.SamplesPerSec && BitsPerSample == other.BitsPerSample &&
               Channels == other.Channels;
    return AvgBytesPerSec == other.AvgBytesPerSec && SamplesPerSec == other.SamplesPerSec && Channels == other.Channels;
}

std::string BytesToHex(const uint8_t* bytes, size_t count)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

} // namespace pixmira
