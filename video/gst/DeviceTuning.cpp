/*
 * Reads and changes a capture device's TV standard, input, controls and format by sending V4L2
 * requests through one replaceable function, which ends either in ioctl on an open node or in a
 * virtual grabber. The factory functions near the end choose that function, and TV4L2Tuning turns
 * its results into optionals, booleans and a remembered errno. Requests other than menu item
 * queries go through call(), which refuses them when the node could not be opened. The format
 * methods rely on one switch that maps pixel formats to subtypes, searched backwards for the other
 * direction.
 */
#include "video/gst/DeviceTuning.h"

#include "common/TextCase.h"
#include "video/virtualgrabber/VirtualGrabber.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/ioctl.h>
#include <unistd.h>

namespace pixmira {

namespace {

// V4L2 text fields are fixed arrays; strnlen stops at N, so a field filled to its last byte
// without a terminating zero is not read past its end.
template <size_t N> std::string fieldText(const uint8_t (&field)[N])
{
    return std::string(reinterpret_cast<const char*>(field), strnlen(reinterpret_cast<const char*>(field), N));
}

// V4L2 over one request function: 0 or a negative errno.
class TV4L2Tuning final : public TDeviceTuning {
public:
    using TRequest = std::function<int(unsigned long, void*)>;

    // A non-zero openError makes the object unavailable for good, and call() then returns without
    // touching lastError_, so LastError() can still tell why the open failed.
    explicit TV4L2Tuning(TRequest request, int openError = 0)
        : request_(std::move(request)), lastError_(openError), available_(openError == 0)
    {
    }

    bool Available() const override { return available_; }

    v4l2_std_id AvailableStandards() override
    {
        v4l2_std_id all = 0;
        // The first refused index ends the list; the bound of 64 ends it for a driver that never
        // refuses.
        for (uint32_t i = 0; i < 64; ++i) {
            v4l2_standard s{};
            s.index = i;
            if (!call(VIDIOC_ENUMSTD, &s))
                break;
            all |= s.id;
        }
        return all;
    }

    std::optional<v4l2_std_id> GetStandard() override
    {
        v4l2_std_id std = 0;
        if (!call(VIDIOC_G_STD, &std))
            return std::nullopt;
        return std;
    }

    bool SetStandard(v4l2_std_id std) override { return call(VIDIOC_S_STD, &std); }

    std::vector<TTuningInput> Inputs() override
    {
        std::vector<TTuningInput> inputs;
        for (uint32_t i = 0; i < 32; ++i) {
            v4l2_input in{};
            in.index = i;
            if (!call(VIDIOC_ENUMINPUT, &in))
                break;
            const std::string name = fieldText(in.name);
            // V4L2 does not tell composite from S-Video in the input's type, so the connector is
            // derived from the name.
            inputs.push_back({static_cast<int>(i), name, ConnectorTypeOfInput(name)});
        }
        return inputs;
    }

    std::optional<int> GetInput() override
    {
        int index = 0;
        if (!call(VIDIOC_G_INPUT, &index))
            return std::nullopt;
        return index;
    }

    bool SetInput(int index) override { return call(VIDIOC_S_INPUT, &index); }

    std::vector<TTuningControl> Controls() override
    {
        std::vector<TTuningControl> controls;
        v4l2_queryctrl q{};
        // The flag asks for the first control whose id is above the given one, so the flag alone
        // finds the very first control.
        q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
        int guard = 0;
        // The guard lets at most 1023 controls through, which ends the walk even if a driver keeps
        // answering without moving on.
        while (call(VIDIOC_QUERYCTRL, &q) && ++guard < 1024) {
            if (auto control = describe(q))
                controls.push_back(*control);
            // The driver has replaced q.id with the plain id it found, so the flag must be set
            // again to move past that control.
            q.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
        }
        if (controls.empty()) {
            // Drivers without the "next" flag answer control by control.
            for (uint32_t id = V4L2_CID_BASE; id < V4L2_CID_LASTP1; ++id) {
                // Ids in this range may have gaps, so a refused one is passed over instead of
                // ending the loop.
                v4l2_queryctrl one{};
                one.id = id;
                if (call(VIDIOC_QUERYCTRL, &one))
                    if (auto control = describe(one))
                        controls.push_back(*control);
            }
        }
        return controls;
    }

