/*
 * Answers SCSI requests the way the camera does, with one session per connection and one camera
 * state shared by all. A session builds an Exchange under the camera's lock; it checks the command
 * against a table of lengths, directions and phases and runs the handler. The host begins, sends a
 * block, then begins again, queries the length and receives. A sent command leaves a pending
 * answer, the query turns it into a held block, and delivery moves the session on to what follows.
 * Pending answers and open writes outlast an exchange. Faults are mixed in where answers are made
 * or delivered.
 */
#include "wrendll/sim/SimulatedCamera.h"

#include "wrendll/sim/CameraProtocol.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

namespace pixmira::wren::sim {

namespace {

// Largest data-register write the camera buffers across packets.
constexpr std::size_t kMaxWrite = 1024 * 1024;

// A written record for the command log: signed 32-bit little-endian fields,
// then any remaining bytes in hex.
std::string hexFields(ByteSpan data)
{
    std::string text;
    char field[16];
    std::size_t i = 0;
    // Four bytes make one number and the rest is printed singly: 01 00 00 00 FF gives "1 FF".
    for (; i + 4 <= data.size(); i += 4) {
        std::snprintf(field, sizeof field, i ? " %d" : "%d", readLeI32(data, i));
        text.append(field);
    }
    for (; i < data.size(); ++i) {
        std::snprintf(field, sizeof field, text.empty() ? "%02X" : " %02X", data[i]);
        text.append(field);
    }
    return text;
}

// Where a session stands within one exchange. Begin leads to Begun; from there a send leads to
// Sent and a length query to Queried, the one phase that admits a receive. After Sent or Received
// the host has to begin again before it can send or query.
enum class Phase { Idle, Begun, Sent, Queried, Received };

// One bit per phase lets a table row accept several at once: Queried is number 3 and becomes 8.
constexpr unsigned bit(Phase p)
{
    return 1u << static_cast<unsigned>(p);
}
// Covers the five phases above and has to grow with them.
constexpr unsigned kAnyPhase = 0x1F;

// Fixed-format sense data.
struct Sense {
    // Sense key, additional sense code and its qualifier are sent to the host; the text goes to
    // the log.
    uint8_t key, asc, ascq;
    const char* text;
};
constexpr Sense kInvalidOpcode{0x05, 0x20, 0x00, "invalid command operation code"};
constexpr Sense kInvalidCdbField{0x05, 0x24, 0x00, "invalid field in command block"};
constexpr Sense kInvalidParameter{0x05, 0x26, 0x00, "invalid field in parameter list"};
constexpr Sense kSequenceError{0x05, 0x2C, 0x00, "command sequence error"};

Bytes senseBytes(const Sense& s)
{
    Bytes b(18, 0);
    b[0] = 0x70;
    b[2] = s.key;
    // The additional length counts the bytes behind this one: 18 - 8 = 10.
    b[7] = 10;
    b[12] = s.asc;
    b[13] = s.ascq;
    return b;
}

std::string hex(ByteSpan bytes, std::size_t limit = 16)
{
    std::string s;
    char part[4];
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        std::snprintf(part, sizeof part, i ? " %02X" : "%02X", bytes[i]);
        s += part;
    }
    if (bytes.size() > limit)
        s += " ...";
    return s;
}

// A block as the camera sends it: the 64-byte header, then the packet.
Bytes block(std::size_t packetBytes)
{
    Bytes b(kHeaderSize + packetBytes, 0);
    // The length field covers the header too, so the one-byte packet of a code answer gives 65.
    putLe32(&b[0], static_cast<uint32_t>(b.size()));
    putLe16(&b[4], kBlockType);
    putLe16(&b[6], kBlockCode);
    return b;
}

Bytes codeBlock(uint8_t code)
{
    Bytes b = block(1);
    b[kHeaderSize] = code;
    return b;
}

// Gives a checksum that differs from sum and is not 0xFFFF, because that value has its own meaning
// in the fault plan (allOnesChecksum). A sum of 0x1234 becomes 0x1235; 0xFFFE would become 0xFFFF
// and so moves on to 0x0000.
uint16_t spoil(uint16_t sum)
{
    const uint16_t bad = static_cast<uint16_t>(sum + 1);
    return bad == 0xFFFF ? static_cast<uint16_t>(sum + 2) : bad;
}

// The answer the camera owes the host. kind selects which fields count: code for Code, value for
// IntValue, stage and param for Action, and payload, offset and packet for Transfer. The stage
// exists because an action is answered twice, first with an acknowledgement and later with its
// completion.
struct Pending {
    enum class Kind { None, Code, IntValue, Action, Transfer } kind = Kind::None;
    enum class Stage { AwaitAck, AckGiven, Completion, Refused } stage = Stage::AwaitAck;
    uint8_t code = 0;
    int number = 0; // register or action
    int param = 0;
    int32_t value = 0;
    bool awaitingHostAck = false;
    // Shared ownership keeps the bytes alive and unchanged through the many requests of a
    // transfer.
    std::shared_ptr<const Bytes> payload;
    std::size_t offset = 0;     // payload bytes acknowledged by the host
    int packet = 0;             // index of the packet at offset
    std::size_t packetData = 0; // data bytes of the packet last delivered
};

Pending codePending(uint8_t code)
{
    Pending p;
    p.kind = Pending::Kind::Code;
    p.code = code;
    return p;
}

// A data-register write collected over several packets. nextSequence counts on as an int, and its
// low byte is compared with the packet's.
struct OpenWrite {
    int reg;
    Bytes data;
    int nextSequence;
};

} // namespace

