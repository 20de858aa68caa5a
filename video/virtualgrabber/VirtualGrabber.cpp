/*
 * Emulates a V4L2 capture device in memory. A TGrabberDescription, built by SimulatedGrabber or
 * UsbGrabber, fixes what the device offers, and TVirtualGrabber keeps the state that changes:
 * standard, input, format, control values, streaming owner and unplugged flag. A request enters
 * through Ioctl, which takes the lock and checks for unplugging before ioctlLocked answers it from
 * those two. Format requests pass through tryFormat, and a change of standard refits the stored
 * format through fixFormatForStandard, so size, line length and frame rate stay consistent.
 * Whoever produces the pictures reads the result through Snapshot.
 */
#include "video/virtualgrabber/VirtualGrabber.h"

#include "video/virtualgrabber/V4L2Standards.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pixmira {

namespace {

using pixmira::wren::sim::video::Standard;

// Two overloads, because V4L2 declares some text fields as __u8 arrays and others as char arrays.
// N is deduced from the array itself, so a plain pointer does not compile and the field size
// cannot be given wrongly.
template <size_t N> void copyName(uint8_t (&target)[N], const std::string& text)
{
    // Zeroing first supplies the terminator and clears old bytes from the caller's structure. At
    // most N - 1 characters follow, so a 32-byte field holds 31 and longer text is cut.
    std::memset(target, 0, N);
    std::memcpy(target, text.data(), std::min(text.size(), N - 1));
}

template <size_t N> void copyName(char (&target)[N], const std::string& text)
{
    std::memset(target, 0, N);
    std::memcpy(target, text.data(), std::min(text.size(), N - 1));
}

// The order here is the index order of VIDIOC_ENUMSTD, and the union of the ids is what
// VIDIOC_S_STD accepts. An id may hold several bits, as PAL-N does. The names are string literals,
// so copies of the description can share the pointers.
std::vector<TVirtualStandard> analogueStandards()
{
    return {
        {V4L2_STD_PAL_BG, "PAL-BG"},       {V4L2_STD_PAL_DK, "PAL-DK"},
        {V4L2_STD_PAL_I, "PAL-I"},         {V4L2_STD_PAL_Nc | V4L2_STD_PAL_N, "PAL-N"},
        {V4L2_STD_PAL_M, "PAL-M"},         {V4L2_STD_NTSC_M, "NTSC-M"},
        {V4L2_STD_NTSC_M_JP, "NTSC-M-JP"}, {V4L2_STD_SECAM_DK, "SECAM-DK"},
        {V4L2_STD_SECAM_L, "SECAM-L"},
    };
}

// The 1 is the step, so VIDIOC_S_CTRL only clamps these controls and skips its rounding; the empty
// list is the menu.
TVirtualControl integerControl(uint32_t id, const char* name, int32_t min, int32_t max, int32_t def)
{
    return {id, name, V4L2_CTRL_TYPE_INTEGER, min, max, 1, def, {}};
}

// Despite the name this is the lower half of the time per frame, not of the rate: NTSC gives
// 1001/30000 s, about 29.97 frames a second, and PAL gives 1/25 s. Use it together with
// frameRateNumerator for the same standard.
uint32_t frameRateDenominator(Standard standard)
{
    return standard == Standard::NTSC ? 30000 : 25;
}
uint32_t frameRateNumerator(Standard standard)
{
    return standard == Standard::NTSC ? 1001 : 1;
}

} // namespace

namespace {

// A grabber with a composite and an S-Video input and the usual standards.
TGrabberDescription analogueGrabber(std::string card, std::string driver, std::string busInfo)
{
    // Controls and PixelFormats stay empty here. The caller has to fill in at least one pixel
    // format, because the TVirtualGrabber constructor takes the first one without checking.
    TGrabberDescription description;
    description.Card = std::move(card);
    description.Driver = std::move(driver);
    description.BusInfo = std::move(busInfo);
    description.Inputs = {"Composite", "S-Video"};
    description.Standards = analogueStandards();
    // One bit of the PAL-BG entry, so it lies within the ids of the standards list.
    description.DefaultStandard = V4L2_STD_PAL_B;
    return description;
}

} // namespace

