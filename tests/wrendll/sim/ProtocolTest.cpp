// The camera's side of the protocol, driven in-process with blocks built by
// hand: the exact bytes of the exchanges, retries, packets, the command
// sequence and what the camera does with junk.

#include "TestHost.h"
#include "wrendll/sim/SimulatorOptions.h"

#include <gtest/gtest.h>
#include <random>

using namespace camsim_test;
using pixmira::wren::sim::CameraConfig;
using pixmira::wren::sim::FaultPlan;
using pixmira::wren::sim::SimulatedCamera;

namespace {

// Builds an expected block by hand: a 64-byte header, then the packet. The total is given by the
// caller and not computed, so that the tests spell out each length; it must be 64 plus the packet
// bytes. Only the two low bytes of the total are written, which is enough below 65536.
Bytes withHeader(uint32_t total, std::initializer_list<uint8_t> packet)
{
    Bytes b(64, 0);
    b[0] = static_cast<uint8_t>(total);
    b[1] = static_cast<uint8_t>(total >> 8);
    b[4] = 0x02;
    b[6] = 0xFF;
    b[7] = 0x9F;
    for (uint8_t v : packet)
        b.push_back(v);
    return b;
}

// Fault plans go through the command line parser, so the tests use the same option texts as a user
// would. A text that does not parse fails the test and gives a plan without faults, so the caller
// can go on.
FaultPlan faults(std::initializer_list<std::string> args)
{
    std::vector<std::string> all{"--socket", "unused"};
    all.insert(all.end(), args);
    auto parsed = pixmira::wren::sim::parseCommandLine(all);
    EXPECT_TRUE(parsed.options) << parsed.error;
    return parsed.options ? parsed.options->faults : FaultPlan{};
}

CameraConfig model(const std::string& name)
{
    CameraConfig c;
    c.model = name;
    return c;
}

// Camera, transport and host are built from one another in the order of declaration, which must
// stay as it is. Each Rig is a new camera, so no state passes from one case to the next when a
// test builds one per case.
struct Rig {
    explicit Rig(CameraConfig config = {}, FaultPlan plan = {})
        : camera(config, plan), transport(camera), host(transport)
    {
    }
    SimulatedCamera camera;
    InProcessTransport transport;
    Host host;
};

} // namespace

TEST(CamsimProtocol, InquiryReportsTheModelAsProduct)
{
    Rig rig(model("VX-B"));
    // A SCSI inquiry with an allocation length of 0x24 = 36 bytes. In exec, direction 2 reads from
    // the camera and 1 writes to it.
    const Bytes cdb = {0x12, 0, 0, 0, 0x24, 0};
    const Answer a = rig.transport.exec(cdb, 2, {}, 36);
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(a.data.size(), 36u);
    // Vendor and product are fixed fields of 8 and 16 characters, filled up with spaces, so the
    // padding is part of the comparison.
    EXPECT_EQ(std::string(a.data.begin() + 8, a.data.begin() + 16), "KESTREL ");
    EXPECT_EQ(std::string(a.data.begin() + 16, a.data.begin() + 32), "VX-B            ");
    // Counts the bytes that follow byte 4: 36 - 5 = 31.
    EXPECT_EQ(a.data[4], 31); // additional length

    // A shorter allocation gets a shorter answer; vital product data is not offered.
    EXPECT_EQ(rig.transport.exec({0x12, 0, 0, 0, 8, 0}, 2, {}, 36).data.size(), 8u);
    const Answer vpd = rig.transport.exec({0x12, 1, 0x80, 0, 0x24, 0}, 2, {}, 36);
    // Status 2 is the SCSI check condition. Byte 12 of the sense data gives the reason, here 0x24,
    // an invalid field in the command block.
    EXPECT_EQ(vpd.status, 2);
    EXPECT_EQ(vpd.sense.at(12), 0x24);
}

