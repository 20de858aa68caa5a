/*
 * Translates between GStreamer caps and the stored capture modes, in both directions. One table
 * ties raw format names to subtypes and bit counts, and the video functions look formats up there.
 * Reading caps means expanding every suitable structure into single modes: the helpers unpack
 * fixed values, lists and ranges, and SameFormat weeds out repeats. Caps returned by CapsForMode
 * and CapsForAudioMode belong to the caller, who has to unref them.
 */
#include "video/gst/CapsModes.h"

#include <algorithm>
#include <cmath>

namespace pixmira {

namespace {

const std::vector<TRawFormat>& rawFormats()
{
    // Built on the first call and not at program start, because it copies subtype constants from
    // another source file, and the order in which files initialise their globals is not fixed.
    // Each subtype appears once, so the lookup by GUID has a single answer.
    static const std::vector<TRawFormat> formats = {
        {"YUY2", MEDIASUBTYPE_YUY2, 16},    {"UYVY", MEDIASUBTYPE_UYVY, 16},    {"YVYU", MEDIASUBTYPE_YVYU, 16},
        {"I420", MEDIASUBTYPE_I420, 12},    {"YV12", MEDIASUBTYPE_YV12, 12},    {"NV12", MEDIASUBTYPE_NV12, 12},
        {"GRAY8", MEDIASUBTYPE_Y800, 8},    {"BGR", MEDIASUBTYPE_RGB24, 24},    {"BGRx", MEDIASUBTYPE_RGB32, 32},
        {"RGB16", MEDIASUBTYPE_RGB565, 16}, {"RGB15", MEDIASUBTYPE_RGB555, 16},
    };
    return formats;
}

// The sizes a capture card offers within a range.
const std::pair<int, int> kCommonSizes[] = {{720, 576}, {720, 480}, {704, 576}, {704, 480}, {640, 480}, {384, 288},
                                            {352, 288}, {352, 240}, {320, 240}, {176, 144}, {176, 120}, {160, 120}};

// Tells whether a caps value admits n. A list admits it when one of its entries does, and the
// recursion lets those entries be ranges. A value of another type admits nothing.
bool inRange(const GValue* value, int n)
{
    if (G_VALUE_HOLDS_INT(value))
        return g_value_get_int(value) == n;
    if (GST_VALUE_HOLDS_INT_RANGE(value)) {
        // Steps count from the minimum: 160 to 720 in steps of 16 admits 352, since 192 is 12 x
        // 16, but not 360. The floor of 1 keeps the remainder below from dividing by zero.
        const int step = std::max(1, gst_value_get_int_range_step(value));
        return n >= gst_value_get_int_range_min(value) && n <= gst_value_get_int_range_max(value) &&
               (n - gst_value_get_int_range_min(value)) % step == 0;
    }
    if (GST_VALUE_HOLDS_LIST(value)) {
        for (guint i = 0; i < gst_value_list_get_size(value); ++i)
            if (inRange(gst_value_list_get_value(value, i), n))
                return true;
    }
    return false;
}

// Collects the single integers of a value in list order, going into nested lists. Ranges add
// nothing, so an empty result tells ModesFromCaps that it has to fall back on the common sizes.
std::vector<int> fixedInts(const GValue* value)
{
    std::vector<int> result;
    if (G_VALUE_HOLDS_INT(value))
        result.push_back(g_value_get_int(value));
    else if (GST_VALUE_HOLDS_LIST(value))
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            const auto more = fixedInts(gst_value_list_get_value(value, i));
            result.insert(result.end(), more.begin(), more.end());
        }
    return result;
}

// Takes the same path through lists for strings. A missing field arrives as null and gives no
// names, so a structure without a format contributes no modes.
std::vector<std::string> formatNames(const GValue* value)
{
    std::vector<std::string> names;
    if (value == nullptr)
        return names;
    if (G_VALUE_HOLDS_STRING(value))
        names.emplace_back(g_value_get_string(value));
    else if (GST_VALUE_HOLDS_LIST(value))
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            const auto more = formatNames(gst_value_list_get_value(value, i));
            names.insert(names.end(), more.begin(), more.end());
        }
    return names;
}

struct GstAudioFormatInfoLite {
    int width;
};

// Sample width of the integer formats an AVI takes.
GstAudioFormatInfoLite audioFormatBits(const std::string& name)
{
    if (name == "U8" || name == "S8")
        return {8};
    if (name == "S16LE" || name == "S16BE" || name == "U16LE")
        return {16};
    if (name == "S32LE" || name == "F32LE")
        return {32};
    // Width 0 marks a format that AudioModesFromCaps has to skip.
    return {0};
}