// What a session remembers between requests. held and afterDelivery belong together: the second
// takes effect once the first has gone out.
struct CameraSession::State {
    int id;
    Phase phase = Phase::Idle;
    Pending pending;
    std::optional<Bytes> held; // the block the next Receive delivers
    Pending afterDelivery;     // what pending becomes once `held` is delivered
    std::optional<OpenWrite> write;
    // Sense data of the latest refused command, kept until a request sense collects it.
    Bytes lastSense;
};

namespace {

// One request, processed under the camera's lock.
class Exchange {
public:
    Exchange(CameraSession::State& s, CameraState& camera, FaultPlan& faults, bool logging)
        : s_(s), camera_(camera), faults_(faults), logging_(logging)
    {
    }

    ScsiReply run(const ScsiRequest& request);
    const std::string& logLine() const { return log_; }
    // The camera-level command this request carried, if any ("set 85 0").
    const std::string& commandLine() const { return command_; }

private:
    using Handler = ScsiReply (Exchange::*)(const ScsiRequest&);
    // What run checks before it calls a handler. Handlers rely on cdbLength when they index the
    // command block.
    struct Command {
        uint8_t opcode;
        std::size_t cdbLength;
        DataDirection direction;
        unsigned phases; // phases in which the command is accepted
        const char* name;
        Handler handler;
    };
    static const Command kCommands[];

    ScsiReply testUnitReady(const ScsiRequest&) { return {}; }
    ScsiReply requestSense(const ScsiRequest& r);
    ScsiReply inquiry(const ScsiRequest& r);
    ScsiReply begin(const ScsiRequest& r);
    ScsiReply sendBlock(const ScsiRequest& r);
    ScsiReply receive(const ScsiRequest& r);
    ScsiReply end(const ScsiRequest& r);
    ScsiReply queryLength(const ScsiRequest& r);

    ScsiReply check(const Sense& sense);
    // Kept whether or not logging is on, unlike note, because the command log has its own
    // receiver.
    void command(std::string text) { command_ = std::move(text); }
    void note(const std::string& text)
    {
        if (logging_)
            log_ += " " + text;
    }

    void acceptAck(ByteSpan b);
    void acceptCommand(ByteSpan b);
    void acceptDataPacket(ByteSpan b);
    void replacePending(Pending p);
    void finishOpenWrite();
    void produce();