TEST(CamsimProtocol, ExactBlocksOfSetAndGetIntegerRegister)
{
    Rig rig(model("VX-B")); // resolution code 2 is the HQ code of this model
    Host& h = rig.host;

    // Setting register 1 to 2.
    const Bytes set = withHeader(76, {0x1B, 0x43, 0x06, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00});
    // The packet reads: lead bytes 1B 43, length 6, type 0, register 1, the value 2 in four bytes,
    // and the checksum 0 + 1 + 2 = 3. The length covers type, register and value. Comparing with
    // commandBlock here also vouches for the helper in the other tests.
    ASSERT_EQ(set, commandBlock(0, 1, {2, 0, 0, 0}));
    EXPECT_EQ(h.begin().status, 0);
    EXPECT_EQ(h.send(set).status, 0);
    EXPECT_EQ(h.end().data.size(), 14u);
    h.begin();
    const Answer q = rig.transport.exec(vendorCdb(0xC4, 16), 2, {}, 16);
    // The length of the waiting block is at offset 12: 0x41 = 65, a header and one answer byte.
    // The receive that follows asks for exactly this many.
    EXPECT_EQ(q.data, (Bytes{0x10, 0, 0, 0, 0x01, 0, 0xFF, 0x9F, 0, 0, 0, 0, 0x41, 0, 0, 0}));
    const Answer r = h.receive(0x41);
    h.end();
    EXPECT_EQ(r.data, withHeader(65, {0x06}));
    EXPECT_EQ(h.getInt(1), 2);
    // Hosts of the other access mode begin with sixteen zero bytes.
    EXPECT_EQ(rig.transport.exec(vendorCdb(0xC0, 16), 1, Bytes(16, 0), 0).status, 0);
    rig.host.end();

    // Reading register 10 (picture count): the value packet with its checksum.
    const Bytes get = withHeader(72, {0x1B, 0x43, 0x02, 0x00, 0x01, 0x0A, 0x0B, 0x00});
    // Type 1 reads an integer register. There is no value, so the length is 2 and the checksum is
    // 1 + 0x0A = 0x0B.
    ASSERT_EQ(get, commandBlock(1, 10));
    ASSERT_TRUE(h.capture());
    h.sendBlock(get);
    const Bytes value = h.fetch();
    // The answer starts with 03 for a last packet, then sequence number 0, length 4, the count of
    // 1 left by the capture, and the checksum of the four value bytes.
    EXPECT_EQ(value, withHeader(74, {0x03, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00}));
    h.acknowledge();
}