    // Asks the device anew, so the result carries the current value; a disabled control or one of
    // an unhandled type gives nothing, just as in Controls().
    std::optional<TTuningControl> Control(uint32_t id) override
    {
        v4l2_queryctrl q{};
        q.id = id;
        if (!call(VIDIOC_QUERYCTRL, &q))
            return std::nullopt;
        return describe(q);
    }

    bool SetControl(uint32_t id, int value) override
    {
        // A value the driver adjusts comes back in this local structure and is dropped;
        // Control(id) reads what was really set.
        v4l2_control c{id, value};
        return call(VIDIOC_S_CTRL, &c);
    }

    std::optional<TVideoMode> GetFormat() override
    {
        v4l2_format f{};
        f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (!call(VIDIOC_G_FMT, &f))
            return std::nullopt;
        // A pixel format without a subtype gives no mode at all, although the request itself
        // succeeded.
        const auto subtype = SubtypeOfPixelFormat(f.fmt.pix.pixelformat);
        if (!subtype)
            return std::nullopt;
        TVideoMode mode;
        mode.MajorType = MEDIATYPE_Video;
        mode.SubType = *subtype;
        mode.Width = static_cast<int>(f.fmt.pix.width);
        mode.Height = static_cast<int>(f.fmt.pix.height);
        // Bits per pixel come from the whole image size: 720x576 in YUYV takes 829440 bytes, and
        // 829440 * 8 / 414720 = 16. A zero width or height would divide by zero, hence the 0.
        mode.BitCount = f.fmt.pix.width > 0 && f.fmt.pix.height > 0
                            ? static_cast<int>(f.fmt.pix.sizeimage * 8 / (f.fmt.pix.width * f.fmt.pix.height))
                            : 0;
        // V4L2 gives the seconds per frame, so the fraction is inverted: 1/25 becomes 25.0.
        // Without an answer the mode is still returned, with its default frame rate.
        v4l2_streamparm p{};
        p.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (call(VIDIOC_G_PARM, &p) && p.parm.capture.timeperframe.numerator != 0)
            mode.FrameRate =
                static_cast<double>(p.parm.capture.timeperframe.denominator) / p.parm.capture.timeperframe.numerator;
        return mode;
    }

    bool SetFormat(const TVideoMode& mode) override
    {
        const uint32_t pixelFormat = PixelFormatOfSubtype(mode.SubType);
        // A subtype without a V4L2 counterpart is refused here, without asking the device.
        if (pixelFormat == 0) {
            lastError_ = EINVAL;
            return false;
        }
        v4l2_format f{};
        f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        f.fmt.pix.pixelformat = pixelFormat;
        f.fmt.pix.width = static_cast<uint32_t>(mode.Width);
        f.fmt.pix.height = static_cast<uint32_t>(mode.Height);
        f.fmt.pix.field = V4L2_FIELD_ANY;
        // V4L2 drivers may change the requested size and still report success, so true does not
        // promise the exact mode; GetFormat() tells which one is in force.
        return call(VIDIOC_S_FMT, &f);
    }

    int LastError() const override { return lastError_; }

private:
    // Turns the request's negative errno into false and a positive lastError_; a success resets it
    // to 0, so an earlier failure does not linger.
    bool call(unsigned long request, void* arg)
    {
        if (!available_)
            return false;
        const int result = request_(request, arg);
        if (result < 0) {
            lastError_ = -result;
            return false;
        }
        lastError_ = 0;
        return true;
    }

