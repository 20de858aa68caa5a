#pragma once
// The wire format of the simulated camera's analogue video output
// (wren-camsim --video-socket PATH), shared by the simulator and the
// program's simulated capture device, so neither includes the other.
// Header-only, plain C++.
//
// A client connects to the Unix stream socket and sends one request; the
// simulator then streams frames until either side closes the connection.
// All numbers are little-endian.
//
// Request (client to simulator), 12 bytes:
//   0  4  magic "WVQ1"
//   4  4  standard: 0 PAL (720 x 576 at 25 frames/s), 1 NTSC (720 x 480 at
//         30000/1001 frames/s)
//   8  4  0
// Frame (simulator to client), a 32-byte header and the picture:
//   0  4  magic "WVF1"
//   4  4  sequence number, from 0 on this connection; a gap means the client
//         did not take frames as fast as they came and some were skipped
//   8  8  capture time: CLOCK_MONOTONIC of the simulator in nanoseconds
//  16  2  width
//  18  2  height
//  20  4  flags: bit 0 set while the camera's live output is off (the
//         picture is black then)
//  24  4  four-character code of the picture: "YUY2" (Y0 U Y1 V)
//  28  4  picture bytes: width * height * 2, rows without padding
//  32  n  the picture
// A request that is not of this form closes the connection.

#include <cstddef>
#include <cstdint>

namespace pixmira::wren::sim::video {

constexpr char kRequestMagic[4] = {'W', 'V', 'Q', '1'};
constexpr char kFrameMagic[4] = {'W', 'V', 'F', '1'};
constexpr char kYuy2[4] = {'Y', 'U', 'Y', '2'};
constexpr std::size_t kRequestSize = 12;
constexpr std::size_t kFrameHeaderSize = 32;

enum class Standard : uint32_t { PAL = 0, NTSC = 1 };

constexpr uint32_t kFlagOutputOff = 1;

struct StandardTiming {
    int width;
    int height;
    int rateNumerator; // frames per rateDenominator seconds
    int rateDenominator;
};

constexpr StandardTiming timingOf(Standard standard)
{
    return standard == Standard::NTSC ? StandardTiming{720, 480, 30000, 1001} : StandardTiming{720, 576, 25, 1};
}

// The little-endian numbers of a request and a frame header (the caller
// holds the whole request or header).
inline uint32_t readLe(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return static_cast<uint32_t>(v);
}

inline uint64_t readLe64(const uint8_t* p)
{
    return static_cast<uint64_t>(readLe(p, 4)) | static_cast<uint64_t>(readLe(p + 4, 4)) << 32;
}

inline void putLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace pixmira::wren::sim::video
