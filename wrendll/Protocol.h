#pragma once
// The camera's wire formats as pure functions over bytes: the vendor command
// blocks, the 64-byte block header, command and data packets, checksums and the
// checks applied to answers. Nothing here does I/O.
//
// Blocks and packets are little-endian; the length fields inside the vendor
// command blocks are big-endian.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace pixmira::wren {

using Bytes = std::vector<uint8_t>;

// Leaves new elements uninitialised on resize, for buffers that are filled
// straight away (a received block is written by the device, and only the
// part it did not send is zeroed).
template <class T> struct DefaultInitAllocator : std::allocator<T> {
    template <class U> struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    using std::allocator<T>::allocator;
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A block received from the camera.
using Block = std::vector<uint8_t, DefaultInitAllocator<uint8_t>>;
using CommandBlock = std::array<uint8_t, 12>;

enum VendorCommand : uint8_t {
    kCmdBegin = 0xC0,
    kCmdSend = 0xC1,
    kCmdReceive = 0xC2,
    kCmdEnd = 0xC3,
    kCmdQueryLength = 0xC4,
};

// Response codes at offset 64 of an answer.
enum ResponseCode : uint8_t {
    kAck = 0x06,
    kCompleted = 0x05,
    kMorePackets = 0x02,
    kLastPacket = 0x03,
    kRefused = 0x11,
    kNak = 0x15,
    kCancelled = 0x18,
};

enum CommandType : uint8_t {
    kSetInteger = 0,
    kGetInteger = 1,
    kAction = 2,
    kSetData = 5,
    kGetData = 6,
};

constexpr size_t kHeaderSize = 64;
constexpr size_t kAckBlockSize = 65;
constexpr size_t kBeginDataSize = 16;
constexpr size_t kEndDataSize = 14;
constexpr size_t kQueryLengthDataSize = 16;
constexpr uint16_t kBlockType = 2;
constexpr uint16_t kBlockCode = 0x9FFF;
constexpr uint16_t kAckBlockCode = 0x09FF;
// Largest chunk of one data-register write packet.
constexpr size_t kMaxChunk = 32767;
// Room for data in one request: 592 and 32,976 byte request buffers less their
// 80 bytes of request header. An answer longer than the large area is refused.
constexpr size_t kSmallDataArea = 512;
constexpr size_t kLargeDataArea = 32896;
constexpr size_t kMaxResponseLength = kLargeDataArea;

// INQUIRY: 6-byte command block, 36 bytes of answer, product id at 16..31.
constexpr size_t kInquiryCdbLength = 6;
constexpr size_t kInquiryDataSize = 36;
std::array<uint8_t, 6> inquiryCommandBlock();

CommandBlock beginCommandBlock();
// 0xC1 with the block length big-endian at bytes 6..9.
CommandBlock sendCommandBlock(uint32_t blockLength);
// 0xC2 with the length asked for big-endian at bytes 6..9.
CommandBlock receiveCommandBlock(uint32_t length);
CommandBlock endCommandBlock();
CommandBlock queryLengthCommandBlock();

// The 16 bytes sent with Begin: 0C 00 00 00 01 00 FF 9F and eight zeros.
std::array<uint8_t, kBeginDataSize> beginData();

// 16-bit additive checksum.
uint16_t checksum(std::span<const uint8_t> bytes);

// The acknowledgement block: header (length 65, type 2, code 0x09FF), then code.
Bytes ackBlock(uint8_t code);

// A command packet block: 1B 43, packet length, type, register or action,
// data, checksum over type, number and data. The packet length field is 6 for
// a set, 2 for a get, 3 for an action, data length + 2 for a data write and 0
// for a data read.
Bytes commandBlock(uint8_t type, uint8_t number, std::span<const uint8_t> data);
Bytes setIntegerBlock(uint8_t reg, int32_t value);
Bytes getIntegerBlock(uint8_t reg);
Bytes actionBlock(uint8_t action, uint8_t parameter);
Bytes getDataBlock(uint8_t reg);

// A data packet block (second and later packets of a write): kind 0x02 or
// 0x03, sequence number, length, data, checksum over the data.
Bytes dataPacketBlock(uint8_t kind, uint8_t sequence, std::span<const uint8_t> data);

// Number of packets for a data-register write of `length` bytes (at least 1).
size_t packetCount(size_t length);

// The 32-bit little-endian length at bytes 12..15 of a QueryLength answer.
uint32_t queryLengthValue(std::span<const uint8_t, kQueryLengthDataSize> answer);

// The response code of an answer, read without further checks; nullopt when
// the answer is too short to hold one.
std::optional<uint8_t> responseCode(std::span<const uint8_t> answer);

// The value of an integer answer: type 2, code 0x9FFF, value at 68 and its
// checksum at 72. nullopt when any check fails.
std::optional<int32_t> integerAnswerValue(std::span<const uint8_t> answer);

struct DataPacket {
    bool last = false;
    std::span<const uint8_t> data;
};
// The packet of a data answer: type 2, code 0x9FFF, length n at 66, the data
// at 68 inside the answer, checksum word 0xFFFF or the sum of the data.
std::optional<DataPacket> dataAnswerPacket(std::span<const uint8_t> answer);

inline void putLe16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void putLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t getLe16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t getLe32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace pixmira::wren