TEST(CamsimProtocol, ExactBlocksOfDataRegisterReadAndAction)
{
    Rig rig;
    Host& h = rig.host;
    ASSERT_TRUE(h.capture());

    // Reading data register 79, the file name: packet length 0, not 2.
    const Bytes get = withHeader(72, {0x1B, 0x43, 0x00, 0x00, 0x06, 0x4F, 0x55, 0x00});
    // The checksum still covers type and register, 06 + 4F = 55, although the length field does
    // not count them.
    ASSERT_EQ(get, commandBlock(6, 79));
    h.sendBlock(get);
    const Bytes packet = h.fetch();
    // 64 header bytes, 4 bytes of packet head, the 32-byte name field and 2 checksum bytes.
    ASSERT_EQ(packet.size(), 102u);
    EXPECT_EQ(packet[64], 0x03);
    EXPECT_EQ(packet[65], 0x00);
    EXPECT_EQ(le16(packet, 66), 32);
    const std::string name = "WREN0001.JPG";
    EXPECT_EQ(std::string(packet.begin() + 68, packet.begin() + 68 + 12), name);
    EXPECT_EQ(packet[68 + 12], 0);
    // The checksum covers all 32 bytes of the field. It equals the sum of the 12 name characters
    // only if the remaining bytes are zero.
    EXPECT_EQ(le16(packet, 100), sum16(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
    h.acknowledge();

    // Action 8 (display mode) with parameter 2: acknowledged, then completed.
    const Bytes action = withHeader(73, {0x1B, 0x43, 0x03, 0x00, 0x02, 0x08, 0x02, 0x0C, 0x00});
    // One parameter byte makes the length 3 and the checksum 2 + 8 + 2 = 0x0C. An action gives two
    // answers, fetched in two exchanges: 06 when it is taken and 05 when it is done.
    ASSERT_EQ(action, commandBlock(2, 8, {2}));
    h.sendBlock(action);
    EXPECT_EQ(h.fetch(), withHeader(65, {0x06}));
    EXPECT_EQ(h.fetch(), withHeader(65, {0x05}));
    EXPECT_EQ(rig.camera.withState([](auto& s) { return s.lcdMode(); }), 2);
    // Nothing is held after the completion: a receive of nothing.
    h.begin();
    EXPECT_EQ(h.queryLength(), 0u);
    EXPECT_EQ(rig.camera.handle(vendorCdb(0xC2, 0)).status, 0);
    h.end();
}

TEST(CamsimProtocol, RefusalsAndNaksFollowTheirCounts)
{
    struct Case {
        const char* option;
        // The last number is how many times the fault strikes; without one it goes on. "set:7:2"
        // spoils two attempts and lets the third through, while "set:7" spoils all three and the
        // flash stays at 0.
        const char* text;
        std::vector<uint8_t> codes; // three attempts of setting register 7 to 1
        int flashAfter;
    } cases[] = {
        {"--nak", "set:7:2", {0x15, 0x15, 0x06}, 1},    {"--nak", "set:7", {0x15, 0x15, 0x15}, 0},
        {"--refuse", "reg:7:1", {0x11, 0x06, 0x06}, 1}, {"--refuse", "get:7", {0x06, 0x06, 0x06}, 1}, // reads only
        {"--nak", "set:8", {0x06, 0x06, 0x06}, 1}, // another register
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.text);
        Rig rig({}, faults({c.option, c.text}));
        std::vector<uint8_t> codes;
        for (int i = 0; i < 3; ++i)
            codes.push_back(rig.host.setIntOnce(7, 1));
        EXPECT_EQ(codes, c.codes);
        // Looks into the camera's state instead of reading over the protocol, where the "get:7"
        // case would refuse the read.
        EXPECT_EQ(rig.camera.withState([](auto& s) { return *s.readInt(7); }), c.flashAfter);
    }
}

TEST(CamsimProtocol, ActionFaultsCountAcknowledgementFetches)
{
    struct Case {
        std::vector<std::string> args;
        // One entry for each acknowledgement the host fetched. In the first case two refusals come
        // before the 06, yet only one picture is taken, so fetching again does not run the action
        // again.
        std::vector<uint8_t> acks;
        // 0 stands for no completion: after three naks the action was never accepted and the card
        // stays empty.
        uint8_t completion;
        int pictures;
    } cases[] = {
        {{"--refuse", "action:2:2"}, {0x11, 0x11, 0x06}, 0x05, 1},
        {{"--nak", "action:2"}, {0x15, 0x15, 0x15}, 0, 0},
        {{"--nak", "action:5"}, {0x06}, 0x05, 1},
        {{}, {0x06}, 0x05, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        FaultPlan plan;
        if (!c.args.empty())
            plan = faults({c.args[0], c.args[1]});
        Rig rig({}, plan);
        const auto r = rig.host.action(2, 0);
        EXPECT_EQ(r.acks, c.acks);
        EXPECT_EQ(r.completion, c.completion);
        EXPECT_EQ(rig.host.getInt(10), c.pictures);
    }
}

TEST(CamsimProtocol, GetFaultsSpoilTheValueBlock)
{
    // Each fault has a count of 1, so the first read of a register fails and the second gets the
    // true value.
    Rig rig({}, faults({"--refuse", "get:10:1", "--bad-checksum", "11:1"}));
    EXPECT_EQ(rig.host.getInt(10), std::nullopt); // a refusal block fails validation
    EXPECT_EQ(rig.host.getInt(10), 0);
    EXPECT_EQ(rig.host.getInt(11), std::nullopt); // wrong checksum
    EXPECT_GT(rig.host.getInt(11).value_or(0), 0);
}

TEST(CamsimProtocol, DataRegisterReadInPacketsWithChecksums)
{
    struct Case {
        // The setting is an upper limit for the data in one packet. 70000 bytes in packets of
        // 32768 leave 70000 - 65536 = 4464 for the last. The third case asks for 69930 and gets
        // 32826, the most the camera puts into a packet.
        std::size_t packetSize;
        std::vector<std::size_t> sizes;
    } cases[] = {{32768, {32768, 32768, 4464}}, {32000, {32000, 32000, 6000}}, {70000 - 70, {32826, 32826, 4348}}};
    Bytes file(70000);
    // The seed is fixed, so each run uses the same bytes. Random content makes a lost, repeated or
    // swapped packet show in the final comparison.
    std::mt19937 random(7);
    for (auto& b : file)
        b = static_cast<uint8_t>(random());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packetSize);
        CameraConfig config;
        config.packetSize = c.packetSize;
        Rig rig(config);
        ASSERT_TRUE(rig.camera.withState([&](auto& s) { return s.storeFile("TEST0001.JPG", file); }));
        // Register 4 selects the current picture; the size in register 12 and the data in register
        // 14 belong to that one.
        ASSERT_EQ(rig.host.setIntOnce(4, 1), 0x06);
        EXPECT_EQ(rig.host.getInt(12), 70000);

        Host& h = rig.host;
        h.sendBlock(commandBlock(6, 14));
        Bytes all;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            h.begin();
            const uint32_t length = h.queryLength();
            // Each packet carries 70 bytes besides its data: 64 of header, 4 of packet head and 2
            // of checksum.
            EXPECT_EQ(length, c.sizes[i] + 70);
            const Bytes b = h.receive(length).data;
            h.end();
            ASSERT_EQ(b.size(), length);
            EXPECT_EQ(le32(b, 0), length);
            // 0x02 marks a packet with more to follow and 0x03 the last one.
            EXPECT_EQ(b[64], i + 1 == c.sizes.size() ? 0x03 : 0x02);
            EXPECT_EQ(b[65], i);
            EXPECT_EQ(le16(b, 66), c.sizes[i]);
            // The checksum covers the data only, not the packet head, and stands directly behind
            // it.
            EXPECT_EQ(le16(b, 68 + c.sizes[i]), sum16(b.data() + 68, c.sizes[i]));
            all.insert(all.end(), b.begin() + 68, b.end() - 2);
            // Moves the camera on to the next packet. Without it the loop would get the same
            // packet again.
            h.acknowledge();
        }
        EXPECT_EQ(all, file);
        h.begin();
        EXPECT_EQ(h.queryLength(), 0u); // the transfer is over
        h.end();
    }
}

