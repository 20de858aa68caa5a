/*
 * Turns camera requests into bytes and checks the bytes that come back. Acknowledgement, command
 * and data packet blocks start from blockWithHeader, which lays out the 64-byte header and zeroed
 * room that the caller then fills. The integer, action and data-read builders go through
 * commandBlock, so packet length and checksum are worked out in one place. On the way back, the
 * integer and data readers test size, header and checksum and give nullopt on a mismatch, while
 * responseCode looks at a single byte. No state is kept between calls.
 */
#include "wrendll/Protocol.h"

#include <algorithm>

namespace pixmira::wren {

namespace {

// The length is the size of the data phase, not of this block. For 65 bytes, bytes 6..9 become 00
// 00 00 41; bytes not set here stay zero.
CommandBlock lengthCommandBlock(uint8_t opcode, uint32_t length)
{
    CommandBlock cdb{};
    cdb[0] = opcode;
    cdb[6] = static_cast<uint8_t>(length >> 24);
    cdb[7] = static_cast<uint8_t>(length >> 16);
    cdb[8] = static_cast<uint8_t>(length >> 8);
    cdb[9] = static_cast<uint8_t>(length);
    return cdb;
}

// The length field counts the header as well as the packet: a packet of 1 byte gives 65. Bytes
// 8..63 stay zero.
Bytes blockWithHeader(size_t packetLength, uint16_t code)
{
    Bytes block(kHeaderSize + packetLength, 0);
    putLe32(block.data(), static_cast<uint32_t>(block.size()));
    putLe16(block.data() + 4, kBlockType);
    putLe16(block.data() + 6, code);
    return block;
}

// The size test must come first, since it guards the reads at offsets 4 and 6. The length field at
// 0..3 is not compared with the answer's size.
bool headerIsValid(std::span<const uint8_t> answer)
{
    return answer.size() >= kHeaderSize && getLe16(answer.data() + 4) == kBlockType &&
           getLe16(answer.data() + 6) == kBlockCode;
}

} // namespace

std::array<uint8_t, 6> inquiryCommandBlock()
{
    return {0x12, 0x00, 0x00, 0x00, static_cast<uint8_t>(kInquiryDataSize), 0x00};
}

CommandBlock beginCommandBlock()
{
    return lengthCommandBlock(kCmdBegin, kBeginDataSize);
}
CommandBlock sendCommandBlock(uint32_t blockLength)
{
    return lengthCommandBlock(kCmdSend, blockLength);
}
CommandBlock receiveCommandBlock(uint32_t length)
{
    return lengthCommandBlock(kCmdReceive, length);
}
CommandBlock endCommandBlock()
{
    return lengthCommandBlock(kCmdEnd, kEndDataSize);
}
CommandBlock queryLengthCommandBlock()
{
    return lengthCommandBlock(kCmdQueryLength, kQueryLengthDataSize);
}

std::array<uint8_t, kBeginDataSize> beginData()
{
    return {0x0C, 0x00, 0x00, 0x00, 0x01, 0x00, 0xFF, 0x9F, 0, 0, 0, 0, 0, 0, 0, 0};
}

uint16_t checksum(std::span<const uint8_t> bytes)
{
    // Sixteen-bit lanes over 32-byte rows let the compiler add whole vectors;
    // 256 rows of at most 255 per lane cannot overflow a lane.
    constexpr size_t kLanes = 32;
    // A lane reaches at most 256 * 255 = 65,280, just under the 65,535 a uint16_t holds, so lanes
    // must be emptied into the total after each batch.
    constexpr size_t kRows = 256;
    uint32_t total = 0;
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    while (left >= kLanes) {
        const size_t rows = std::min(kRows, left / kLanes);
        uint16_t lanes[kLanes] = {};
        for (size_t row = 0; row < rows; ++row, p += kLanes)
            for (size_t k = 0; k < kLanes; ++k)
                lanes[k] = static_cast<uint16_t>(lanes[k] + p[k]);
        for (uint16_t lane : lanes)
            total += lane;
        left -= rows * kLanes;
    }
    // Fewer than 32 bytes are left here; short inputs, such as the 4 bytes of an integer, are
    // summed entirely by this loop.
    while (left-- > 0)
        total += *p++;
    // Keeping the low 16 bits makes the sum modulo 65,536, so the order in which bytes were added
    // does not matter.
    return static_cast<uint16_t>(total);
}

Bytes ackBlock(uint8_t code)
{
    Bytes block = blockWithHeader(1, kAckBlockCode);
    block[kHeaderSize] = code;
    return block;
}

Bytes commandBlock(uint8_t type, uint8_t number, std::span<const uint8_t> data)
{
    // Six bytes of packet head, the data, then a two-byte checksum. A get without data thus makes
    // a block of 64 + 8 = 72 bytes.
    Bytes block = blockWithHeader(6 + data.size() + 2, kBlockCode);
    uint8_t* p = block.data() + kHeaderSize;
    uint16_t packetLength = 0;
    switch (type) {
    case kSetInteger:
        packetLength = 6;
        break;
    case kGetInteger:
        packetLength = 2;
        break;
    case kAction:
        packetLength = 3;
        break;
    case kSetData:
        // The field has 16 bits; a full chunk of 32,767 bytes gives 32,769, which still fits.
        packetLength = static_cast<uint16_t>(data.size() + 2);
        break;
    default: // kGetData and anything else: the camera expects 0 here
        packetLength = 0;
        break;
    }
    p[0] = 0x1B;
    p[1] = 0x43;
    putLe16(p + 2, packetLength);
    p[4] = type;
    p[5] = number;
    std::copy(data.begin(), data.end(), p + 6);
    // The two lead bytes and the length field stay out of the sum. Reading register 10 gives 1 +
    // 10 = 11, stored as 0B 00.
    const uint16_t sum = static_cast<uint16_t>(type + number + checksum(data));
    putLe16(p + 6 + data.size(), sum);
    return block;
}

// Negative values travel in two's complement: -1 is sent as four FF bytes, which add 1,020 to the
// checksum.
Bytes setIntegerBlock(uint8_t reg, int32_t value)
{
    uint8_t data[4];
    putLe32(data, static_cast<uint32_t>(value));
    return commandBlock(kSetInteger, reg, data);
}

Bytes getIntegerBlock(uint8_t reg)
{
    return commandBlock(kGetInteger, reg, {});
}

Bytes actionBlock(uint8_t action, uint8_t parameter)
{
    const uint8_t data[1] = {parameter};
    return commandBlock(kAction, action, data);
}

Bytes getDataBlock(uint8_t reg)
{
    return commandBlock(kGetData, reg, {});
}

// Unlike in a command packet, the checksum leaves out the leading bytes, so kind and sequence are
// not covered by it.
Bytes dataPacketBlock(uint8_t kind, uint8_t sequence, std::span<const uint8_t> data)
{
    Bytes block = blockWithHeader(4 + data.size() + 2, kBlockCode);
    uint8_t* p = block.data() + kHeaderSize;
    p[0] = kind;
    p[1] = sequence;
    putLe16(p + 2, static_cast<uint16_t>(data.size()));
    std::copy(data.begin(), data.end(), p + 4);
    putLe16(p + 4 + data.size(), checksum(data));
    return block;
}

// Rounds up: 32,767 bytes need one packet and 32,768 need two. A length of 0 still counts as one
// packet.
size_t packetCount(size_t length)
{
    return std::max<size_t>(1, (length + kMaxChunk - 1) / kMaxChunk);
}

uint32_t queryLengthValue(std::span<const uint8_t, kQueryLengthDataSize> answer)
{
    return getLe32(answer.data() + 12);
}

std::optional<uint8_t> responseCode(std::span<const uint8_t> answer)
{
    if (answer.size() <= kHeaderSize)
        return std::nullopt;
    return answer[kHeaderSize];
}

std::optional<int32_t> integerAnswerValue(std::span<const uint8_t> answer)
{
    // 74 is the end of the checksum word at 72..73, so the fixed-offset reads below stay inside
    // the answer.
    if (answer.size() < 74 || !headerIsValid(answer))
        return std::nullopt;
    const uint8_t* value = answer.data() + 68;
    if (getLe16(answer.data() + 72) != checksum(std::span<const uint8_t>(value, 4)))
        return std::nullopt;
    return static_cast<int32_t>(getLe32(value));
}

std::optional<DataPacket> dataAnswerPacket(std::span<const uint8_t> answer)
{
    if (answer.size() < 70 || !headerIsValid(answer))
        return std::nullopt;
    const size_t n = getLe16(answer.data() + 66);
    // 70 is the fixed part: 68 bytes before the data and 2 of checksum. With n = 100 the answer
    // must hold at least 170 bytes.
    if (70 + n > answer.size())
        return std::nullopt;
    const std::span<const uint8_t> data = answer.subspan(68, n);
    const uint16_t sum = getLe16(answer.data() + 68 + n);
    if (sum != 0xFFFF && sum != checksum(data))
        return std::nullopt;
    // The packet's data is a view into the answer, so the answer's buffer must stay alive and
    // unchanged while it is used.
    return DataPacket{answer[kHeaderSize] == kLastPacket, data};
}

} // namespace pixmira::wren