    CameraSession::State& s_;
    CameraState& camera_;
    FaultPlan& faults_;
    bool logging_;
    std::string command_;
    std::string log_;
};

// Begin is accepted in any phase, so a host that lost its place can start over. Send and query
// length both need Begun, which puts sending a command and fetching its answer into separate
// exchanges.
const Exchange::Command Exchange::kCommands[] = {
    {op::kTestUnitReady, 6, DataDirection::None, kAnyPhase, "test unit ready", &Exchange::testUnitReady},
    {op::kRequestSense, 6, DataDirection::FromCamera, kAnyPhase, "request sense", &Exchange::requestSense},
    {op::kInquiry, kInquiryCdbLength, DataDirection::FromCamera, kAnyPhase, "inquiry", &Exchange::inquiry},
    {op::kBegin, kVendorCdbLength, DataDirection::ToCamera, kAnyPhase, "begin", &Exchange::begin},
    {op::kSendBlock, kVendorCdbLength, DataDirection::ToCamera, bit(Phase::Begun), "send", &Exchange::sendBlock},
    {op::kReceive, kVendorCdbLength, DataDirection::FromCamera, bit(Phase::Queried), "receive", &Exchange::receive},
    {op::kEnd, kVendorCdbLength, DataDirection::FromCamera, kAnyPhase & ~bit(Phase::Idle), "end", &Exchange::end},
    {op::kQueryLength, kVendorCdbLength, DataDirection::FromCamera, bit(Phase::Begun), "query length",
     &Exchange::queryLength},
};

// Refuses a request. The sense data goes out with the reply and is also stored for a host that
// asks for it separately. The phase is left to the caller.
ScsiReply Exchange::check(const Sense& sense)
{
    note(std::string("=> check condition: ") + sense.text);
    ScsiReply r;
    r.status = kStatusCheckCondition;
    r.sense = senseBytes(sense);
    s_.lastSense = r.sense;
    return r;
}

ScsiReply Exchange::run(const ScsiRequest& r)
{
    if (logging_) {
        log_.assign(1, '#');
        log_ += std::to_string(s_.id);
        log_ += " [";
        log_ += hex(r.cdb);
        log_ += ']';
    }
    if (r.cdb.empty())
        return check(kInvalidOpcode);
    const Command* command = nullptr;
    for (const auto& c : kCommands)
        if (c.opcode == r.cdb[0])
            command = &c;
    if (!command)
        return check(kInvalidOpcode);
    note(command->name);
    // A transfer of no bytes has no data phase, whatever direction it names.
    const bool noData = r.direction == DataDirection::None && r.dataOut.empty() && r.dataInLength == 0;
    // The length test comes before the handler because the handlers read fixed positions of the
    // command block.
    if (r.cdb.size() != command->cdbLength || (r.direction != command->direction && !noData))
        return check(kInvalidCdbField);
    // A command out of turn is refused without a change of phase or pending answer, so the host
    // can carry on from where it was.
    if (!(command->phases & bit(s_.phase)))
        return check(kSequenceError);
    try {
        return (this->*command->handler)(r);
    } catch (const std::exception& e) {
        // A reader ran past a block: the block was malformed in a way the
        // checks above did not foresee. Answer it like any malformed block.
        note(std::string("internal: ") + e.what());
        return check(kInvalidParameter);
    }
}

ScsiReply Exchange::requestSense(const ScsiRequest& r)
{
    ScsiReply reply;
    // With nothing stored, the answer is a valid block with sense key 0, which means no error.
    reply.data = s_.lastSense.empty() ? Bytes(18, 0) : s_.lastSense;
    if (s_.lastSense.empty())
        reply.data[0] = 0x70, reply.data[7] = 10;
    // The reply is cut to the smaller of the allocation length in the command and the room the
    // transport offers.
    const std::size_t room = std::min<std::size_t>(r.cdb[4], r.dataInLength);
    reply.data.resize(std::min(reply.data.size(), room));
    // Sense data is handed out once; a second request gets the empty block.
    s_.lastSense.clear();
    return reply;
}

ScsiReply Exchange::inquiry(const ScsiRequest& r)
{
    if ((r.cdb[1] & 0x01) || r.cdb[2] != 0)
        return check(kInvalidCdbField); // no vital product data pages
    // Blanks are the padding for the text fields: vendor from byte 8, product from 16, revision
    // from 32. The product name is cut to 16 characters so that it cannot run into the revision.
    Bytes d(kInquiryLength, ' ');
    d[0] = 0x00; // direct access
    d[1] = 0x80; // removable medium
    d[2] = 0x02;
    d[3] = 0x02;
    // Counts the bytes behind this one, so it has to follow any change of kInquiryLength.
    d[4] = static_cast<uint8_t>(kInquiryLength - 5);
    d[5] = d[6] = d[7] = 0;
    const std::string vendor = "KESTREL";
    const std::string product = camera_.model().name;
    const std::string revision = "1.10";
    std::copy(vendor.begin(), vendor.end(), d.begin() + 8);
    std::copy(product.begin(), product.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(product.size(), 16)),
              d.begin() + 16);
    std::copy(revision.begin(), revision.end(), d.begin() + 32);
    // The allocation length is big-endian; a host may ask for the first few bytes and get just
    // those.
    const std::size_t allocation = (static_cast<std::size_t>(r.cdb[3]) << 8) | r.cdb[4];
    d.resize(std::min({d.size(), allocation, static_cast<std::size_t>(r.dataInLength)}));
    ScsiReply reply;
    reply.data = std::move(d);
    return reply;
}

// The vendor command blocks carry their length in bytes 6 to 9 (big-endian);
// every byte not named is 0.
bool vendorCdbClean(ByteSpan cdb)
{
    // Starts behind the opcode. run has already checked the length, so the whole range can be
    // read.
    for (std::size_t i = 1; i < kVendorCdbLength; ++i)
        if ((i < 6 || i > 9) && cdb[i] != 0)
            return false;
    return true;
}

ScsiReply Exchange::begin(const ScsiRequest& r)
{
    if (!vendorCdbClean(r.cdb) || readBe32(r.cdb, 6) != kBeginLength || r.dataOut.size() != kBeginLength)
        return check(kInvalidCdbField);
    // Pass-through hosts send a small header (length 12, type 1, code 0x9FFF);
    // ASPI hosts send zeros. Both start an exchange.
    static constexpr uint8_t kPassThrough[16] = {0x0C, 0, 0, 0, 0x01, 0, 0xFF, 0x9F, 0, 0, 0, 0, 0, 0, 0, 0};
    // The comparison runs over all of dataOut, so kBeginLength must not exceed the 16 bytes of the
    // pattern.
    const bool passThrough = std::equal(r.dataOut.begin(), r.dataOut.end(), std::begin(kPassThrough));
    const bool zeros = std::all_of(r.dataOut.begin(), r.dataOut.end(), [](uint8_t b) { return b == 0; });
    if (!passThrough && !zeros) {
        // An unknown header also ends an exchange that was under way, so the host has to begin
        // again.
        s_.phase = Phase::Idle;
        return check(kInvalidParameter);
    }
    // The pending answer and any held block are left alone; this is how the answer to a command
    // sent in one exchange is fetched in the next.
    s_.phase = Phase::Begun;
    return {};
}