double fractionValue(const GValue* value)
{
    // 30000/1001 becomes about 29.97; a zero denominator gives 0, which stands for an unknown
    // rate.
    const int d = gst_value_get_fraction_denominator(value);
    return d != 0 ? static_cast<double>(gst_value_get_fraction_numerator(value)) / d : 0.0;
}

// Minimum, maximum and nominal rate of a framerate field.
void frameRates(const GValue* value, double& min, double& max)
{
    // Cleared first, so that a missing field or a type not handled below reports 0 for both.
    min = max = 0;
    if (value == nullptr)
        return;
    if (GST_VALUE_HOLDS_FRACTION(value)) {
        min = max = fractionValue(value);
    } else if (GST_VALUE_HOLDS_FRACTION_RANGE(value)) {
        min = fractionValue(gst_value_get_fraction_range_min(value));
        max = fractionValue(gst_value_get_fraction_range_max(value));
    } else if (GST_VALUE_HOLDS_LIST(value)) {
        // The result spans all entries: a list of 25/1 and the range 5/1 to 30/1 gives 5 and 30.
        // The flag is needed because min starts at 0, and no positive rate would ever fall below
        // that.
        bool first = true;
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            double a = 0, b = 0;
            frameRates(gst_value_list_get_value(value, i), a, b);
            if (first || a < min)
                min = a;
            if (first || b > max)
                max = b;
            first = false;
        }
    }
}

} // namespace

std::optional<TRawFormat> RawFormatOf(const std::string& gstFormat)
{
    for (const TRawFormat& f : rawFormats())
        if (gstFormat == f.GstName)
            return f;
    return std::nullopt;
}

std::optional<TRawFormat> RawFormatOf(const TGuid& subtype)
{
    for (const TRawFormat& f : rawFormats())
        if (subtype == f.SubType)
            return f;
    return std::nullopt;
}

std::vector<TVideoMode> ModesFromCaps(const GstCaps* caps)
{
    std::vector<TVideoMode> modes;
    if (caps == nullptr)
        return modes;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        // Compressed formats such as image/jpeg have other structure names and are passed over.
        if (!gst_structure_has_name(s, "video/x-raw"))
            continue;
        const GValue* widths = gst_structure_get_value(s, "width");
        const GValue* heights = gst_structure_get_value(s, "height");
        if (widths == nullptr || heights == nullptr)
            continue;
        std::vector<std::pair<int, int>> sizes;
        const auto ws = fixedInts(widths);
        const auto hs = fixedInts(heights);
        // With single values in both fields every pairing is offered: widths 320 and 640 with
        // heights 240 and 480 give four sizes. If either field holds only ranges, the common sizes
        // are tested against both: width 1 to 400 with height 240 gives 352 x 240 and 320 x 240.
        if (!ws.empty() && !hs.empty()) {
            for (int w : ws)
                for (int h : hs)
                    sizes.emplace_back(w, h);
        } else {
            for (const auto& size : kCommonSizes)
                if (inRange(widths, size.first) && inRange(heights, size.second))
                    sizes.push_back(size);
        }
        double minRate = 0, maxRate = 0;
        frameRates(gst_structure_get_value(s, "framerate"), minRate, maxRate);
        for (const std::string& name : formatNames(gst_structure_get_value(s, "format"))) {
            // A format without a subtype cannot be stored as a mode, so it is dropped without
            // affecting the other names in the list.
            const auto format = RawFormatOf(name);
            if (!format)
                continue;
            for (const auto& [w, h] : sizes) {
                TVideoMode mode;
                mode.MajorType = MEDIATYPE_Video;
                mode.SubType = format->SubType;
                mode.Width = w;
                mode.Height = h;
                mode.BitCount = format->BitCount;
                mode.FrameRate = maxRate;
                mode.MinFrameRate = minRate;
                mode.MaxFrameRate = maxRate;
                // SameFormat ignores frame rates, so the first structure with a given format and
                // size decides them: 640 x 480 at 25 and later at 50 stays a single mode at 25.
                const bool known = std::any_of(modes.begin(), modes.end(),
                                               [&mode](const TVideoMode& m) { return m.SameFormat(mode); });
                if (!known)
                    modes.push_back(mode);
            }
        }
    }
    return modes;
}

