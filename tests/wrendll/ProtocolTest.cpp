// Byte layouts of the camera's blocks and packets, and the checks on answers.
#include "wrendll/Protocol.h"

#include "tests/wrendll/ScriptedCamera.h"
#include "wrendll/Records.h"

#include <gtest/gtest.h>

using namespace pixmira::wren;
using namespace pixmira::wren::test;

namespace {

// Builds the expected 64-byte header independently of the library: the total length, header
// included, at offset 0, the block type 2 at 4 and the code at 6. The rest stays zero.
Bytes header(uint32_t total, uint16_t code = 0x9FFF)
{
    Bytes h(64, 0);
    putLe32(h.data(), total);
    putLe16(h.data() + 4, 2);
    putLe16(h.data() + 6, code);
    return h;
}

Bytes concat(Bytes a, std::initializer_list<uint8_t> b)
{
    a.insert(a.end(), b);
    return a;
}

Bytes packetOf(const Bytes& block)
{
    return Bytes(block.begin() + 64, block.end());
}

} // namespace

// For the set, 76 is 64 of header plus 12 of packet. Packet length 6 counts type, register and the
// four value bytes, and the checksum is 0 + 1 + 2 = 3.
TEST(WrenProtocol, CommandPacketsMatchTheCameraExamples)
{
    // Setting register 1 to 2: the whole 76-byte block.
    EXPECT_EQ(setIntegerBlock(1, 2),
              concat(header(76), {0x1B, 0x43, 0x06, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00}));
    // Reading register 10: 72 bytes, packet length 2.
    const Bytes get = getIntegerBlock(10);
    EXPECT_EQ(get.size(), 72u);
    EXPECT_EQ(packetOf(get), (Bytes{0x1B, 0x43, 0x02, 0x00, 0x01, 0x0A, 0x0B, 0x00}));
    // Reading data register 79: packet length 0, not 2.
    const Bytes data = getDataBlock(79);
    EXPECT_EQ(data.size(), 72u);
    EXPECT_EQ(packetOf(data), (Bytes{0x1B, 0x43, 0x00, 0x00, 0x06, 0x4F, 0x55, 0x00}));
    // Action 8 with parameter 2: 73 bytes.
    const Bytes action = actionBlock(8, 2);
    EXPECT_EQ(action, concat(header(73), {0x1B, 0x43, 0x03, 0x00, 0x02, 0x08, 0x02, 0x0C, 0x00}));
}

TEST(WrenProtocol, AcknowledgementBeginAndCommandBlocks)
{
    EXPECT_EQ(ackBlock(6), concat(header(65, 0x09FF), {0x06}));
    EXPECT_EQ(beginData(), (std::array<uint8_t, 16>{0x0C, 0, 0, 0, 0x01, 0, 0xFF, 0x9F, 0, 0, 0, 0, 0, 0, 0, 0}));

    EXPECT_EQ(beginCommandBlock(), (CommandBlock{0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0}));
    // Command blocks carry the length big-endian in bytes 6 to 9, unlike the little-endian block
    // headers: 0x00012345 becomes 00 01 23 45.
    EXPECT_EQ(sendCommandBlock(0x00012345), (CommandBlock{0xC1, 0, 0, 0, 0, 0, 0x00, 0x01, 0x23, 0x45, 0, 0}));
    EXPECT_EQ(receiveCommandBlock(32896), (CommandBlock{0xC2, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x80, 0, 0}));
    EXPECT_EQ(endCommandBlock(), (CommandBlock{0xC3, 0, 0, 0, 0, 0, 0, 0, 0, 14, 0, 0}));
    EXPECT_EQ(queryLengthCommandBlock(), (CommandBlock{0xC4, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0}));
    EXPECT_EQ(inquiryCommandBlock(), (std::array<uint8_t, 6>{0x12, 0, 0, 0, 0x24, 0}));

    std::array<uint8_t, 16> query{};
    // The answer to the length query is little-endian again, with the length in its last four
    // bytes.
    putLe32(query.data() + 12, 65200);
    EXPECT_EQ(queryLengthValue(query), 65200u);
}