TEST(CamsimProtocol, UnacknowledgedPacketIsSentAgain)
{
    CameraConfig config;
    // 2500 bytes at 1000 a packet make three packets, so the transfer is still under way when it
    // is cancelled after the second.
    config.packetSize = 1000;
    Rig rig(config);
    Host& h = rig.host;
    rig.camera.withState([](auto& s) { return s.storeFile("TEST0001.JPG", Bytes(2500, 0x5A)); });
    h.setIntOnce(4, 1);
    h.sendBlock(commandBlock(6, 14));
    const Bytes first = h.fetch();
    EXPECT_EQ(h.fetch(), first); // no acknowledgement: the same packet
    h.sendBlock(ackBlock(0x15)); // negative acknowledgement: the same packet
    EXPECT_EQ(h.fetch(), first);
    h.acknowledge();
    const Bytes second = h.fetch();
    // Byte 65 is the sequence number, counted from 0. Only the acknowledgement moved it on; the
    // two repeats before did not.
    EXPECT_EQ(second[65], 1);
    h.sendBlock(ackBlock(0x18)); // cancelled by the host: nothing more
    h.begin();
    EXPECT_EQ(h.queryLength(), 0u);
    h.end();
}

TEST(CamsimProtocol, CommandsOutOfSequenceAreRejected)
{
    struct Step {
        uint8_t opcode;
        uint32_t length;
    };
    // An exchange opens with C0, then either sends one block with C1 or asks for a length with C4
    // and receives with C2, and closes with C3. Each case takes the accepted steps first and then
    // one that does not fit; a block just sent, for example, must be closed before a query.
    struct Case {
        const char* name;
        std::vector<Step> before; // accepted steps
        Step wrong;
    } cases[] = {
        {"send without begin", {}, {0xC1, 72}},
        {"receive without query", {{0xC0, 16}}, {0xC2, 65}},
        {"end while idle", {}, {0xC3, 14}},
        {"query after send", {{0xC0, 16}, {0xC1, 72}}, {0xC4, 16}},
        {"second send", {{0xC0, 16}, {0xC1, 72}}, {0xC1, 72}},
    };
    const Bytes get = commandBlock(1, 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        auto run = [&](const Step& s) {
            // Begin and send write to the camera, the other operations read from it; the data
            // handed to exec has to match.
            const int dir = (s.opcode == 0xC0 || s.opcode == 0xC1) ? 1 : 2;
            const Bytes out = s.opcode == 0xC0 ? beginData() : s.opcode == 0xC1 ? get : Bytes{};
            return rig.transport.exec(vendorCdb(s.opcode, s.length), dir, out, dir == 2 ? s.length : 0);
        };
        for (const auto& s : c.before)
            ASSERT_EQ(run(s).status, 0);
        const Answer a = run(c.wrong);
        EXPECT_EQ(a.status, 2);
        ASSERT_EQ(a.sense.size(), 18u);
        // Sense key 5 is an illegal request and 0x2C a command sequence error, so a host can tell
        // wrong order from a wrong command.
        EXPECT_EQ(a.sense[2], 0x05);
        EXPECT_EQ(a.sense[12], 0x2C);
        // Request sense reports it once; a new exchange works.
        const Answer sense = rig.transport.exec({0x03, 0, 0, 0, 18, 0}, 2, {}, 18);
        EXPECT_EQ(sense.data.at(12), 0x2C);
        // Some cases leave an exchange open. Closing it lets the read below begin a new one; where
        // nothing is open, the result of this call is simply not looked at.
        rig.host.end();
        EXPECT_TRUE(rig.host.getInt(10).has_value());
    }
}