void FrameRateFraction(double rate, int& numerator, int& denominator)
{
    // The NTSC rates are 1000/1001 of the round ones.
    for (int round : {24, 30, 60}) {
        // 29.97 differs from 30000/1001 by about 0.00003 and becomes that exact fraction. A true
        // 30 is 0.03 away, outside the tolerance, and goes to the general conversion below, as 25
        // does.
        const double ntsc = round * 1000.0 / 1001.0;
        if (std::abs(rate - ntsc) < 0.005) {
            numerator = round * 1000;
            denominator = 1001;
            return;
        }
    }
    gst_util_double_to_fraction(rate, &numerator, &denominator);
}

GstCaps* CapsForMode(const TVideoMode& mode, double frameRate)
{
    // The subtype has to be in the raw format table, so a mode with MJPG or dvsd gives null, and
    // callers must check for it.
    const auto format = RawFormatOf(mode.SubType);
    if (!format)
        return nullptr;
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, format->GstName, "width", G_TYPE_INT,
                                        mode.Width, "height", G_TYPE_INT, mode.Height, nullptr);
    // A rate of 0 or less leaves the field out, which in GStreamer places no restriction on the
    // frame rate.
    if (frameRate > 0) {
        int n = 0, d = 1;
        FrameRateFraction(frameRate, n, d);
        gst_caps_set_simple(caps, "framerate", GST_TYPE_FRACTION, n, d, nullptr);
    }
    return caps;
}

std::vector<TAudioMode> AudioModesFromCaps(const GstCaps* caps)
{
    // Rates are tried from this list only, so a range expands to the entries inside it, and a
    // fixed rate that is not listed yields no mode.
    static const int kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
    std::vector<TAudioMode> modes;
    if (caps == nullptr)
        return modes;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        if (!gst_structure_has_name(s, "audio/x-raw"))
            continue;
        const GValue* rates = gst_structure_get_value(s, "rate");
        const GValue* channels = gst_structure_get_value(s, "channels");
        for (const std::string& name : formatNames(gst_structure_get_value(s, "format"))) {
            const GstAudioFormatInfoLite bits = audioFormatBits(name);
            if (bits.width == 0)
                continue;
            for (int rate : kRates) {
                // An absent rate or channels field means no restriction in caps, so every listed
                // value then counts as offered.
                if (rates != nullptr && !inRange(rates, rate))
                    continue;
                for (int count : {1, 2}) {
                    if (channels != nullptr && !inRange(channels, count))
                        continue;
                    TAudioMode mode;
                    mode.MajorType = MEDIATYPE_Audio;
                    mode.SubType = MEDIASUBTYPE_PCM;
                    mode.SamplesPerSec = rate;
                    mode.BitsPerSample = bits.width;
                    mode.Channels = count;
                    // 44100 samples of 2 channels at 16 bits make 176400 bytes per second.
                    // Multiplying before dividing by 8 keeps the result exact.
                    mode.AvgBytesPerSec = rate * count * bits.width / 8;
                    // Formats that differ only in byte order or sign, such as S16LE and S16BE,
                    // become equal PCM modes here and are kept once.
                    const bool known = std::any_of(modes.begin(), modes.end(),
                                                   [&mode](const TAudioMode& m) { return m.SameFormat(mode); });
                    if (!known)
                        modes.push_back(mode);
                }
            }
        }
    }
    return modes;
}

GstCaps* CapsForAudioMode(const TAudioMode& mode)
{
    if (mode.SubType != MEDIASUBTYPE_PCM || mode.SamplesPerSec <= 0 || mode.Channels <= 0)
        return nullptr;
    // A mode stores only the sample size, so one format stands for each: 8 bits give U8, 32 give
    // S32LE and any other size S16LE.
    const char* format = mode.BitsPerSample == 8 ? "U8" : mode.BitsPerSample == 32 ? "S32LE" : "S16LE";
    return gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, format, "rate", G_TYPE_INT, mode.SamplesPerSec,
                               "channels", G_TYPE_INT, mode.Channels, "layout", G_TYPE_STRING, "interleaved", nullptr);
}

std::optional<TVideoMode> ModeOfFixedCaps(const GstCaps* caps)
{
    // Fixed caps have one structure with single values, so the expansion below gives at most one
    // mode. It gives none for audio caps or for a raw format missing from the table.
    if (caps == nullptr || gst_caps_get_size(caps) == 0 || !gst_caps_is_fixed(caps))
        return std::nullopt;
    const auto modes = ModesFromCaps(caps);
    if (modes.empty())
        return std::nullopt;
    return modes.front();
}

} // namespace pixmira
