// The five exchanges against a scripted device: the blocks sent, the retries
// and the codes raised.
#include "tests/wrendll/ScriptedCamera.h"
#include "wrendll/Exchanges.h"
#include "wrendll/include/WrenDLL.h"

#include <gtest/gtest.h>

using namespace pixmira::wren;
using namespace pixmira::wren::test;

namespace {

// Calls the exchange functions directly on a CameraRecord, without CameraControl and its guard.
// SetUp builds a fresh script and device, and tests call it again between cases to drop queued
// answers and recorded blocks.
class WrenExchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        script = std::make_shared<Script>();
        camera.device = std::make_unique<ScriptedDevice>(script);
    }

    // Returns 0 when nothing is thrown. Only int is caught, so an exception of another type
    // escapes and fails the test.
    template <class F> int codeOf(F&& f)
    {
        try {
            f();
        } catch (int code) {
            return code;
        }
        return 0;
    }

    std::shared_ptr<Script> script;
    CameraRecord camera;
    DeviceTransport transport;
};

Bytes packetOf(const std::vector<uint8_t>& block)
{
    // The block must hold at least the 64 header bytes, or the range would run backwards.
    return Bytes(block.begin() + 64, block.end());
}

} // namespace

TEST_F(WrenExchange, GetIntRegisterRunsTheFullSequenceAndAcknowledges)
{
    script->queue(intAnswer(1234));
    EXPECT_EQ(GetIntRegister(transport, 0, camera, 10), 1234);
    // Send (C0 C1 C3), fetch (C0 C4 C2 C3), acknowledge (C0 C1 C3).
    EXPECT_EQ(script->opcodes(), "C0 C1 C3 C0 C4 C2 C3 C0 C1 C3");
    const auto blocks = script->sentBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    // After the two fixed bytes come length 2, type 1 and register 0x0A. The checksum adds type
    // and register: 1 + 10 = 0x0B.
    EXPECT_EQ(packetOf(blocks[0]), (Bytes{0x1B, 0x43, 0x02, 0x00, 0x01, 0x0A, 0x0B, 0x00}));
    EXPECT_EQ(blocks[1], ackBlock(6));
    // Begin carries its 16 bytes, Receive asks for exactly the queried length.
    const auto begin = beginData();
    EXPECT_EQ(script->requests[0].sent, Bytes(begin.begin(), begin.end()));
    // Request 5 is the C2 of the fetch, counted from 0. The 74 bytes are 64 of header, 8 of packet
    // and 2 of checksum.
    const auto receive = receiveCommandBlock(74);
    EXPECT_EQ(script->requests[5].cdb, Bytes(receive.begin(), receive.end()));
}

TEST_F(WrenExchange, GetIntRegisterRefusesAnswersThatFailTheirChecks)
{
    Bytes wrongCode = intAnswer(1);
    // Bytes 6 and 7 hold the block code. 0x09FF is the code of acknowledgement blocks, so the
    // answer is refused although its value is intact.
    putLe16(wrongCode.data() + 6, 0x09FF);
    script->queue(wrongCode);
    EXPECT_EQ(codeOf([&] { GetIntRegister(transport, 0, camera, 10); }), WREN_ERR_BAD_RESPONSE);
    // No acknowledgement after a bad answer.
    EXPECT_EQ(script->sentBlocks().size(), 1u);
}

TEST_F(WrenExchange, SetIntRegisterRetriesUntilAcknowledged)
{
    for (uint8_t code : {0x15, 0x15, 0x06})
        script->queue(codeAnswer(code));
    EXPECT_EQ(SetIntRegister(transport, 0, camera, 1, 2) & 0xFF, 6);
    const auto packets = script->sentPackets();
    ASSERT_EQ(packets.size(), 3u) << "the command goes again on every attempt";
    for (const auto& packet : packets)
        EXPECT_EQ(packet, setIntegerBlock(1, 2));
    EXPECT_EQ(script->sentBlocks().size(), 3u) << "a set is never acknowledged back";
}

TEST_F(WrenExchange, SetIntRegisterLastCodeDecides)
{
    struct Case {
        uint8_t code;
        int expected;
    };
    // The first two answers are 0x11 and 0x15 in each case, so an exchange that stopped at the
    // first would give WREN_ERR_REJECTED throughout. Code 0x05 completes an action but does not
    // acknowledge a set.
    for (const Case c : {Case{0x15, WREN_ERR_NAK}, Case{0x11, WREN_ERR_REJECTED}, Case{0x00, WREN_ERR_NO_ACK},
                         Case{0x05, WREN_ERR_NO_ACK}}) {
        SetUp();
        script->queue(codeAnswer(0x11));
        script->queue(codeAnswer(0x15));
        script->queue(codeAnswer(c.code));
        EXPECT_EQ(codeOf([&] { SetIntRegister(transport, 0, camera, 7, 1); }), c.expected) << int(c.code);
        EXPECT_EQ(script->sentPackets().size(), 3u);
    }
}