    // Besides converting the description, this reads the control's current value with a further
    // request, and gives nothing when that read fails.
    std::optional<TTuningControl> describe(const v4l2_queryctrl& q)
    {
        if (q.flags & V4L2_CTRL_FLAG_DISABLED)
            return std::nullopt;
        TTuningControl c;
        c.Id = q.id;
        c.Name = fieldText(q.name);
        c.Min = q.minimum;
        c.Max = q.maximum;
        c.Step = std::max(1, q.step);
        c.Default = q.default_value;
        switch (q.type) {
        case V4L2_CTRL_TYPE_INTEGER:
            c.Type = TTuningControl::TType::Integer;
            break;
        case V4L2_CTRL_TYPE_BOOLEAN:
            c.Type = TTuningControl::TType::Boolean;
            break;
        case V4L2_CTRL_TYPE_MENU:
            c.Type = TTuningControl::TType::Menu;
            // Menus may have holes, so each entry keeps its own index: with items 0 to 3 and 2
            // refused, the menu holds 0, 1 and 3. The query bypasses call() so that a hole does
            // not change lastError_. At most 64 indices are asked.
            for (int i = q.minimum; i <= q.maximum && i - q.minimum < 64; ++i) {
                v4l2_querymenu m{};
                m.id = q.id;
                m.index = static_cast<uint32_t>(i);
                if (request_(VIDIOC_QUERYMENU, &m) == 0)
                    c.Menu.emplace_back(i, fieldText(m.name));
            }
            break;
        case V4L2_CTRL_TYPE_BUTTON:
            c.Type = TTuningControl::TType::Button;
            break;
        default:
            return std::nullopt; // 64-bit, string and compound controls are not shown
        }
        // A button only triggers an action and has no value; trying to read one would fail and
        // drop the button from the list.
        if (c.Type != TTuningControl::TType::Button) {
            v4l2_control value{q.id, 0};
            if (!call(VIDIOC_G_CTRL, &value))
                return std::nullopt;
            c.Value = value.value;
        }
        return c;
    }