TGrabberDescription SimulatedGrabber()
{
    TGrabberDescription description = analogueGrabber("Wren Analog Video", "wren-camsim", "platform:wren-camsim");
    description.Controls = {
        integerControl(V4L2_CID_BRIGHTNESS, "Brightness", 0, 255, 128),
        integerControl(V4L2_CID_CONTRAST, "Contrast", 0, 127, 64),
        integerControl(V4L2_CID_SATURATION, "Saturation", 0, 127, 64),
        integerControl(V4L2_CID_HUE, "Hue", -128, 127, 0),
        integerControl(V4L2_CID_SHARPNESS, "Sharpness", 0, 15, 8),
        {V4L2_CID_CHROMA_AGC, "Chroma AGC", V4L2_CTRL_TYPE_BOOLEAN, 0, 1, 1, 1, {}},
    };
    // The first entry is the format the device starts with and the one tryFormat falls back to, so
    // the order matters.
    description.PixelFormats = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_UYVY, V4L2_PIX_FMT_BGR24};
    return description;
}

TGrabberDescription UsbGrabber(std::string card)
{
    TGrabberDescription description = analogueGrabber(std::move(card), "v4l2emu", "usb-0000:00:14.0-2");
    description.Controls = {
        integerControl(V4L2_CID_BRIGHTNESS, "Brightness", 0, 255, 128),
        integerControl(V4L2_CID_CONTRAST, "Contrast", 0, 255, 128),
        integerControl(V4L2_CID_SATURATION, "Saturation", 0, 255, 128),
        integerControl(V4L2_CID_HUE, "Hue", -128, 127, 0),
        {V4L2_CID_BASE + 40, "Noise Filter", V4L2_CTRL_TYPE_MENU, 0, 2, 1, 0, {"Off", "Low", "High"}},
    };
    description.PixelFormats = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_UYVY};
    return description;
}

// std_ is read from the member description_, not from the parameter, which has been moved from by
// then. This relies on description_ being declared before std_ in the class.
TVirtualGrabber::TVirtualGrabber(TGrabberDescription description)
    : description_(std::move(description)), std_(description_.DefaultStandard)
{
    // Each control gets an entry here, so the later lookups for known ids find a value and a
    // Snapshot holds the complete set.
    for (const TVirtualControl& c : description_.Controls)
        values_[c.Id] = c.Default;
    // Starts with the full frame of the default standard. For PAL and YUYV that is 720x576, 720 *
    // 2 = 1440 bytes a line and 1440 * 576 = 829440 bytes a picture.
    const auto sizes = FrameSizes(AnalogStandardOf(std_));
    format_.PixelFormat = description_.PixelFormats.front();
    format_.Width = sizes.front().first;
    format_.Height = sizes.front().second;
    format_.BytesPerLine = static_cast<uint32_t>(format_.Width * BytesPerPixel(format_.PixelFormat));
    format_.SizeImage = format_.BytesPerLine * static_cast<uint32_t>(format_.Height);
    format_.FrameNumerator = frameRateNumerator(AnalogStandardOf(std_));
    format_.FrameDenominator = frameRateDenominator(AnalogStandardOf(std_));
}

// Largest first is relied on in several places: the front is the full frame at start-up and gives
// the line count in fixFormatForStandard, and of two equally near sizes tryFormat takes the
// earlier one. The position is also the index of VIDIOC_ENUM_FRAMESIZES.
std::vector<std::pair<int, int>> TVirtualGrabber::FrameSizes(Standard standard)
{
    if (standard == Standard::NTSC)
        return {{720, 480}, {704, 480}, {640, 480}, {352, 240}, {320, 240}, {176, 120}, {160, 120}};
    return {{720, 576}, {704, 576}, {640, 480}, {384, 288}, {352, 288}, {320, 240}, {176, 144}, {160, 120}};
}