TEST(CamsimProtocol, MalformedCommandBlocksAreRejected)
{
    struct Case {
        const char* name;
        Bytes cdb;
        int dir;
        uint32_t dataLength;
        // The expected reason: 0x20 for an operation code the camera does not know, 0x24 for a
        // known one with a wrong field.
        uint8_t asc;
    } cases[] = {
        {"unknown operation", {0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0x20},
        {"begin of 6 bytes", {0xC0, 0, 0, 0, 0, 16}, 1, 16, 0x24},
        {"begin with a wrong length", vendorCdb(0xC0, 15), 1, 15, 0x24},
        {"begin in the wrong direction", vendorCdb(0xC0, 16), 2, 16, 0x24},
        {"begin with a stray byte", {0xC0, 1, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0}, 1, 16, 0x24},
        {"begin with less data than it says", vendorCdb(0xC0, 16), 1, 15, 0x24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // Data goes along only when writing. The last case sends 15 bytes while its command block
        // announces 16.
        const Bytes out = c.dir == 1 ? Bytes(c.dataLength, 0) : Bytes{};
        const Answer a = rig.transport.exec(c.cdb, c.dir, out, c.dir == 2 ? c.dataLength : 0);
        EXPECT_EQ(a.status, 2);
        ASSERT_EQ(a.sense.size(), 18u);
        EXPECT_EQ(a.sense[12], c.asc);
        // A rejected command must leave no exchange open, since this read starts with a begin of
        // its own and nothing is closed before it.
        EXPECT_TRUE(rig.host.getInt(10).has_value());
    }
    // A begin block that is neither of the two known forms.
    Rig rig;
    Bytes odd = beginData();
    // One changed byte makes the block neither beginData() nor sixteen zeros, although its length
    // and direction are right.
    odd[0] = 0x0D;
    EXPECT_EQ(rig.transport.exec(vendorCdb(0xC0, 16), 1, odd, 0).status, 2);
}

TEST(CamsimProtocol, PacketsTheCameraCannotTakeGetNakOrRefusal)
{
    // Takes the block by value, so setFlash stays intact for the other rows of the table.
    auto corrupt = [](Bytes b, std::size_t at, uint8_t v) {
        b.at(at) = v;
        return b;
    };
    // In this block the type is at 68, the register at 69, the value at 70 to 73 and the checksum
    // at 74: 0 + 7 + 1 = 8. The offsets in the table refer to this layout.
    const Bytes setFlash = commandBlock(0, 7, {1, 0, 0, 0});
    struct Case {
        const char* name;
        Bytes block;
        // 0x15 answers a packet that is damaged or not understood, 0x11 a well-formed one the
        // camera will not carry out. The unknown type therefore gets a matching checksum, 3 + 7 +
        // 1 = 0x0B, so that the type alone is wrong.
        uint8_t code;
        // A wrong header fails the send itself; a wrong packet behind a good header is taken
        // without error. In both cases the code waits for the next fetch.
        bool checkCondition;
    } cases[] = {
        {"bad command checksum", corrupt(setFlash, 74, 0x00), 0x15, false},
        {"wrong packet length field", corrupt(setFlash, 66, 0x05), 0x15, false},
        {"unknown command type", corrupt(corrupt(setFlash, 68, 3), 74, 0x0B), 0x15, false},
        {"unknown register", commandBlock(0, 200, {1, 0, 0, 0}), 0x11, false},
        {"read-only register", commandBlock(0, 10, {5, 0, 0, 0}), 0x11, false},
        {"value out of range", commandBlock(0, 7, {9, 0, 0, 0}), 0x11, false},
        {"resolution of another model", commandBlock(0, 1, {3, 0, 0, 0}), 0x11, false},
        {"integer read of a data register", commandBlock(1, 79), 0x11, false},
        {"data read of an integer register", commandBlock(6, 10), 0x11, false},
        {"unknown action", commandBlock(2, 3, {0}), 0x11, false},
        {"stray data packet", dataPacketBlock(0x03, 0, {1, 2, 3}), 0x15, false},
        {"wrong block code", corrupt(setFlash, 6, 0xFE), 0x15, true},
        {"wrong block type", corrupt(setFlash, 4, 0x01), 0x15, true},
        {"wrong total length", corrupt(setFlash, 0, 0x4D), 0x15, true},
        {"dirt in the header", corrupt(setFlash, 30, 0x01), 0x15, true},
        {"unknown lead byte", corrupt(setFlash, 64, 0x07), 0x15, false},
        {"65 bytes that are no acknowledgement", corrupt(header(65), 64, 0x1B), 0x15, false},
        {"command packet cut short", corrupt(corrupt(header(70), 64, 0x1B), 65, 0x43), 0x15, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        Host& h = rig.host;
        h.begin();
        EXPECT_EQ(h.send(c.block).status, c.checkCondition ? 2 : 0);
        h.end();
        const Bytes answer = h.fetch();
        ASSERT_EQ(answer.size(), 65u);
        EXPECT_EQ(answer[64], c.code);
        EXPECT_EQ(rig.camera.withState([](auto& s) { return *s.readInt(7); }), 0); // flash untouched
    }
}

TEST(CamsimProtocol, DataRegisterWrites)
{
    Rig rig;
    Host& h = rig.host;
    // Little-endian 32-bit values, converted through unsigned so that the -7 of the exposure bias
    // keeps its bit pattern.
    auto record = [](std::initializer_list<int32_t> values) {
        Bytes b;
        for (int32_t v : values)
            for (int i = 0; i < 4; ++i)
                b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        return b;
    };
    // All rows run on one camera in this order, and the reads after the loop expect the last
    // accepted write of each register. Moving or adding rows can change what those reads must
    // return.
    struct Case {
        const char* name;
        uint8_t reg;
        Bytes data;
        uint8_t code;
    } cases[] = {
        {"manual exposure", 102, record({1, 40, 10, 8000, 0}), 0x06},
        {"shutter priority without aperture", 102, record({4, 0, 0, 8000, 0}), 0x06},
        {"aperture not on this model", 102, record({1, 18, 10, 8000, 0}), 0x11},
        {"shutter faster than this model", 102, record({1, 40, 10, 250, 0}), 0x11},
        {"exposure record too short", 102, record({2, 28, 10, 16667}), 0x11},
        {"zoom in range", 71, record({150, 10}), 0x06},
        {"zoom out of range", 71, record({300, 10}), 0x11},
        {"zoom without its divisor", 71, record({150, 1}), 0x11},
        {"exposure bias", 69, record({-7, 10}), 0x06},
        {"camera id of 31 characters", 22, Bytes(31, 'A'), 0x06},
        {"camera id of 32 characters", 22, Bytes(32, 'A'), 0x11},
        {"folder name", 84, Bytes{'S', 'L', 'I', 'D', 'E', 'S'}, 0x06},
        {"folder name with a slash", 84, Bytes{'A', '/', 'B'}, 0x11},
        {"custom record", 124, Bytes(64, 1), 0x06},
        {"read-only record", 46, Bytes(32, 0), 0x11},
        {"capture record", 87, record({2, 0, 1, 0, 0, 0, 0, 0}), 0x06},
        {"capture record, bad mode", 87, record({7, 0, 1, 0, 0, 0, 0, 0}), 0x11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(h.setData(c.reg, c.data), std::vector<uint8_t>{c.code});
    }
    // Still 15.0 although 300 and a wrong divisor were tried afterwards: a refused write leaves
    // the old value in place.
    EXPECT_EQ(h.getData(71).data, record({150, 10}));
    EXPECT_EQ(h.getData(69).data, record({-7, 10}));
    // The second row's record, because the three exposure rows after it are refused.
    EXPECT_EQ(h.getData(102).data, record({4, 0, 0, 8000, 0}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.getData(84).data.data())), "SLIDES");
    EXPECT_EQ(le32(h.getData(87).data, 0), 2u);
}

TEST(CamsimProtocol, MultiPacketWriteChecksSequenceNumbers)
{
    Rig rig;
    Host& h = rig.host;
    // 70,000 bytes: three packets; the camera takes them all, then refuses a
    // folder name that long.
    EXPECT_EQ(h.setData(84, Bytes(70000, 'A')), (std::vector<uint8_t>{0x06, 0x06, 0x11}));

    // A packet out of sequence is not taken; the right one still is.
    h.sendBlock(commandBlock(5, 124, Bytes(32767, 0)));
    // 0x06 means the first packet has been taken and more is awaited. The first part travels in
    // the command packet, so the data packets that follow count from 0.
    EXPECT_EQ(h.fetch().at(64), 0x06);
    h.sendBlock(dataPacketBlock(0x03, 1, Bytes(10, 0)));
    EXPECT_EQ(h.fetch().at(64), 0x15);
    Bytes badSum = dataPacketBlock(0x03, 0, Bytes(10, 0));
    // Offset 78 is the low checksum byte: 64 + 4 + 10 data bytes. The data is all zero, so the sum
    // changes from 0 to 1.
    badSum[78] ^= 1;
    h.sendBlock(badSum);
    EXPECT_EQ(h.fetch().at(64), 0x15);
    h.sendBlock(dataPacketBlock(0x03, 0, Bytes(10, 0)));
    // Two naks have not ended the write: the right packet completes it. The answer is now 0x11,
    // which judges the whole record, and not 0x15, which would only mean that the packet was not
    // taken.
    EXPECT_EQ(h.fetch().at(64), 0x11); // 32,777 bytes are no custom record
}

TEST(CamsimProtocol, CancelledWrite)
{
    Rig rig({}, faults({"--cancel-write", "102:1"}));
    Bytes exposure(20, 0);
    // Only the low byte of each little-endian field is set: mode 2, aperture 28, divisor 10.
    exposure[0] = 2;
    exposure[4] = 28;
    exposure[8] = 10;
    // 0x18 cancels the write. The fault has a count of 1, so the same record is accepted on the
    // next attempt.
    EXPECT_EQ(rig.host.setData(102, exposure), std::vector<uint8_t>{0x18});
    EXPECT_EQ(rig.host.setData(102, exposure), std::vector<uint8_t>{0x06});
    EXPECT_EQ(rig.host.setIntOnce(7, 1), 0x06); // integer writes are never cancelled
}

TEST(CamsimProtocol, CardFillsUpAndErases)
{
    CameraConfig config;
    // Two pictures fill this card, so both the full and the empty state are reached within a few
    // actions.
    config.cardPictures = 2;
    config.model = "VX-A";
    Rig rig(config);
    Host& h = rig.host;
    ASSERT_EQ(h.setIntOnce(1, 4), 0x06); // small pictures
    EXPECT_EQ(h.getInt(11), 2);
    EXPECT_TRUE(h.capture());
    EXPECT_EQ(h.getInt(11), 1);
    EXPECT_TRUE(h.capture());
    EXPECT_EQ(h.getInt(11), 0);
    // Card full: every acknowledgement is a refusal.
    const auto full = h.action(2, 0);
    // The host asks three times and is refused each time. The count below shows that none of the
    // attempts stored a picture.
    EXPECT_EQ(full.acks, (std::vector<uint8_t>{0x11, 0x11, 0x11}));
    EXPECT_EQ(h.getInt(10), 2);

    // Picture 2 (current after the capture) protected: erase last is refused.
    EXPECT_EQ(h.getInt(4), 2);
    // Action 9 sets the protection of the current picture with parameter 1 and clears it with 0;
    // register 39 reports it.
    EXPECT_EQ(h.action(9, 1).completion, 0x05);
    EXPECT_EQ(h.getInt(39), 1);
    EXPECT_EQ(h.action(0, 0).acks.back(), 0x11);
    // Erase all keeps the protected picture; it is picture 1 now.
    EXPECT_EQ(h.action(1, 0).completion, 0x05);
    EXPECT_EQ(h.getInt(10), 1);
    // Pictures are selected by position, not by file number. After the erase, WREN0002 is the only
    // one left and so has position 1.
    EXPECT_EQ(h.setIntOnce(4, 1), 0x06);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.getData(79).data.data())), "WREN0002.JPG");
    EXPECT_EQ(h.action(9, 0).completion, 0x05);
    EXPECT_EQ(h.action(7, 0).completion, 0x05); // erase the current picture
    EXPECT_EQ(h.getInt(10), 0);
    // With no current picture the size reads as 0, while erasing it or reading its data is
    // refused.
    EXPECT_EQ(h.getInt(12), 0);
    EXPECT_EQ(h.action(7, 0).acks.back(), 0x11); // none selected now
    EXPECT_EQ(h.getData(14).refusedCode, 0x11);
    // File numbers go on after erasing.
    EXPECT_TRUE(h.capture());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.getData(79).data.data())), "WREN0003.JPG");
    EXPECT_EQ(h.setIntOnce(4, 2), 0x11);         // no picture 2
    EXPECT_EQ(h.action(8, 3).acks.back(), 0x11); // no display mode 3
}