ScsiReply Exchange::end(const ScsiRequest& r)
{
    if (!vendorCdbClean(r.cdb) || readBe32(r.cdb, 6) != kEndLength || r.dataInLength != kEndLength)
        return check(kInvalidCdbField);
    s_.phase = Phase::Idle;
    ScsiReply reply;
    reply.data.assign(kEndLength, 0);
    putLe32(&reply.data[0], kEndLength);
    putLe16(&reply.data[4], 1);
    putLe16(&reply.data[6], kBlockCode);
    return reply;
}

ScsiReply Exchange::queryLength(const ScsiRequest& r)
{
    if (!vendorCdbClean(r.cdb) || readBe32(r.cdb, 6) != kQueryLength || r.dataInLength != kQueryLength)
        return check(kInvalidCdbField);
    // A block already held is reported again unchanged. Producing it anew would spend another
    // fault count.
    if (!s_.held)
        produce();
    // Length 0 tells the host that no answer is waiting; a receive is still allowed and delivers
    // nothing.
    const uint32_t length = s_.held ? static_cast<uint32_t>(s_.held->size()) : 0;
    note("=> " + std::to_string(length));
    s_.phase = Phase::Queried;
    ScsiReply reply;
    reply.data.assign(kQueryLength, 0);
    putLe32(&reply.data[0], kQueryLength);
    putLe16(&reply.data[4], 1);
    putLe16(&reply.data[6], kBlockCode);
    putLe32(&reply.data[12], length);
    return reply;
}

ScsiReply Exchange::receive(const ScsiRequest& r)
{
    const uint32_t asked = readBe32(r.cdb, 6);
    // Refused before the phase is changed, so the host may repeat the receive with matching
    // lengths.
    if (!vendorCdbClean(r.cdb) || asked != r.dataInLength)
        return check(kInvalidCdbField);
    ScsiReply reply;
    s_.phase = Phase::Received;
    if (!s_.held) {
        note("=> nothing held");
        return reply;
    }
    if (asked < s_.held->size()) {
        s_.phase = Phase::Queried; // the block stays; the host may ask again
        return check(kInvalidCdbField);
    }
    const Pending& p = s_.pending;
    if (p.kind == Pending::Kind::Transfer) {
        // The data size of the held packet was stored by produce in the state that follows
        // delivery; pending still describes the packet before it.
        const std::size_t n = s_.afterDelivery.packetData;
        // With a limit of 3, packets 0, 1 and 2 go out and the connection drops before packet 3.
        // takeDrop comes last so that a cut is counted only when the position fits.
        if (faults_.dropAfterPackets.after == p.packet && faults_.takeDrop(faults_.dropAfterPackets)) {
            note("=> connection dropped before packet " + std::to_string(p.packet));
            reply.link = ScsiReply::Link::DropSilently;
            return reply;
        }
        const int64_t cut = faults_.dropAfterBytes.after;
        // True when the limit falls inside this packet. With 1000 bytes acknowledged, 1000 in this
        // packet and a limit of 1500, the answer is cut after 64 + 4 + 500 = 568 bytes; the 4 are
        // the packet's lead, sequence and length.
        if (cut >= static_cast<int64_t>(p.offset) && cut < static_cast<int64_t>(p.offset + n) &&
            faults_.takeDrop(faults_.dropAfterBytes)) {
            reply.link = ScsiReply::Link::CutAnswer;
            reply.cutAfter = kHeaderSize + 4 + static_cast<std::size_t>(cut - static_cast<int64_t>(p.offset));
            note("=> connection dropped after " + std::to_string(cut) + " bytes of the transfer");
        }
    }
    // A cut answer is still handed over whole, with cutAfter telling the transport where to stop.
    reply.data = std::move(*s_.held);
    s_.held.reset();
    if (logging_) {
        const uint8_t lead = reply.data.size() > kHeaderSize ? reply.data[kHeaderSize] : 0;
        char text[96];
        if (s_.pending.kind == Pending::Kind::Transfer)
            std::snprintf(text, sizeof text, "=> packet %02X seq %u, %u data bytes", lead, reply.data[kHeaderSize + 1],
                          static_cast<unsigned>(readLe16(reply.data, kHeaderSize + 2)));
        else if (s_.pending.kind == Pending::Kind::IntValue && reply.data.size() >= 74 && lead == code::kLast)
            std::snprintf(text, sizeof text, "=> value %d", readLeI32(reply.data, 68));
        else
            std::snprintf(text, sizeof text, "=> code %02X", lead);
        note(text);
    }
    // The session moves on here, not when the block was produced, so a query without a receive
    // loses nothing.
    s_.pending = s_.afterDelivery;
    return reply;
}