TEST(WrenProtocol, WritePacketsCarryTheirChunks)
{
    // First packet of a data write: type 5, packet length = data + 2.
    const Bytes data{1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes first = commandBlock(kSetData, 87, data);
    // 72 bytes surround the 8 of data. The checksum is 5 + 87 + 36 = 128, where 36 is the sum of 1
    // to 8.
    EXPECT_EQ(first.size(), 80u);
    EXPECT_EQ(packetOf(first),
              (Bytes{0x1B, 0x43, 10, 0, 5, 87, 1, 2, 3, 4, 5, 6, 7, 8, static_cast<uint8_t>(5 + 87 + 36), 0}));
    // Later packets: kind, sequence, length, data, checksum over the data only.
    const Bytes later = dataPacketBlock(kLastPacket, 1, data);
    EXPECT_EQ(later.size(), 78u);
    EXPECT_EQ(packetOf(later), (Bytes{0x03, 1, 8, 0, 1, 2, 3, 4, 5, 6, 7, 8, 36, 0}));

    // Even no data needs one packet, since the command itself must go out. 32767 is the most one
    // packet carries, so 32768 needs a second.
    EXPECT_EQ(packetCount(0), 1u);
    EXPECT_EQ(packetCount(32767), 1u);
    EXPECT_EQ(packetCount(32768), 2u);
    EXPECT_EQ(packetCount(70000), 3u);
}

TEST(WrenProtocol, ChecksumKeepsSixteenBits)
{
    EXPECT_EQ(checksum({}), 0);
    const Bytes ones(300, 0xFF); // 300 * 255 = 76,500 = 0x12AD4
    EXPECT_EQ(checksum(ones), 0x2AD4);
    // Lengths around the vector rows, all bytes at their largest value.
    for (size_t length : {1, 31, 32, 33, 8191, 8192, 8193, 16385, 32767, 32826}) {
        Bytes data(length, 0xFF);
        data[length / 2] = 0x12;
        // 32 bits are ample for the reference: 32826 * 255 is about 8.4 million. Only the final
        // cast cuts it to 16 bits.
        uint32_t sum = 0;
        for (uint8_t b : data)
            sum += b;
        EXPECT_EQ(checksum(data), static_cast<uint16_t>(sum)) << length;
    }
}

TEST(WrenProtocol, IntegerAnswerChecks)
{
    const Bytes good = intAnswer(-5);
    EXPECT_EQ(integerAnswerValue(good), -5);

    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    // An integer answer has 74 bytes with its checksum at 72 and 73, so a size of 73 is one short.
    const Case cases[] = {
        {"block code 0x09FF", [](Bytes& b) { putLe16(b.data() + 6, 0x09FF); }},
        {"block type 3", [](Bytes& b) { putLe16(b.data() + 4, 3); }},
        {"wrong checksum", [](Bytes& b) { b[72] ^= 1; }},
        {"too short for the checksum", [](Bytes& b) { b.resize(73); }},
        {"header only", [](Bytes& b) { b.resize(64); }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the damage from adding up, so each check is met alone.
        Bytes answer = good;
        c.damage(answer);
        EXPECT_FALSE(integerAnswerValue(answer)) << c.what;
    }
}

TEST(WrenProtocol, DataAnswerChecks)
{
    const Bytes data{10, 20, 30};
    Bytes answer = dataAnswer(true, 0, data);
    auto packet = dataAnswerPacket(answer);
    ASSERT_TRUE(packet);
    EXPECT_TRUE(packet->last);
    EXPECT_EQ(Bytes(packet->data.begin(), packet->data.end()), data);

    // 0xFFFF as checksum is accepted whatever the data.
    putLe16(answer.data() + 71, 0xFFFF);
    // The checksum sits at 64 + 4 + 3 = 71, and the true sum is 60. Neither 0xFFFF nor 0x1234
    // matches it, yet only the first passes.
    EXPECT_TRUE(dataAnswerPacket(answer));
    putLe16(answer.data() + 71, 0x1234);
    EXPECT_FALSE(dataAnswerPacket(answer));

    // A length that runs past the answer is refused, not read.
    Bytes overlong = dataAnswer(false, 0, data);
    putLe16(overlong.data() + 66, 4);
    // A length of 4 would need 64 + 4 + 4 + 2 = 74 bytes, and the answer has 73.
    EXPECT_FALSE(dataAnswerPacket(overlong));
    Bytes tiny = answerHeader(69);
    EXPECT_FALSE(dataAnswerPacket(tiny));

    EXPECT_FALSE(responseCode(answerHeader(64)));
    EXPECT_EQ(responseCode(codeAnswer(0x15)), 0x15);
}

TEST(WrenProtocol, SeparateValueRecords)
{
    const auto exposure = packExposureRecord(1, 28, 100);
    // The 10 and the final 0 are filled in by the function; the arguments give only 1, 28 and 100.
    const int32_t expected[] = {1, 28, 10, 100, 0};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(fieldAt(exposure, 4 * i), expected[i]) << "field " << i;

    const auto capture = packCaptureRecord(-1, 2, 3, 4);
    EXPECT_EQ(fieldAt(capture, 0), -1);
    EXPECT_EQ(fieldAt(capture, 12), 4);
    for (size_t offset = 16; offset < 32; ++offset)
        EXPECT_EQ(capture[offset], 0);

    // The values run from 1000 to 1012, all different and none equal to 10. A value stored in the
    // wrong field, or over the fixed 10 at offsets 12, 20 and 32, would therefore show.
    std::array<int32_t, 13> values{};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = 1000 + static_cast<int32_t>(i);
    const auto custom = packCustomRecord(values);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(fieldAt(custom, kCustomValueOffsets[i]), values[i]);
    for (size_t offset : {12, 20, 32})
        EXPECT_EQ(fieldAt(custom, offset), 10) << "offset " << offset;
}