TEST(CamsimProtocol, ChecksumOptions)
{
    CameraConfig config;
    config.packetSize = 4000;
    // Every checksum is replaced by FFFF. The data itself is sound, so the host has to accept that
    // value as a valid checksum and still return the whole file.
    Rig ones(config, faults({"--ffff-checksum"}));
    ones.camera.withState([](auto& s) { return s.storeFile("A.JPG", Bytes(10000, 1)); });
    ones.host.setIntOnce(4, 1);
    const DataRead r = ones.host.getData(14);
    // 10000 bytes in packets of 4000 make three packets, so this holds across several checksums
    // and not just one.
    EXPECT_TRUE(r.allOnes);
    EXPECT_TRUE(r.checksumsOk);
    EXPECT_EQ(r.data, Bytes(10000, 1));

    // Without a count the fault stays on, but only for register 14.
    Rig bad(config, faults({"--bad-checksum", "14"}));
    bad.camera.withState([](auto& s) { return s.storeFile("A.JPG", Bytes(10000, 1)); });
    bad.host.setIntOnce(4, 1);
    EXPECT_FALSE(bad.host.getData(14).checksumsOk);
    EXPECT_TRUE(bad.host.getData(46).checksumsOk); // other registers are sound
}

TEST(CamsimProtocol, DroppedTransferThenANewConnectionWorks)
{
    CameraConfig config;
    config.packetSize = 32768;
    for (const char* option : {"--drop-after-packets", "--drop-after-bytes"}) {
        SCOPED_TRACE(option);
        const bool bytes = std::string(option) == "--drop-after-bytes";
        // The first option counts packets and the second bytes of the file. With 1 and 40000 both
        // let the first packet of 32768 bytes through and strike during the second.
        Rig rig(config, faults({option, bytes ? "40000" : "1"}));
        Bytes file(70000);
        // The pattern repeats every 256 bytes, so neighbouring bytes differ and a missing piece
        // shows in the comparison.
        for (std::size_t i = 0; i < file.size(); ++i)
            file[i] = static_cast<uint8_t>(i * 7);
        rig.camera.withState([&](auto& s) { return s.storeFile("A.JPG", file); });
        Host& h = rig.host;
        h.setIntOnce(4, 1);
        h.sendBlock(commandBlock(6, 14));
        EXPECT_EQ(h.fetch().size(), 32768u + 70);
        h.acknowledge();
        h.begin();
        const uint32_t n = h.queryLength();
        // The length is still announced correctly; the connection breaks only when the data is
        // fetched.
        const Answer cut = h.receive(n);
        EXPECT_FALSE(cut.connected);
        if (bytes) {
            EXPECT_EQ(rig.transport.lastReply.link, pixmira::wren::sim::ScsiReply::Link::CutAnswer);
            // The limit counts file data, not headers: 40000 - 32768 = 7232 bytes of the second
            // packet arrive, behind its 68 bytes of header and packet head.
            EXPECT_EQ(cut.data.size(), 68u + (40000 - 32768));
        } else {
            EXPECT_EQ(rig.transport.lastReply.link, pixmira::wren::sim::ScsiReply::Link::DropSilently);
        }
        // The next connection starts clean, and the fault was used up.
        const DataRead again = h.getData(14);
        // The whole file arrives from its first byte, so nothing of the broken transfer is carried
        // over.
        EXPECT_EQ(again.data, file);
    }
}