ScsiReply Exchange::sendBlock(const ScsiRequest& r)
{
    const uint32_t length = readBe32(r.cdb, 6);
    // The minimum length guarantees that the header fields and the byte behind the header can be
    // read below.
    if (!vendorCdbClean(r.cdb) || length != r.dataOut.size() || length < kAckBlockSize)
        return check(kInvalidCdbField);
    s_.phase = Phase::Sent;
    const ByteSpan b = r.dataOut;
    const uint16_t blockCode = readLe16(b, 6);
    // An acknowledgement has its own block code and one permitted length; under the normal code it
    // would be taken for a packet.
    bool headerOk = readLe32(b, 0) == length && readLe16(b, 4) == kBlockType &&
                    (blockCode == kBlockCode || (blockCode == kAckBlockCode && length == kAckBlockSize));
    // The rest of the header is reserved and has to be zero.
    for (std::size_t i = 8; i < kHeaderSize && headerOk; ++i)
        headerOk = b[i] == 0;
    if (!headerOk) {
        // Not a block this camera understands: it asks for it again.
        replacePending(codePending(code::kNak));
        return check(kInvalidParameter);
    }
    if (blockCode == kAckBlockCode)
        acceptAck(b);
    else if (length < 70) {
        // Shorter than the smallest packet (an empty data packet).
        note("packet too short -> NAK");
        replacePending(codePending(code::kNak));
    } else if (b[kHeaderSize] == kCommandLead0 && b[kHeaderSize + 1] == kCommandLead1)
        acceptCommand(b);
    else if (b[kHeaderSize] == code::kMore || b[kHeaderSize] == code::kLast)
        acceptDataPacket(b);
    else {
        note("unknown packet " + hex(b.subspan(kHeaderSize), 4) + " -> NAK");
        // Faults in the packet are reported through the pending answer while the SCSI status stays
        // good; a broken header gets a check condition as well.
        replacePending(codePending(code::kNak));
    }
    return {};
}

// Handles the host's verdict on an answer it received. An acknowledgement moves on, a negative one
// leaves the position so that produce builds the same packet again, and a cancellation drops the
// answer. Other codes change nothing.
void Exchange::acceptAck(ByteSpan b)
{
    const uint8_t ack = b[kHeaderSize];
    char text[48];
    std::snprintf(text, sizeof text, "acknowledgement %02X", ack);
    note(text);
    Pending& p = s_.pending;
    // The flag is set by delivery, so an acknowledgement sent too early or sent twice is logged
    // and does not skip a packet.
    const bool waiting = (p.kind == Pending::Kind::Transfer || p.kind == Pending::Kind::IntValue) && p.awaitingHostAck;
    if (!waiting) {
        note("(nothing to acknowledge)");
        return;
    }
    if (ack == code::kAck) {
        if (p.kind == Pending::Kind::IntValue) {
            p = Pending{};
            return;
        }
        // The offset grows by the size actually delivered. At packets of 1000, a payload of 2500
        // is acknowledged at 1000, 2000 and 2500, and the last step ends the transfer.
        p.offset += p.packetData;
        ++p.packet;
        p.awaitingHostAck = false;
        if (p.offset >= p.payload->size())
            p = Pending{};
    } else if (ack == code::kNak) {
        p.awaitingHostAck = false; // the same answer goes again
    } else if (ack == code::kCancelled) {
        p = Pending{};
    }
}

// Installs a new answer and throws away a block not yet fetched, which would otherwise be
// delivered in place of the new one.
void Exchange::replacePending(Pending p)
{
    s_.held.reset();
    s_.pending = std::move(p);
}

// Applies a write that is still open because its packets gave no sign of an end. The result
// reaches the log alone, as the host already has its acknowledgement.
void Exchange::finishOpenWrite()
{
    if (!s_.write)
        return;
    // A write whose first packet was full and that no further packet
    // followed: the first packet was all of it.
    const uint8_t result = camera_.writeData(s_.write->reg, s_.write->data);
    char text[64];
    std::snprintf(text, sizeof text, "(pending write of reg %d applied: %02X)", s_.write->reg, result);
    note(text);
    s_.write.reset();
}