// The 0 for other formats doubles as the "not supported" test of the size and interval requests. A
// new pixel format needs a case here, or its line length would come out as 0.
int TVirtualGrabber::BytesPerPixel(uint32_t pixelFormat)
{
    switch (pixelFormat) {
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_UYVY:
        return 2;
    case V4L2_PIX_FMT_BGR24:
        return 3;
    default:
        return 0;
    }
}

Standard TVirtualGrabber::AnalogStandard() const
{
    std::lock_guard lock(mutex_);
    return AnalogStandardOf(std_);
}

// Copies the four values under one lock, so a frame is not composed from the format of one
// standard and the controls or input of a later moment.
TGrabberSnapshot TVirtualGrabber::Snapshot() const
{
    std::lock_guard lock(mutex_);
    return {format_, std_, input_, values_};
}

void TVirtualGrabber::Unplug()
{
    std::lock_guard lock(mutex_);
    unplugged_ = true;
}

bool TVirtualGrabber::Unplugged() const
{
    std::lock_guard lock(mutex_);
    return unplugged_;
}

// Owner 0 stands for "nobody", so a handle that streams needs a nonzero number. Calling again with
// the owner that already streams succeeds.
bool TVirtualGrabber::BeginStreaming(int owner)
{
    std::lock_guard lock(mutex_);
    if (unplugged_ || busyFor(owner))
        return false;
    streamer_ = owner;
    return true;
}

void TVirtualGrabber::EndStreaming(int owner)
{
    // A handle that does not hold the stream changes nothing, so closing one handle cannot end the
    // stream of another.
    std::lock_guard lock(mutex_);
    if (streamer_ == owner)
        streamer_ = 0;
}

bool TVirtualGrabber::StreamingBy(int owner) const
{
    std::lock_guard lock(mutex_);
    return streamer_ == owner;
}

// The pointer leads into description_, which is not changed after construction, so it stays valid
// as long as the grabber. Null means the device has no such control.
const TVirtualControl* TVirtualGrabber::control(uint32_t id) const
{
    for (const TVirtualControl& c : description_.Controls)
        if (c.Id == id)
            return &c;
    return nullptr;
}

int TVirtualGrabber::Ioctl(unsigned long request, void* arg, int owner)
{
    // The mutex is not recursive: ioctlLocked and the helpers below it must use the members
    // directly and not call the public methods that lock, such as AnalogStandard.
    std::lock_guard lock(mutex_);
    if (unplugged_)
        return -ENODEV;
    if (arg == nullptr)
        return -EFAULT;
    return ioctlLocked(request, arg, owner);
}