TEST(CamsimProtocol, GarbageNeverBreaksTheCamera)
{
    CameraConfig config;
    config.model = "VX-A";
    Rig rig(config);
    // A fixed seed, so a failure in one of the 20000 rounds comes back on the next run.
    std::mt19937 random(12345);
    auto byte = [&] { return static_cast<uint8_t>(random()); };
    const uint8_t opcodes[] = {0x00, 0x03, 0x12, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xFF};
    for (int i = 0; i < 20000; ++i) {
        // Lengths from 6 to 16 bytes, so commands shorter and longer than the 12 bytes of the
        // vendor commands occur as well.
        Bytes cdb(6 + random() % 11);
        for (auto& b : cdb)
            b = byte();
        cdb[0] = opcodes[random() % std::size(opcodes)];
        const int dir = static_cast<int>(random() % 3);
        Bytes out;
        if (dir == 1) {
            // Often a plausible block with random inside, sometimes raw junk.
            out.resize(random() % 3 ? 64 + random() % 40 : random() % 200);
            for (auto& b : out)
                b = byte();
            // Purely random headers would nearly all be turned away at the header check. A correct
            // one lets the junk behind it reach the packet parser.
            if (out.size() >= 70 && random() % 2) {
                putLe32(out, 0, static_cast<uint32_t>(out.size()));
                out[4] = 2;
                out[5] = 0;
                out[6] = 0xFF;
                out[7] = 0x9F;
                std::fill(out.begin() + 8, out.begin() + 64, 0);
                out[64] = random() % 2 ? 0x1B : 0x02;
                out[65] = 0x43;
            }
            // Gives some writes a command block whose length agrees with the data, since otherwise
            // almost none would get past the length check.
            if (cdb.size() == 12 && random() % 2) {
                cdb = vendorCdb(cdb[0], static_cast<uint32_t>(out.size()));
            }
        }
        const uint32_t in = dir == 2 ? static_cast<uint32_t>(random() % 200) : 0;
        const Answer a = rig.transport.exec(cdb, dir, out, in);
        // Whatever comes in, a command either succeeds or ends in a check condition.
        ASSERT_TRUE(a.status == 0 || a.status == 2);
        // The camera must not return more bytes than the host made room for, whatever length the
        // command block claims.
        ASSERT_LE(a.data.size(), in);
    }
    // Still a working camera.
    rig.host.end();
    // The junk may have left an exchange open, which is why it is closed first. A read, a write
    // and a capture then show that the ordinary paths still work.
    EXPECT_TRUE(rig.host.getInt(10).has_value());
    EXPECT_EQ(rig.host.setIntOnce(1, 4), 0x06);
    EXPECT_TRUE(rig.host.capture());
}