void Exchange::acceptCommand(ByteSpan b)
{
    const std::size_t length = b.size();
    // A command packet holds its length at 66, type at 68, number at 69, then the data from 70 and
    // a two-byte checksum. sendBlock has made sure of 70 bytes, so these reads are in range.
    const uint16_t packetLength = readLe16(b, 66);
    const uint8_t type = b[68];
    const int number = b[69];
    char text[128];

    // Expected sizes per command type: block length and packet length field.
    std::size_t dataLength = 0;
    bool shapeOk = false;
    switch (type) {
    case cmd::kSetInt:
        // The block is 70 bytes, the data and the checksum: 70 + 4 + 2 = 76. The packet length
        // field is the block length less 70, here 6; a data read is the exception and carries 0.
        shapeOk = length == 76 && packetLength == 6;
        dataLength = 4;
        break;
    case cmd::kGetInt:
    case cmd::kGetData:
        shapeOk = length == 72 && packetLength == (type == cmd::kGetInt ? 2 : 0);
        break;
    case cmd::kAction:
        shapeOk = length == 73 && packetLength == 3;
        dataLength = 1;
        break;
    case cmd::kSetData:
        // The lower bound is tested first because the subtractions are unsigned.
        shapeOk = length >= 72 && packetLength == length - 70 && length - 72 <= kHostChunk;
        // Wraps for a block under 72 bytes, but shapeOk is then false and the function returns
        // before the value is used.
        dataLength = length - 72;
        break;
    default:
        break;
    }
    if (!shapeOk) {
        std::snprintf(text, sizeof text, "command type %u, %zu bytes, packet length %u: malformed -> NAK", type, length,
                      packetLength);
        note(text);
        finishOpenWrite();
        replacePending(codePending(code::kNak));
        return;
    }
    const ByteSpan data = b.subspan(70, dataLength);
    const uint16_t sum = readLe16(b, 70 + dataLength);
    // The checksum starts from type plus number and adds the data, so a damaged type or number is
    // noticed even when there is no data.
    if (sum != byteSum16(data, static_cast<uint32_t>(type) + static_cast<uint32_t>(number))) {
        note("command checksum wrong -> NAK");
        finishOpenWrite();
        replacePending(codePending(code::kNak));
        return;
    }
    // An open write is applied before the new command runs, so that a read of the same register
    // sees it.
    finishOpenWrite();

    const RegisterInfo* reg = findRegister(number);
    const char* regName = reg ? reg->name : "unknown";
    switch (type) {
    case cmd::kSetInt: {
        const int32_t value = readLeI32(b, 70);
        std::snprintf(text, sizeof text, "set reg %d (%s) = %d", number, regName, value);
        note(text);
        command("set " + std::to_string(number) + " " + std::to_string(value));
        uint8_t result = code::kRefused;
        // A fault stands in for the write itself: the register keeps its old value and the host
        // gets the fault's code.
        if (auto fault = faults_.takeResponseFault(Access::SetInt, number))
            result = *fault;
        else
            result = camera_.writeInt(number, value);
        std::snprintf(text, sizeof text, "-> %02X", result);
        note(text);
        replacePending(codePending(result));
        break;
    }
    case cmd::kGetInt: {
        std::snprintf(text, sizeof text, "get reg %d (%s)", number, regName);
        note(text);
        command("get " + std::to_string(number));
        if (auto fault = faults_.takeResponseFault(Access::GetInt, number)) {
            replacePending(codePending(*fault));
            break;
        }
        const auto value = camera_.readInt(number);
        if (!value) {
            replacePending(codePending(code::kRefused));
            break;
        }
        Pending p;
        p.kind = Pending::Kind::IntValue;
        p.number = number;
        p.value = *value;
        // Asked after the register was read, so a refused read does not use up a forced value.
        if (auto forced = faults_.takeValueFault(number))
            p.value = *forced;
        replacePending(p);
        break;
    }
    case cmd::kAction: {
        const char* name = actionName(number);
        std::snprintf(text, sizeof text, "action %d (%s) param %u", number, name ? name : "unknown", b[70]);
        note(text);
        command("action " + std::to_string(number) + " " + std::to_string(b[70]));
        Pending p;
        p.kind = Pending::Kind::Action;
        p.number = number;
        p.param = b[70];
        // The action does not run yet. It starts in produce, when the host first asks for the
        // length of the answer.
        p.stage = name ? Pending::Stage::AwaitAck : Pending::Stage::Refused;
        replacePending(p);
        break;
    }
    case cmd::kSetData: {
        std::snprintf(text, sizeof text, "set data reg %d (%s), %zu bytes", number, regName, dataLength);
        note(text);
        command("write " + std::to_string(number) + " " + hexFields(data));
        uint8_t result = code::kAck;
        // A faulted write opens nothing, so data packets sent after it are answered with NAK. A
        // first packet of exactly kHostChunk bytes may have successors and is kept open; a shorter
        // one is complete and is applied at once.
        if (auto fault = faults_.takeResponseFault(Access::SetData, number))
            result = *fault;
        else if (dataLength == kHostChunk)
            s_.write = OpenWrite{number, Bytes(data.begin(), data.end()), 0}; // more may follow
        else
            result = camera_.writeData(number, data);
        std::snprintf(text, sizeof text, "-> %02X", result);
        note(text);
        replacePending(codePending(result));
        break;
    }
    case cmd::kGetData: {
        std::snprintf(text, sizeof text, "get data reg %d (%s)", number, regName);
        note(text);
        command("read " + std::to_string(number));
        if (auto fault = faults_.takeResponseFault(Access::GetData, number)) {
            replacePending(codePending(*fault));
            break;
        }
        // No payload means the register cannot be read this way and is refused. An empty payload
        // is different: it is sent as one packet without data.
        auto payload = camera_.readData(number);
        if (!payload) {
            replacePending(codePending(code::kRefused));
            break;
        }
        Pending p;
        p.kind = Pending::Kind::Transfer;
        p.number = number;
        p.payload = std::move(*payload);
        std::snprintf(text, sizeof text, "(%zu bytes)", p.payload->size());
        note(text);
        replacePending(p);
        break;
    }
    default:
        break;
    }
}

