/*
 * Converts a capture set-up to name=value items or comma text and back again. Writing emits the
 * items in a fixed order and leaves out switches that are on; reading resets the object, then
 * looks values up by name, so the order of the items does not matter to it. The two directions are
 * tied together by the item names and by the rule that a missing switch means on, so a change on
 * one side needs its counterpart on the other. Numbers that cannot be read fall back to defaults
 * instead of raising an error, and binary values travel as hex.
 */
#include "video/GraphConfig.h"

#include "config/NumberText.h"
#include "video/CommaText.h"

#include <algorithm>
#include <charconv>

namespace pixmira {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The bytes go out in memory order, so guidFromHex can copy them straight back without swapping
// any fields.
std::string guidHex(const TGuid& guid)
{
    return BytesToHex(guid.data(), guid.size());
}

// Text for fewer bytes than a TGuid holds leaves the tail zero, and surplus bytes are dropped.
TGuid guidFromHex(std::string_view text)
{
    const std::vector<uint8_t> bytes = HexToBytes(text);
    TGuid guid{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), guid.size()), guid.begin());
    return guid;
}

// Looks typed values up in the item list. It keeps a reference and not a copy, so the list must
// outlive the reader.
class Reader {
public:
    explicit Reader(const std::vector<std::string>& items) : items_(items) {}

    std::string text(std::string_view name) const { return ValueOfName(items_, name).value_or(std::string()); }

    int integer(std::string_view name, int defaultValue) const
    {
        int value = defaultValue;
        // The default is returned explicitly, so the result does not depend on what a failed parse
        // leaves in value.
        if (!parseInteger(text(name), value))
            return defaultValue;
        return value;
    }

    // An unsigned 32-bit number: decimal up to 4294967295 as written, or any
    // 32-bit integer form (so "-1" is the largest value); 0 otherwise.
    uint32_t cardinal(std::string_view name) const
    {
        const std::string value = text(name);
        uint32_t number = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        // The whole text must be consumed: "12x" stops early and goes on to the integer reading,
        // as does "-1", because from_chars takes no minus sign for an unsigned type. There -1 is
        // cast to 4294967295.
        if (error == std::errc() && end == value.data() + value.size())
            return number;
        return static_cast<uint32_t>(integer(name, 0));
    }

    // A switch is on unless its value is a number that is not positive.
    bool flag(std::string_view name) const { return integer(name, 1) > 0; }

private:
    const std::vector<std::string>& items_;
};

} // namespace

