/*
 * Assembles and splits integers by shifting single bytes, so the results depend neither on the
 * host's byte order nor on alignment. The readers throw std::out_of_range when the span is too
 * short. The put functions get a bare pointer and leave it to the caller to provide the room,
 * while the append functions grow the vector.
 */
#pragma once
// Byte helpers of the camera side: the camera's blocks and packets are
// little-endian, the length fields of the vendor command blocks big-endian.
// Every reader takes the span and an offset and checks the bounds itself.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace pixmira::wren::sim {

using Bytes = std::vector<uint8_t>;
using ByteSpan = std::span<const uint8_t>;

// Compares with the bytes left instead of computing offset + width, which could wrap around. The
// first test must come first, as it keeps the subtraction from going below zero.
inline bool fits(ByteSpan s, std::size_t offset, std::size_t width)
{
    return offset <= s.size() && width <= s.size() - offset;
}

inline uint16_t readLe16(ByteSpan s, std::size_t offset)
{
    if (!fits(s, offset, 2))
        throw std::out_of_range("readLe16");
    return static_cast<uint16_t>(s[offset] | (s[offset + 1] << 8));
}

inline uint32_t readLe32(ByteSpan s, std::size_t offset)
{
    if (!fits(s, offset, 4))
        throw std::out_of_range("readLe32");
    // Widened before shifting: a byte of 0x80 or more, promoted to a signed int, would not fit
    // after a shift by 24.
    return static_cast<uint32_t>(s[offset]) | (static_cast<uint32_t>(s[offset + 1]) << 8) |
           (static_cast<uint32_t>(s[offset + 2]) << 16) | (static_cast<uint32_t>(s[offset + 3]) << 24);
}

inline int32_t readLeI32(ByteSpan s, std::size_t offset)
{
    // Keeps the bit pattern, so FF FF FF FF reads as -1.
    return static_cast<int32_t>(readLe32(s, offset));
}

inline uint32_t readBe32(ByteSpan s, std::size_t offset)
{
    if (!fits(s, offset, 4))
        throw std::out_of_range("readBe32");
    return (static_cast<uint32_t>(s[offset]) << 24) | (static_cast<uint32_t>(s[offset + 1]) << 16) |
           (static_cast<uint32_t>(s[offset + 2]) << 8) | static_cast<uint32_t>(s[offset + 3]);
}

inline void putLe16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void putLe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline void putLe64(uint8_t* p, uint64_t v)
{
    putLe32(p, static_cast<uint32_t>(v));
    putLe32(p + 4, static_cast<uint32_t>(v >> 32));
}

inline uint64_t readLe64(ByteSpan s, std::size_t offset)
{
    // With fewer than 8 bytes left one of the two reads throws, and the message names readLe32.
    return readLe32(s, offset) | (static_cast<uint64_t>(readLe32(s, offset + 4)) << 32);
}

inline void putLeI32(uint8_t* p, int32_t v)
{
    putLe32(p, static_cast<uint32_t>(v));
}

inline void appendLe16(Bytes& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void appendLe32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The camera's checksum: the sum of the bytes, kept to 16 bits.
inline uint16_t byteSum16(ByteSpan s, uint32_t start = 0)
{
    // Passing an earlier result as `start` continues the sum over a further block. Wrapping at 32
    // bits does no harm, as the low 16 bits stay right.
    uint32_t sum = start;
    for (uint8_t b : s)
        sum += b;
    return static_cast<uint16_t>(sum);
}

} // namespace pixmira::wren::sim