void Exchange::acceptDataPacket(ByteSpan b)
{
    const uint8_t kind = b[kHeaderSize];
    const uint8_t sequence = b[65];
    const std::size_t n = readLe16(b, 66);
    char text[96];
    std::snprintf(text, sizeof text, "data packet %02X seq %u, %zu bytes", kind, sequence, n);
    note(text);
    if (!s_.write) {
        note("(no write in progress) -> NAK");
        replacePending(codePending(code::kNak));
        return;
    }
    // The size is compared first, which keeps the checksum read in range. The sequence starts at 0
    // with the first data packet and wraps after 255.
    if (b.size() != n + 70 || sequence != (s_.write->nextSequence & 0xFF) ||
        readLe16(b, 68 + n) != byteSum16(b.subspan(68, n))) {
        note("(bad length, sequence or checksum) -> NAK");
        // The open write and its sequence stay as they are, so the host can send the same packet
        // again.
        replacePending(codePending(code::kNak));
        return;
    }
    if (s_.write->data.size() + n > kMaxWrite) {
        // A write beyond the limit is given up as a whole, and nothing of it reaches the register.
        s_.write.reset();
        replacePending(codePending(code::kRefused));
        return;
    }
    s_.write->data.insert(s_.write->data.end(), b.begin() + 68, b.begin() + 68 + static_cast<std::ptrdiff_t>(n));
    uint8_t result = code::kAck;
    if (kind == code::kMore) {
        ++s_.write->nextSequence;
    } else {
        // The last packet applies the collected data, and the host gets the register's own result
        // instead of a plain acknowledgement.
        result = camera_.writeData(s_.write->reg, s_.write->data);
        s_.write.reset();
    }
    std::snprintf(text, sizeof text, "-> %02X", result);
    note(text);
    replacePending(codePending(result));
}

// Prepares the block the camera holds for the next Receive, and what its
// delivery will leave pending.
void Exchange::produce()
{
    Pending& p = s_.pending;
    // Starts as a copy of the present state, and each case changes what delivery alters. Changes
    // made to p itself take effect at once.
    Pending after = p;
    switch (p.kind) {
    case Pending::Kind::None:
        return;
    case Pending::Kind::Code:
        s_.held = codeBlock(p.code);
        after = Pending{};
        break;
    case Pending::Kind::IntValue: {
        // Ten bytes: lead, sequence, two of length, four of value and two of checksum.
        Bytes b = block(10);
        b[64] = code::kLast;
        b[65] = 0;
        putLe16(&b[66], 4);
        putLeI32(&b[68], p.value);
        uint16_t sum = byteSum16(ByteSpan(b).subspan(68, 4));
        if (faults_.takeChecksumFault(p.number))
            sum = spoil(sum);
        putLe16(&b[72], sum);
        s_.held = std::move(b);
        // Set in after, so the value counts as awaiting an acknowledgement only once it has been
        // delivered.
        after.awaitingHostAck = true;
        break;
    }
    case Pending::Kind::Action:
        switch (p.stage) {
        case Pending::Stage::AwaitAck:
            // The stage stays at AwaitAck, so the next query tries again: with two faults the host
            // gets the code twice, and the third query runs the action.
            if (auto fault = faults_.takeResponseFault(Access::Action, p.number)) {
                s_.held = codeBlock(*fault);
                break;
            }
            // This is where the action really runs, with the camera's lock held by the session.
            if (camera_.runAction(p.number, p.param) == code::kAck) {
                if (p.number == action::kCapture || p.number == action::kPreview)
                    note("at focus position " + std::to_string(camera_.focusPositionInUse()));
                s_.held = codeBlock(code::kAck);
                after.stage = Pending::Stage::Completion;
                // Later fetches before this one is delivered must not run it again.
                p.stage = Pending::Stage::AckGiven;
            } else {
                s_.held = codeBlock(code::kRefused);
                // A refusal stays pending and is repeated at each query until another command
                // replaces it.
                p.stage = after.stage = Pending::Stage::Refused;
            }
            break;
        case Pending::Stage::AckGiven:
            s_.held = codeBlock(code::kAck);
            after.stage = Pending::Stage::Completion;
            break;
        case Pending::Stage::Completion:
            s_.held = codeBlock(code::kCompleted);
            after = Pending{};
            break;
        case Pending::Stage::Refused:
            s_.held = codeBlock(code::kRefused);
            break;
        }
        break;
    case Pending::Kind::Transfer: {
        const Bytes& payload = *p.payload;
        const std::size_t packetSize = std::clamp<std::size_t>(camera_.config().packetSize, 1, kMaxPacketData);
        // The offset is limited to the payload size so that the unsigned subtraction cannot wrap;
        // an empty payload gives n = 0 and one last packet.
        const std::size_t n = std::min(packetSize, payload.size() - std::min(p.offset, payload.size()));
        const bool last = p.offset + n >= payload.size();
        Bytes b = block(n + 6);
        b[64] = last ? code::kLast : code::kMore;
        // The sequence field has one byte, so packet 256 carries 0 again.
        b[65] = static_cast<uint8_t>(p.packet);
        putLe16(&b[66], static_cast<uint16_t>(n));
        std::copy_n(payload.begin() + static_cast<std::ptrdiff_t>(p.offset), n, b.begin() + 68);
        uint16_t sum = faults_.allOnesChecksum ? uint16_t(0xFFFF) : byteSum16(ByteSpan(b).subspan(68, n));
        // The wrong sum is derived from the true one even when 0xFFFF is being sent. Spoiling
        // 0xFFFF would give 0, which could happen to be right.
        if (faults_.takeChecksumFault(p.number))
            sum = spoil(faults_.allOnesChecksum ? byteSum16(ByteSpan(b).subspan(68, n)) : sum);
        putLe16(&b[68 + n], sum);
        s_.held = std::move(b);
        after.packetData = n;
        after.awaitingHostAck = true;
        break;
    }
    }
    s_.afterDelivery = after;
}

} // namespace