// Adjusts a request to what the device can deliver and leaves the device state alone; the caller
// decides whether to store the result. Unsuitable values are replaced, not refused. Only a buffer
// type other than video capture gives false, and then the structure is untouched.
bool TVirtualGrabber::tryFormat(v4l2_format& f) const
{
    if (f.type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
        return false;
    v4l2_pix_format& pix = f.fmt.pix;
    if (std::find(description_.PixelFormats.begin(), description_.PixelFormats.end(), pix.pixelformat) ==
        description_.PixelFormats.end())
        pix.pixelformat = description_.PixelFormats.front();
    // The scaler offers a fixed list of sizes: take the nearest one.
    const auto sizes = FrameSizes(AnalogStandardOf(std_));
    // The distance is the sum of the differences in width and height. Under PAL a request for
    // 500x300 is 116 + 12 = 128 away from 384x288 and 140 + 180 = 320 away from 640x480, so it
    // becomes 384x288.
    auto distance = [&pix](const std::pair<int, int>& s) {
        return std::abs(s.first - static_cast<int>(pix.width)) + std::abs(s.second - static_cast<int>(pix.height));
    };
    // The lambda reads pix by reference, so the choice has to be finished, and copied into best,
    // before the width below is overwritten.
    const auto best = *std::min_element(sizes.begin(), sizes.end(),
                                        [&](const auto& a, const auto& b) { return distance(a) < distance(b); });
    pix.width = static_cast<uint32_t>(best.first);
    pix.height = static_cast<uint32_t>(best.second);
    pix.field = V4L2_FIELD_NONE;
    // Derived from the adjusted values, whatever the caller asked for: 640x480 in BGR24 gives 1920
    // bytes a line and 921600 bytes a picture.
    pix.bytesperline = pix.width * static_cast<uint32_t>(BytesPerPixel(pix.pixelformat));
    pix.sizeimage = pix.bytesperline * pix.height;
    pix.colorspace = V4L2_COLORSPACE_SMPTE170M;
    pix.priv = 0;
    pix.flags = 0;
    pix.ycbcr_enc = V4L2_YCBCR_ENC_601;
    pix.quantization = V4L2_QUANTIZATION_LIM_RANGE;
    pix.xfer_func = V4L2_XFER_FUNC_709;
    return true;
}

// Call it after std_ has been set, as both the size list here and the one in tryFormat follow
// std_. The time per frame goes back to the standard's own, so a slower rate chosen with
// VIDIOC_S_PARM is lost.
void TVirtualGrabber::fixFormatForStandard()
{
    // The picture keeps its share of the lines (a full frame stays full),
    // taken to the nearest size of this standard; the frame rate is the
    // standard's.
    const Standard standard = AnalogStandardOf(std_);
    const auto sizes = FrameSizes(standard);
    const int lines = sizes.front().second;
    // The line count of the other timing, which the stored height came from if the new list does
    // not contain the size.
    const int otherLines = FrameSizes(standard == Standard::NTSC ? Standard::PAL : Standard::NTSC).front().second;
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.pixelformat = format_.PixelFormat;
    f.fmt.pix.width = static_cast<uint32_t>(format_.Width);
    f.fmt.pix.height = static_cast<uint32_t>(format_.Height);
    // A size both standards share, such as 640x480, is kept. Otherwise the height is scaled: from
    // PAL to NTSC 384x288 becomes 288 * 480 / 576 = 240 lines, and tryFormat then takes 384x240 to
    // the nearest size, 352x240.
    if (std::none_of(sizes.begin(), sizes.end(),
                     [this](const auto& s) { return s.first == format_.Width && s.second == format_.Height; }))
        f.fmt.pix.height = static_cast<uint32_t>(format_.Height * lines / otherLines);
    tryFormat(f);
    format_.Width = static_cast<int>(f.fmt.pix.width);
    format_.Height = static_cast<int>(f.fmt.pix.height);
    format_.BytesPerLine = f.fmt.pix.bytesperline;
    format_.SizeImage = f.fmt.pix.sizeimage;
    format_.FrameNumerator = frameRateNumerator(standard);
    format_.FrameDenominator = frameRateDenominator(standard);
}

int TVirtualGrabber::ioctlLocked(unsigned long request, void* arg, int owner)
{
    // The timing before the request. VIDIOC_S_STD compares the wanted standard with it, so it must
    // be taken before std_ changes.
    const Standard standard = AnalogStandardOf(std_);
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto* cap = static_cast<v4l2_capability*>(arg);
        std::memset(cap, 0, sizeof *cap);
        copyName(cap->driver, description_.Driver);
        copyName(cap->card, description_.Card);
        copyName(cap->bus_info, description_.BusInfo);
        cap->version = 0x060100;
        cap->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        // V4L2_CAP_DEVICE_CAPS tells the program that the device_caps field is filled in.
        cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto* d = static_cast<v4l2_fmtdesc*>(arg);
        // An index past the end gives EINVAL, which is how a program that counts upwards learns
        // that the list is over. The other enumerations below end the same way.
        if (d->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || d->index >= description_.PixelFormats.size())
            return -EINVAL;
        // Format and index are taken out first because the memset below wipes the index the caller
        // passed in.
        const uint32_t format = description_.PixelFormats[d->index];
        const uint32_t index = d->index;
        std::memset(d, 0, sizeof *d);
        d->index = index;
        d->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        d->pixelformat = format;
        // The last text serves for whatever is neither YUYV nor UYVY, so a further pixel format
        // needs its own branch.
        copyName(d->description, format == V4L2_PIX_FMT_YUYV   ? "YUYV 4:2:2"
                                 : format == V4L2_PIX_FMT_UYVY ? "UYVY 4:2:2"
                                                               : "24-bit BGR 8-8-8");
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto* s = static_cast<v4l2_frmsizeenum*>(arg);
        // The list follows the current standard, so a program has to enumerate the sizes again
        // after changing it.
        const auto sizes = FrameSizes(standard);
        if (BytesPerPixel(s->pixel_format) == 0 || s->index >= sizes.size())
            return -EINVAL;
        s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        s->discrete.width = static_cast<uint32_t>(sizes[s->index].first);
        s->discrete.height = static_cast<uint32_t>(sizes[s->index].second);
        return 0;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        // Any frame rate from the standard's down to one frame a second:
        // the grabber leaves frames out.
        auto* i = static_cast<v4l2_frmivalenum*>(arg);
        const auto sizes = FrameSizes(standard);
        // Only sizes of the current standard count: 720x576 is known under PAL and gives EINVAL
        // under NTSC.
        const bool known = std::any_of(sizes.begin(), sizes.end(), [i](const auto& s) {
            return static_cast<uint32_t>(s.first) == i->width && static_cast<uint32_t>(s.second) == i->height;
        });
        if (BytesPerPixel(i->pixel_format) == 0 || !known || i->index != 0)
            return -EINVAL;
        i->type = V4L2_FRMIVAL_TYPE_CONTINUOUS;
        // The minimum is the shortest time per frame, hence the highest rate.
        i->stepwise.min = {frameRateNumerator(standard), frameRateDenominator(standard)};
        i->stepwise.max = {1, 1};
        i->stepwise.step = {1, 1};
        return 0;
    }
    case VIDIOC_G_FMT: {
        auto* f = static_cast<v4l2_format*>(arg);
        if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return -EINVAL;
        // Clears the union but keeps the type. The stored size and pixel format are ones the
        // device offers, so tryFormat leaves them as they are and only fills in the derived
        // fields.
        std::memset(&f->fmt, 0, sizeof f->fmt);
        f->fmt.pix.pixelformat = format_.PixelFormat;
        f->fmt.pix.width = static_cast<uint32_t>(format_.Width);
        f->fmt.pix.height = static_cast<uint32_t>(format_.Height);
        tryFormat(*f);
        return 0;
    }
    case VIDIOC_TRY_FMT:
        return tryFormat(*static_cast<v4l2_format*>(arg)) ? 0 : -EINVAL;
    case VIDIOC_S_FMT: {
        auto* f = static_cast<v4l2_format*>(arg);
        // Checked before the adjustment, so a refused caller gets its structure back unchanged.
        // The time per frame is not part of this request and stays as it was.
        if (busyFor(owner))
            return -EBUSY;
        if (!tryFormat(*f))
            return -EINVAL;
        format_.PixelFormat = f->fmt.pix.pixelformat;
        format_.Width = static_cast<int>(f->fmt.pix.width);
        format_.Height = static_cast<int>(f->fmt.pix.height);
        format_.BytesPerLine = f->fmt.pix.bytesperline;
        format_.SizeImage = f->fmt.pix.sizeimage;
        return 0;
    }
    case VIDIOC_G_PARM:
    // Both requests end in the same answer, so the caller of VIDIOC_S_PARM sees the time per frame
    // that was really chosen.
    case VIDIOC_S_PARM: {
        auto* p = static_cast<v4l2_streamparm*>(arg);
        if (p->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return -EINVAL;
        if (request == VIDIOC_S_PARM) {
            // Copied because the memset below clears the union it comes from.
            const v4l2_fract want = p->parm.capture.timeperframe;
            // A zero in either half leaves the current rate alone and keeps the division below
            // from being by zero.
            if (want.numerator != 0 && want.denominator != 0) {
                // Clamped between the standard's rate and one frame a second.
                const double seconds = static_cast<double>(want.numerator) / want.denominator;
                const double shortest =
                    static_cast<double>(frameRateNumerator(standard)) / frameRateDenominator(standard);
                // Under PAL the shortest time is 0.04 s: 1/30 becomes 1/25, 1/10 is kept as given,
                // and 2/1 becomes 1/1.
                if (seconds <= shortest) {
                    format_.FrameNumerator = frameRateNumerator(standard);
                    format_.FrameDenominator = frameRateDenominator(standard);
                } else if (seconds >= 1.0) {
                    format_.FrameNumerator = 1;
                    format_.FrameDenominator = 1;
                } else {
                    format_.FrameNumerator = want.numerator;
                    format_.FrameDenominator = want.denominator;
                }
            }
        }
        std::memset(&p->parm, 0, sizeof p->parm);
        p->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
        p->parm.capture.timeperframe = {format_.FrameNumerator, format_.FrameDenominator};
        p->parm.capture.readbuffers = 0;
        return 0;
    }
    case VIDIOC_ENUMSTD: {
        auto* s = static_cast<v4l2_standard*>(arg);
        if (s->index >= description_.Standards.size())
            return -EINVAL;
        const TVirtualStandard& entry = description_.Standards[s->index];
        const uint32_t index = s->index;
        std::memset(s, 0, sizeof *s);
        s->index = index;
        s->id = entry.Id;
        copyName(s->name, entry.Name);
        // Taken from the listed entry, not from the standard now set, so NTSC entries show 525
        // lines even while the device runs in PAL.
        const Standard timing = AnalogStandardOf(entry.Id);
        s->frameperiod = {frameRateNumerator(timing), frameRateDenominator(timing)};
        s->framelines = timing == Standard::NTSC ? 525 : 625;
        return 0;
    }
    // This may be a set of several bits, since VIDIOC_S_STD stores whatever part of the request
    // the device offers.
    case VIDIOC_G_STD:
        *static_cast<v4l2_std_id*>(arg) = std_;
        return 0;
    case VIDIOC_S_STD: {
        v4l2_std_id available = 0;
        for (const TVirtualStandard& s : description_.Standards)
            available |= s.Id;
        // Bits the device lacks are dropped. V4L2_STD_NTSC also contains the Korean variant, so
        // asking for it leaves NTSC-M and NTSC-M-JP; the Korean variant alone leaves 0 and is
        // refused.
        const v4l2_std_id wanted = *static_cast<v4l2_std_id*>(arg) & available;
        if (wanted == 0)
            return -EINVAL;
        // The first half stops other handles; the second also stops the streaming handle itself
        // when the timing would change. It may still go from PAL-BG to SECAM-L, as both have 625
        // lines.
        if (busyFor(owner) || (streamer_ != 0 && AnalogStandardOf(wanted) != standard))
            return -EBUSY; // the line count cannot change under a running stream
        std_ = wanted;
        fixFormatForStandard();
        return 0;
    }
    // No signal is measured: the answer is the default standard, whatever has been set.
    case VIDIOC_QUERYSTD:
        *static_cast<v4l2_std_id*>(arg) = description_.DefaultStandard;
        return 0;
    case VIDIOC_ENUMINPUT: {
        auto* in = static_cast<v4l2_input*>(arg);
        if (in->index >= description_.Inputs.size())
            return -EINVAL;
        const uint32_t index = in->index;
        std::memset(in, 0, sizeof *in);
        in->index = index;
        copyName(in->name, description_.Inputs[index]);
        in->type = V4L2_INPUT_TYPE_CAMERA;
        // The memset has left std at 0, so the ids can be collected into it. Each input reports
        // the same set.
        for (const TVirtualStandard& s : description_.Standards)
            in->std |= s.Id;
        in->capabilities = V4L2_IN_CAP_STD;
        return 0;
    }
    case VIDIOC_G_INPUT:
        *static_cast<int*>(arg) = input_;
        return 0;
    // There is no check for a streaming handle, so the input can change during a stream and shows
    // up in the next Snapshot.
    case VIDIOC_S_INPUT: {
        const int index = *static_cast<int*>(arg);
        if (index < 0 || static_cast<size_t>(index) >= description_.Inputs.size())
            return -EINVAL;
        input_ = index;
        return 0;
    }
    case VIDIOC_QUERYCTRL: {
        auto* q = static_cast<v4l2_queryctrl*>(arg);
        const TVirtualControl* c = nullptr;
        // With this flag the caller asks for the control with the smallest id above the given one.
        // Starting at 0 and passing each returned id back with the flag set walks through the
        // controls in id order, whatever their order in the description.
        if ((q->id & V4L2_CTRL_FLAG_NEXT_CTRL) != 0) {
            const uint32_t after = q->id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
            for (const TVirtualControl& candidate : description_.Controls)
                if (candidate.Id > after && (c == nullptr || candidate.Id < c->Id))
                    c = &candidate;
        } else {
            c = control(q->id);
        }
        // Covers both an unknown id and the end of the walk.
        if (c == nullptr)
            return -EINVAL;
        std::memset(q, 0, sizeof *q);
        q->id = c->Id;
        q->type = c->Type;
        copyName(q->name, c->Name);
        q->minimum = c->Min;
        q->maximum = c->Max;
        q->step = c->Step;
        q->default_value = c->Default;
        q->flags = V4L2_CTRL_FLAG_SLIDER;
        return 0;
    }
    case VIDIOC_QUERYMENU: {
        auto* m = static_cast<v4l2_querymenu*>(arg);
        const TVirtualControl* c = control(m->id);
        // Indexes run from Min to Max and Menu[0] belongs to Min. For "Noise Filter", 0 to 2,
        // index 1 gives "Low" and 3 is refused. The last test covers a menu with fewer names than
        // the range.
        if (c == nullptr || c->Type != V4L2_CTRL_TYPE_MENU || static_cast<int32_t>(m->index) < c->Min ||
            static_cast<int32_t>(m->index) > c->Max || m->index - static_cast<uint32_t>(c->Min) >= c->Menu.size())
            return -EINVAL;
        // The structure is packed: copy through a local array.
        uint8_t name[sizeof m->name];
        copyName(name, c->Menu[m->index - static_cast<uint32_t>(c->Min)]);
        std::memcpy(m->name, name, sizeof name);
        m->reserved = 0;
        return 0;
    }
    case VIDIOC_G_CTRL: {
        auto* v = static_cast<v4l2_control*>(arg);
        // Needed before the map access, because operator[] would add an entry for an unknown id.
        if (control(v->id) == nullptr)
            return -EINVAL;
        v->value = values_[v->id];
        return 0;
    }
    case VIDIOC_S_CTRL: {
        auto* v = static_cast<v4l2_control*>(arg);
        const TVirtualControl* c = control(v->id);
        if (c == nullptr)
            return -EINVAL;
        // Clamped to the range and rounded to the step, as the kernel's
        // control framework does.
        int32_t value = std::clamp(v->value, c->Min, c->Max);
        // Adding half a step before the integer division rounds to the nearest one. With a minimum
        // of 0 and a step of 5, 7 becomes (7 + 2) / 5 * 5 = 5 and 8 becomes 10.
        if (c->Step > 1)
            value = c->Min + (value - c->Min + c->Step / 2) / c->Step * c->Step;
        values_[v->id] = value;
        // Hands the value really set back to the caller, who may have asked for one out of range.
        v->value = value;
        return 0;
    }
    // Buffer and stream on/off requests end here too, so code that offers them must answer them
    // itself and use BeginStreaming and EndStreaming for the ownership.
    default:
        return -ENOTTY;
    }
}

// Callers that pass the same path text share one device and see each other's settings. The map
// holds its own reference and entries are not removed, so the state outlives the last user.
std::shared_ptr<TVirtualGrabber> SimulatedGrabberFor(const std::string& socketPath)
{
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<TVirtualGrabber>> grabbers;
    std::lock_guard lock(mutex);
    // A path seen for the first time gets an empty pointer here, which the test below fills. The
    // lock keeps two threads from creating two devices for one path.
    auto& grabber = grabbers[socketPath];
    if (!grabber)
        grabber = std::make_shared<TVirtualGrabber>(SimulatedGrabber());
    return grabber;
}

} // namespace pixmira
