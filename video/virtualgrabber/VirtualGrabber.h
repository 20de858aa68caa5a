#pragma once
// An analogue video grabber in software, answering the V4L2 requests of a
// capture device: capabilities, pixel formats, frame sizes and intervals,
// formats and frame rate, TV standards, inputs and controls. It is the
// device behind the simulated camera's analogue output in the program, and
// the device inside the emulated V4L2 grabber of the tests, which adds the
// streaming requests around it. State is kept here, as a driver keeps it
// across file handles; every request is served under one lock.
//
// The grabber's hardware scaler takes the analogue frame to any of its
// frame sizes (the sizes depend on the standard's line count) and its
// decoder applies the picture controls (FrameComposer.h does both).

#include "wrendll/wire/VideoWire.h"

#include <cstdint>
#include <linux/videodev2.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pixmira {

struct TVirtualControl {
    uint32_t Id = 0;
    std::string Name;
    uint32_t Type = V4L2_CTRL_TYPE_INTEGER; // INTEGER, BOOLEAN or MENU
    int32_t Min = 0;
    int32_t Max = 0;
    int32_t Step = 1;
    int32_t Default = 0;
    std::vector<std::string> Menu; // MENU: item names, Min..Max
};

struct TVirtualStandard {
    v4l2_std_id Id;
    const char* Name;
};

struct TGrabberDescription {
    std::string Card;
    std::string Driver;
    std::string BusInfo;
    std::vector<std::string> Inputs;
    std::vector<TVirtualStandard> Standards; // as VIDIOC_ENUMSTD lists them
    v4l2_std_id DefaultStandard = V4L2_STD_PAL_B;
    std::vector<TVirtualControl> Controls;
    std::vector<uint32_t> PixelFormats; // YUYV, UYVY, BGR24
};

// The grabber behind the simulated camera's output: "Wren Analog Video",
// composite and S-Video inputs, PAL, SECAM and NTSC standards, brightness
// 0..255, contrast and saturation 0..127, hue -128..127 and two more controls.
TGrabberDescription SimulatedGrabber();
// A USB grabber named `card`: the same inputs and standards, the four picture
// controls 0..255 (hue -128..127) with defaults in the middle, a menu control,
// YUYV and UYVY only.
TGrabberDescription UsbGrabber(std::string card);

// The format the grabber delivers.
struct TGrabberFormat {
    uint32_t PixelFormat = V4L2_PIX_FMT_YUYV;
    int Width = 720;
    int Height = 576;
    uint32_t BytesPerLine = 1440;
    uint32_t SizeImage = 1440 * 576;
    uint32_t FrameNumerator = 1; // time per frame in seconds
    uint32_t FrameDenominator = 25;
};

// Everything a frame depends on, taken at once.
struct TGrabberSnapshot {
    TGrabberFormat Format;
    v4l2_std_id Std = 0;
    int Input = 0;
    std::map<uint32_t, int32_t> Controls; // current value by control id
};

class TVirtualGrabber {
public:
    explicit TVirtualGrabber(TGrabberDescription description);

    const TGrabberDescription& Description() const { return description_; }

    // One request on the device by file handle `owner`: 0, or a negative
    // errno (ENOTTY for requests the grabber does not know, EBUSY for format,
    // standard and buffer changes while another handle streams, ENODEV once
    // unplugged).
    int Ioctl(unsigned long request, void* arg, int owner = 0);

    // Streaming belongs to one handle at a time; false when another has it.
    bool BeginStreaming(int owner);
    void EndStreaming(int owner);
    bool StreamingBy(int owner) const;

    TGrabberSnapshot Snapshot() const;
    pixmira::wren::sim::video::Standard AnalogStandard() const;

    // From now on every request fails with ENODEV.
    void Unplug();
    bool Unplugged() const;

    // The frame sizes of a standard, largest first.
    static std::vector<std::pair<int, int>> FrameSizes(pixmira::wren::sim::video::Standard standard);
    // Bytes per pixel of a supported pixel format (0 for others).
    static int BytesPerPixel(uint32_t pixelFormat);

private:
    int ioctlLocked(unsigned long request, void* arg, int owner);
    bool busyFor(int owner) const { return streamer_ != 0 && streamer_ != owner; }
    const TVirtualControl* control(uint32_t id) const;
    bool tryFormat(v4l2_format& f) const;
    void fixFormatForStandard();

    TGrabberDescription description_;
    mutable std::mutex mutex_;
    v4l2_std_id std_;
    int input_ = 0;
    TGrabberFormat format_;
    std::map<uint32_t, int32_t> values_;
    int streamer_ = 0;
    bool unplugged_ = false;
};

// The process-wide grabber of the simulated analogue output on a socket.
std::shared_ptr<TVirtualGrabber> SimulatedGrabberFor(const std::string& socketPath);

} // namespace pixmira