// -------------------------------------------------------------- session ---

CameraSession::CameraSession(SimulatedCamera& camera, int id) : camera_(camera), s_(std::make_unique<State>())
{
    s_->id = id;
}

CameraSession::~CameraSession() = default;

ScsiReply CameraSession::handle(const ScsiRequest& request)
{
    // Waits before the lock is taken, so a slow answer does not hold up other sessions.
    const int delay = camera_.faults_.delayMs; // set before any session exists; read-only since
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    // The inquiry is dropped before an Exchange exists, so the session's phase, sense data and
    // pending answer stay untouched.
    if (const int silence = camera_.faults_.silentInquiryMs;
        silence > 0 && !request.cdb.empty() && request.cdb[0] == op::kInquiry) {
        std::this_thread::sleep_for(std::chrono::milliseconds(silence));
        camera_.log("INQUIRY left unanswered by fault injection");
        ScsiReply hung;
        hung.link = ScsiReply::Link::DropSilently;
        return hung;
    }
    std::string line;
    std::string commandLine;
    ScsiReply reply;
    {
        // Serialises requests of all sessions on the shared camera state and the fault counters.
        // The log texts are copied out so that loggers run after the lock is released; lines of
        // different sessions may therefore arrive in another order than the requests ran.
        std::lock_guard lock(camera_.mutex_);
        Exchange exchange(*s_, *camera_.state_, camera_.faults_, camera_.logging_.load());
        reply = exchange.run(request);
        line = exchange.logLine();
        commandLine = exchange.commandLine();
    }
    if (!line.empty())
        camera_.log(line);
    if (!commandLine.empty())
        camera_.logCommand(commandLine);
    return reply;
}

// --------------------------------------------------------------- camera ---

SimulatedCamera::SimulatedCamera(CameraConfig config, FaultPlan faults)
    : state_(std::make_unique<CameraState>(config)), faults_(std::move(faults))
{
}

SimulatedCamera::~SimulatedCamera() = default;

void SimulatedCamera::setLogger(std::function<void(const std::string&)> logger)
{
    // The same mutex is held while a logger is called, so a logger is not replaced in the middle
    // of a line.
    std::lock_guard lock(logMutex_);
    logger_ = std::move(logger);
    // Lets sessions skip building log text while nobody listens.
    logging_ = static_cast<bool>(logger_);
}

void SimulatedCamera::setCommandLogger(std::function<void(const std::string&)> logger)
{
    std::lock_guard lock(logMutex_);
    commandLogger_ = std::move(logger);
}

void SimulatedCamera::logCommand(const std::string& line)
{
    std::lock_guard lock(logMutex_);
    if (commandLogger_)
        commandLogger_(line);
}

void SimulatedCamera::log(const std::string& line)
{
    std::lock_guard lock(logMutex_);
    if (logger_)
        logger_(line);
}

std::unique_ptr<CameraSession> SimulatedCamera::openSession()
{
    // Guards the id counter, so sessions opened from several threads get different numbers in the
    // log.
    std::lock_guard lock(mutex_);
    return std::make_unique<CameraSession>(*this, nextSessionId_++);
}

ScsiReply SimulatedCamera::handle(ByteSpan cdb, ByteSpan dataOut, uint32_t dataInLength)
{
    ScsiRequest r;
    r.cdb = cdb;
    r.dataOut = dataOut;
    r.dataInLength = dataInLength;
    // The direction follows from the data given: bytes to send take precedence, then room for an
    // answer, otherwise there is no data phase.
    r.direction = !dataOut.empty() ? DataDirection::ToCamera
                  : dataInLength   ? DataDirection::FromCamera
                                   : DataDirection::None;
    return handle(r);
}

ScsiReply SimulatedCamera::handle(const ScsiRequest& request)
{
    // Callers without a session of their own share this one, opened at first use.
    if (!builtIn_)
        builtIn_ = openSession();
    ScsiReply reply = builtIn_->handle(request);
    // A dropped or cut link ends the session, as a lost connection would. The next request starts
    // in a new one with no phase or pending answer, while camera state and fault counters carry
    // on.
    if (reply.link != ScsiReply::Link::Keep)
        builtIn_.reset();
    return reply;
}

} // namespace pixmira::wren::sim