TEST_F(WrenExchange, ActionNeedsAcknowledgementThenCompletion)
{
    script->queue(codeAnswer(0x15));
    script->queue(codeAnswer(0x06));
    script->queue(codeAnswer(0x05));
    // The 0x15 makes it fetch the acknowledgement again without sending the command again. Then
    // 0x06 acknowledges and 0x05 reports completion.
    RunAction(transport, 0, camera, 8, 2);
    const auto packets = script->sentPackets();
    ASSERT_EQ(packets.size(), 1u) << "an action is sent once";
    // The checksum covers type, register and parameter: 2 + 8 + 2 = 0x0C.
    EXPECT_EQ(packetOf(packets[0]), (Bytes{0x1B, 0x43, 0x03, 0x00, 0x02, 0x08, 0x02, 0x0C, 0x00}));

    SetUp();
    script->queue(codeAnswer(0x06));
    script->queue(codeAnswer(0x06));
    // 0x06 counts only as the acknowledgement; in second place 0x05 is required.
    EXPECT_EQ(codeOf([&] { RunAction(transport, 0, camera, 2, 0); }), WREN_ERR_NO_ACK) << "completion 0x06";

    SetUp();
    for (int i = 0; i < 3; ++i)
        script->queue(codeAnswer(0x15));
    EXPECT_EQ(codeOf([&] { RunAction(transport, 0, camera, 2, 0); }), WREN_ERR_NAK);
    EXPECT_EQ(script->sentPackets().size(), 1u);
}

