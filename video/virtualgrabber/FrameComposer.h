#pragma once
// What the grabber's decoder and scaler make of one analogue frame: the
// picture controls (brightness, contrast, saturation, hue) applied to the
// YUY2 frame, scaled (nearest sample) to the grabber's frame size and
// written in its pixel format (YUYV, UYVY or BGR24). With the controls at
// their defaults and the frame size of the signal, YUYV is a plain copy.

#include "video/virtualgrabber/VirtualGrabber.h"

#include <array>
#include <cstdint>
#include <vector>

namespace pixmira {

// One frame of an analogue signal: YUY2 (Y0 U Y1 V), rows without padding.
struct TAnalogFrame {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Yuy2;
    uint32_t Sequence = 0;
    uint64_t CaptureTimeNs = 0; // CLOCK_MONOTONIC
    bool OutputOff = false;
};

// The largest analogue frame and grabber frame taken (any standard's fit).
constexpr int kMaxAnalogWidth = 1920;
constexpr int kMaxAnalogHeight = 1080;

// True when the frame is one to compose: a size from one pixel up to the
// largest, and a picture at least as large as its size asks.
bool FrameFits(const TAnalogFrame& frame);
// True when a grabber format describes a picture that `outSize` bytes hold:
// a known pixel format, rows of at least width * bytes per pixel, and a
// size that covers every row.
bool OutputFits(const TGrabberFormat& format, size_t outSize);

// A test picture for a grabber without a signal source: colour bars with a
// bar moving with the sequence number.
void MakeTestPattern(TAnalogFrame& frame, int width, int height, uint32_t sequence);

class TFrameComposer {
public:
    explicit TFrameComposer(const TGrabberDescription& description);

    // Writes the frame in the snapshot's format into out, which holds
    // snapshot.Format.SizeImage bytes at least. Any frame and output size
    // from one pixel on, odd ones too. False, with out untouched, when the
    // frame does not fit its size (FrameFits) or the format does not fit out
    // (OutputFits).
    bool Compose(const TAnalogFrame& frame, const TGrabberSnapshot& snapshot, uint8_t* out, size_t outSize);

private:
    struct Controls {
        int32_t brightness, contrast, saturation, hue;
        bool operator==(const Controls&) const = default;
    };
    Controls controlsOf(const TGrabberSnapshot& snapshot) const;
    bool neutral(const Controls& c) const;
    void prepareTables(const Controls& c);
    void prepareMaps(int srcWidth, int srcHeight, int dstWidth, int dstHeight);

    std::array<TVirtualControl, 4> picture_{}; // brightness, contrast, saturation, hue
    Controls tablesFor_{-1, -1, -1, -1};
    bool tablesReady_ = false;
    std::array<uint8_t, 256> luma_{};
    std::array<uint8_t, 256> chroma_{}; // saturation only (no hue change)
    int hueCos_ = 256, hueSin_ = 0;     // hue turn and saturation, 8 fractional bits
    int mapFor_[4] = {0, 0, 0, 0};
    std::vector<int> columns_; // source luma column of every output column
    std::vector<int> rows_;
};

} // namespace pixmira