    TRequest request_;
    int lastError_ = 0;
    bool available_ = true;
};

// Stands in for a device without V4L2 settings, so callers need no null check; ENOTTY is the errno
// ioctl gives for a request the device does not support.
class TNoTuning final : public TDeviceTuning {
public:
    bool Available() const override { return false; }
    v4l2_std_id AvailableStandards() override { return 0; }
    std::optional<v4l2_std_id> GetStandard() override { return std::nullopt; }
    bool SetStandard(v4l2_std_id) override { return false; }
    std::vector<TTuningInput> Inputs() override { return {}; }
    std::optional<int> GetInput() override { return std::nullopt; }
    bool SetInput(int) override { return false; }
    std::vector<TTuningControl> Controls() override { return {}; }
    std::optional<TTuningControl> Control(uint32_t) override { return std::nullopt; }
    bool SetControl(uint32_t, int) override { return false; }
    std::optional<TVideoMode> GetFormat() override { return std::nullopt; }
    bool SetFormat(const TVideoMode&) override { return false; }
    int LastError() const override { return ENOTTY; }
};

// The descriptor of a node, closed with the last owner.
struct TNodeHandle {
    int fd = -1;
    ~TNodeHandle()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

int ConnectorTypeOfInput(const std::string& name)
{
    const std::string u = UpperAscii(name);
    // S-Video is tested first, so a name that mentions both kinds counts as 3.
    if (u.find("S-VIDEO") != std::string::npos || u.find("SVIDEO") != std::string::npos ||
        u.find("Y/C") != std::string::npos)
        return 3;
    if (u.find("COMPOSITE") != std::string::npos || u.find("CVBS") != std::string::npos)
        return 2;
    return 0;
}

std::optional<TGuid> SubtypeOfPixelFormat(uint32_t pixelFormat)
{
    switch (pixelFormat) {
    case V4L2_PIX_FMT_YUYV:
        return MEDIASUBTYPE_YUY2;
    case V4L2_PIX_FMT_UYVY:
        return MEDIASUBTYPE_UYVY;
    case V4L2_PIX_FMT_YVYU:
        return MEDIASUBTYPE_YVYU;
    case V4L2_PIX_FMT_YUV420:
        return MEDIASUBTYPE_I420;
    case V4L2_PIX_FMT_YVU420:
        return MEDIASUBTYPE_YV12;
    case V4L2_PIX_FMT_NV12:
        return MEDIASUBTYPE_NV12;
    case V4L2_PIX_FMT_GREY:
        return MEDIASUBTYPE_Y800;
    case V4L2_PIX_FMT_BGR24:
        return MEDIASUBTYPE_RGB24;
    case V4L2_PIX_FMT_XBGR32:
    case V4L2_PIX_FMT_BGR32:
        return MEDIASUBTYPE_RGB32;
    case V4L2_PIX_FMT_RGB565:
        return MEDIASUBTYPE_RGB565;
    case V4L2_PIX_FMT_RGB555:
        return MEDIASUBTYPE_RGB555;
    case V4L2_PIX_FMT_MJPEG:
        return MEDIASUBTYPE_MJPG;
    default:
        return std::nullopt;
    }
}

// Searches SubtypeOfPixelFormat() backwards, so a new format must be added to both the switch and
// this list. RGB32 gives XBGR32, since BGR32, which maps to the same subtype, is not listed.
uint32_t PixelFormatOfSubtype(const TGuid& subtype)
{
    const uint32_t formats[] = {V4L2_PIX_FMT_YUYV,   V4L2_PIX_FMT_UYVY,   V4L2_PIX_FMT_YVYU,   V4L2_PIX_FMT_YUV420,
                                V4L2_PIX_FMT_YVU420, V4L2_PIX_FMT_NV12,   V4L2_PIX_FMT_GREY,   V4L2_PIX_FMT_BGR24,
                                V4L2_PIX_FMT_XBGR32, V4L2_PIX_FMT_RGB565, V4L2_PIX_FMT_RGB555, V4L2_PIX_FMT_MJPEG};
    for (uint32_t f : formats)
        if (SubtypeOfPixelFormat(f) == subtype)
            return f;
    return 0;
}

std::unique_ptr<TDeviceTuning> OpenNodeTuning(const std::string& nodePath)
{
    // std::function needs a copyable callable, so the descriptor is shared by the copies and
    // closed once, with the last of them.
    auto handle = std::make_shared<TNodeHandle>();
    handle->fd = ::open(nodePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // A failed open still gives an object, never null. Its request function is not reached,
    // because call() refuses first.
    if (handle->fd < 0)
        return std::make_unique<TV4L2Tuning>([](unsigned long, void*) { return -ENODEV; }, errno);
    return std::make_unique<TV4L2Tuning>([handle](unsigned long request, void* arg) {
        int result;
        // A signal can interrupt an ioctl before it is done, so EINTR repeats the request instead
        // of reporting a failure.
        do
            result = ::ioctl(handle->fd, request, arg);
        while (result < 0 && errno == EINTR);
        return result < 0 ? -errno : 0;
    });
}

std::unique_ptr<TDeviceTuning> OpenSimulatedTuning(const std::string& socketPath)
{
    std::shared_ptr<TVirtualGrabber> grabber = SimulatedGrabberFor(socketPath);
    // Requests are made as owner 0, while the streaming source elements use owner numbers from
    // 1000 up.
    return std::make_unique<TV4L2Tuning>(
        [grabber](unsigned long request, void* arg) { return grabber->Ioctl(request, arg, 0); });
}

std::unique_ptr<TDeviceTuning> NoTuning()
{
    return std::make_unique<TNoTuning>();
}

} // namespace pixmira