// The result's length is fixed by the text before decoding starts. "ABC" becomes "0ABC" and gives
// 0A BC; "12G434" gives 12 00 00, because the bad second pair ends the loop and the rest stays
// zero.
std::vector<uint8_t> HexToBytes(std::string_view text)
{
    std::string digits;
    if (text.size() % 2 != 0)
        digits = "0";
    digits.append(text);
    std::vector<uint8_t> bytes(digits.size() / 2, 0);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int high = hexDigit(digits[2 * i]);
        const int low = hexDigit(digits[2 * i + 1]);
        if (high < 0 || low < 0)
            break;
        bytes[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return bytes;
}

void TGraphConfig::Reset()
{
    *this = TGraphConfig();
}

std::vector<std::string> TGraphConfig::ToStrings() const
{
    std::vector<std::string> items;
    // Writes a switch only when it is off, relying on Reader::flag to take a missing name as on.
    auto offSwitch = [&items](const char* name, bool value) {
        if (!value)
            items.push_back(std::string(name) + "=0");
    };
    auto pair = [&items](const char* name, const std::string& value) {
        items.push_back(std::string(name) + "=" + value);
    };
    // long long holds both the int fields and the unsigned PreallocFileSize without changing their
    // value.
    auto number = [&pair](const char* name, long long value) { pair(name, std::to_string(value)); };

    offSwitch("WantBitmaps", WantBitmaps);
    offSwitch("WantCapture", WantCapture);
    offSwitch("WantPreview", WantPreview);
    offSwitch("WantDVAudio", WantDVAudio);
    offSwitch("WantAudio", WantAudio);
    offSwitch("WantAudioPreview", WantAudioPreview);
    offSwitch("DoPreallocFile", DoPreallocFile);
    offSwitch("UseTempFile", UseTempFile);
    number("PreallocFileSize", PreallocFileSize);
    pair("TempCaptureFileName", TempCaptureFileName);
    pair("CaptureFileName", CaptureFileName);
    number("DVResolution", DVResolution);
    number("PixelFormat", PixelFormat);
    pair("VCapSource", VCapSource);
    pair("ACapSource", ACapSource);
    pair("AComp", AComp);
    pair("VComp", VComp);
    pair("ACapModeMediaSubType", guidHex(AudioMode.SubType));
    number("ACapModeSampleRate", AudioMode.SamplesPerSec);
    // The item name says sample rate but the field is bytes per second; FromStrings pairs the same
    // two.
    number("ACapModeAvgSampleRate", AudioMode.AvgBytesPerSec);
    number("ACapModeSampleSize", AudioMode.BitsPerSample);
    number("ACapModeChannels", AudioMode.Channels);
    pair("VCapModeMediaSubType", guidHex(VideoMode.SubType));
    number("VCapModeWidth", VideoMode.Width);
    number("VCapModeHeight", VideoMode.Height);
    number("VCapModeBits", VideoMode.BitCount);
    pair("VCompState", BytesToHex(VCompState.data(), VCompState.size()));
    return items;
}

std::string TGraphConfig::ToText() const
{
    return ToCommaText(ToStrings());
}

void TGraphConfig::FromText(std::string_view text)
{
    FromStrings(FromCommaText(text));
}

void TGraphConfig::FromStrings(const std::vector<std::string>& items)
{
    // Reset clears what an earlier configuration left, but the switches do not keep its defaults:
    // an empty list turns on all eight, while a default object has only WantAudioPreview on.
    Reset();
    const Reader r(items);
    WantBitmaps = r.flag("WantBitmaps");
    WantCapture = r.flag("WantCapture");
    WantPreview = r.flag("WantPreview");
    WantAudio = r.flag("WantAudio");
    WantAudioPreview = r.flag("WantAudioPreview");
    WantDVAudio = r.flag("WantDVAudio");
    DoPreallocFile = r.flag("DoPreallocFile");
    UseTempFile = r.flag("UseTempFile");

    PreallocFileSize = r.cardinal("PreallocFileSize");
    TempCaptureFileName = r.text("TempCaptureFileName");
    // A missing and an empty name look the same here, so an empty file name is not kept through
    // writing and reading.
    if (TempCaptureFileName.empty())
        TempCaptureFileName = "captemp.avi";
    CaptureFileName = r.text("CaptureFileName");
    if (CaptureFileName.empty())
        CaptureFileName = "capture.avi";

    // Only the low byte is kept; values beyond the last enumerator fall back.
    const auto lowByte = [](int value) { return static_cast<uint8_t>(value & 0xFF); };
    // 257 is cut to 1 and accepted as dvrFull; 300 is cut to 44, which lies beyond dvrDC and is
    // replaced by dvrFull. Negative numbers go the same way: -1 becomes 255 and is replaced.
    DVResolution = lowByte(r.integer("DVResolution", 1));
    if (DVResolution > static_cast<uint8_t>(TDVResolution::dvrDC))
        DVResolution = static_cast<uint8_t>(TDVResolution::dvrFull);
    PixelFormat = lowByte(r.integer("PixelFormat", 6));
    if (PixelFormat > static_cast<uint8_t>(TBitmapPixelFormat::Custom))
        PixelFormat = static_cast<uint8_t>(TBitmapPixelFormat::Bits24);

    VCapSource = r.text("VCapSource");
    ACapSource = r.text("ACapSource");
    VComp = r.text("VComp");
    AComp = r.text("AComp");

    AudioMode.SubType = guidFromHex(r.text("ACapModeMediaSubType"));
    AudioMode.SamplesPerSec = r.integer("ACapModeSampleRate", 0);
    AudioMode.AvgBytesPerSec = r.integer("ACapModeAvgSampleRate", 0);
    AudioMode.BitsPerSample = r.integer("ACapModeSampleSize", 0);
    AudioMode.Channels = r.integer("ACapModeChannels", 0);
    VideoMode.SubType = guidFromHex(r.text("VCapModeMediaSubType"));
    VideoMode.Width = r.integer("VCapModeWidth", 0);
    VideoMode.Height = r.integer("VCapModeHeight", 0);
    VideoMode.BitCount = r.integer("VCapModeBits", 0);
    VCompState = HexToBytes(r.text("VCompState"));
}

} // namespace pixmira