TEST_F(WrenExchange, DataWriteSplitsIntoPackets)
{
    Bytes data(70000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    for (int i = 0; i < 3; ++i)
        script->queue(codeAnswer(0x06));
    // 70000 bytes split into 32767 + 32767 + 4466. The result is the number of packets, and each
    // one needs its own 0x06.
    EXPECT_EQ(SetDataRegister(transport, 0, camera, 14, data), 3);

    const auto packets = script->sentPackets();
    ASSERT_EQ(packets.size(), 3u);
    const std::span<const uint8_t> all(data);
    EXPECT_EQ(packets[0], commandBlock(5, 14, all.subspan(0, 32767)));
    // The first chunk travels inside the command, so sequence numbers start at 0 with the second
    // packet. Kind 0x02 means that more follows, 0x03 marks the last.
    EXPECT_EQ(packets[1], dataPacketBlock(0x02, 0, all.subspan(32767, 32767)));
    EXPECT_EQ(packets[2], dataPacketBlock(0x03, 1, all.subspan(65534, 4466)));
    // A command adds 64 bytes of header, 6 in front of the data and 2 of checksum, together 72. A
    // later packet has only 4 in front, which makes 70.
    EXPECT_EQ(packets[0].size(), 32767u + 72);
    EXPECT_EQ(packets[2].size(), 4466u + 70);
}

TEST_F(WrenExchange, SmallAndEmptyDataWrites)
{
    script->queue(codeAnswer(0x06));
    EXPECT_EQ(SetDataRegister(transport, 0, camera, 87, Bytes(8, 1)), 1);
    ASSERT_EQ(script->sentPackets().size(), 1u);
    EXPECT_EQ(script->sentPackets()[0].size(), 80u);

    SetUp();
    script->queue(codeAnswer(0x06));
    // An empty write still sends its command packet, without data, and counts as 1.
    EXPECT_EQ(SetDataRegister(transport, 0, camera, 84, {}), 1);
    EXPECT_EQ(script->sentPackets()[0], commandBlock(5, 84, {}));
}

TEST_F(WrenExchange, DataWriteCodes)
{
    struct Case {
        uint8_t code;
        int expected;
    };
    for (const Case c : {Case{0x18, WREN_ERR_CANCELLED}, Case{0x11, WREN_ERR_REJECTED}, Case{0x15, WREN_ERR_NAK},
                         Case{0x05, WREN_ERR_NO_ACK}}) {
        SetUp();
        script->queue(codeAnswer(0x06));
        script->queue(codeAnswer(c.code));
        // 40000 bytes make packets of 32767 and 7233. The first is accepted and the second meets
        // the code of the case.
        EXPECT_EQ(codeOf([&] { SetDataRegister(transport, 0, camera, 14, Bytes(40000)); }), c.expected);
        EXPECT_EQ(script->sentPackets().size(), 2u) << "no retry";
    }
}

TEST_F(WrenExchange, DataReadStoresPacketsAndAcknowledgesEach)
{
    const Bytes a{1, 2, 3}, b{4, 5};
    script->queue(dataAnswer(false, 0, a));
    script->queue(dataAnswer(true, 1, b));
    std::array<uint8_t, 8> room{};
    // The filler shows that the bytes behind the 5 received stay untouched.
    room.fill(0xEE);
    const DataReadResult result = GetDataRegister(transport, 0, camera, 79, room, false);
    EXPECT_EQ(result.result, 1);
    EXPECT_EQ(result.received, 5u);
    EXPECT_EQ(room, (std::array<uint8_t, 8>{1, 2, 3, 4, 5, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(packetOf(script->sentPackets()[0]), (Bytes{0x1B, 0x43, 0x00, 0x00, 0x06, 0x4F, 0x55, 0x00}));
    // The third block is the command itself.
    EXPECT_EQ(script->sentBlocks().size(), 3u) << "one acknowledgement per packet";
}

TEST_F(WrenExchange, DataReadNeverWritesPastTheDestination)
{
    const Bytes picture(100, 0x42);
    script->queue(dataAnswer(false, 0, std::span(picture).first(60)));
    script->queue(dataAnswer(true, 1, std::span(picture).subspan(60)));
    std::array<uint8_t, 90> storage{};
    const std::span<uint8_t> room(storage.data(), 80);
    // The first packet fills 60 bytes, and of the 40 in the second only 20 fit. Those are stored
    // before the error is raised, and the last 10 bytes of storage, outside room, stay zero.
    EXPECT_EQ(codeOf([&] { GetDataRegister(transport, 0, camera, 14, room, false); }), WREN_ERR_BAD_RESPONSE);
    EXPECT_EQ(std::count(storage.begin(), storage.begin() + 80, 0x42), 80);
    EXPECT_EQ(std::count(storage.begin() + 80, storage.end(), 0), 10);
}

TEST_F(WrenExchange, MalformedAnswersGiveBadResponse)
{
    struct Case {
        const char* what;
        Bytes answer;
        std::function<void()> exchange;
    };
    std::array<uint8_t, 32> room{};
    // The smallest data answer has 70 bytes: 64 of header, 4 in front of the data and 2 of
    // checksum, so 69 is one short. A 0x11 in answer to a read is a bad response, not
    // WREN_ERR_REJECTED as it is for a write.
    const Case cases[] = {
        {"answer longer than a request can carry", answerHeader(32897),
         [&] { GetDataRegister(transport, 0, camera, 79, room, false); }},
        {"data answer cut short", answerHeader(69), [&] { GetDataRegister(transport, 0, camera, 79, room, false); }},
        {"refusal instead of data", codeAnswer(0x11), [&] { GetDataRegister(transport, 0, camera, 79, room, false); }},
        {"integer answer without value", codeAnswer(0x06), [&] { GetIntRegister(transport, 0, camera, 10); }},
    };
    for (const Case& c : cases) {
        SetUp();
        script->queue(c.answer);
        EXPECT_EQ(codeOf(c.exchange), WREN_ERR_BAD_RESPONSE) << c.what;
    }
}

// An empty or cut-short answer where a response code is expected is a
// zero-filled block: code 0, retried like any other code that is no
// acknowledgement, and reported as no acknowledgement at the end.
TEST_F(WrenExchange, ShortAnswerToCodeFetchIsRetriedAsCodeZero)
{
    struct Case {
        const char* what;
        Bytes answer;
        std::function<void()> exchange;
        // A set sends its command anew on each of three attempts, while an action and a data write
        // send theirs once, whatever the answers.
        size_t commandsSent;
    };
    const Case cases[] = {
        {"empty answers to a set", Bytes{}, [&] { SetIntRegister(transport, 0, camera, 1, 1); }, 3},
        {"headers without a code to an action", answerHeader(64), [&] { RunAction(transport, 0, camera, 2, 0); }, 1},
        {"one byte short to a data write", answerHeader(64),
         [&] { SetDataRegister(transport, 0, camera, 22, Bytes(8)); }, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        for (int i = 0; i < 3; ++i)
            script->queue(c.answer);
        EXPECT_EQ(codeOf(c.exchange), WREN_ERR_NO_ACK) << c.what;
        EXPECT_EQ(script->sentPackets().size(), c.commandsSent) << c.what;
        // Every fetch ends with End, also the ones that read no code.
        EXPECT_EQ(script->opcodes().substr(script->opcodes().size() - 2), "C3") << c.what;
    }

    // A set whose first answer is cut short and whose second is an
    // acknowledgement succeeds on the second attempt.
    SetUp();
    script->queue(answerHeader(64));
    script->queue(codeAnswer(kAck));
    EXPECT_EQ(SetIntRegister(transport, 0, camera, 1, 1), kAck);
    EXPECT_EQ(script->sentPackets().size(), 2u);
}

TEST_F(WrenExchange, VanishedDeviceRaisesNotConnected)
{
    // Three requests send the command and two more open the first fetch, so the device vanishes
    // before a packet has been received.
    script->requestsBeforeGone = 5;
    for (int i = 0; i < 3; ++i)
        script->queue(dataAnswer(false, 0, Bytes(10)));
    std::array<uint8_t, 100> room{};
    EXPECT_EQ(codeOf([&] { GetDataRegister(transport, 0, camera, 14, room, false); }), WREN_ERR_NOT_CONNECTED);
}
