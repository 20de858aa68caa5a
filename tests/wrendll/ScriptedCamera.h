/*
 * Lets library code talk to a camera that exists only as a Script in memory. A test fills the
 * Script through the answer builders, and ScriptedDevice::execute() logs what arrives there and
 * serves the prepared blocks. A length query looks at the front answer and a receive removes it,
 * so answers must be queued in the order the exchange reads them. Devices opened through
 * ScriptedCatalog share the Script of their camera, so a reopened camera goes on with the
 * remaining answers and the same log.
 */
#pragma once
// A scripted device for byte-level tests: it records every request and
// answers QueryLength / Receive from a queue of prepared answers. It knows
// nothing of the camera's registers; each test queues the answers its
// exchange should see.

#include "wrendll/DeviceCatalog.h"
#include "wrendll/Protocol.h"
#include "wrendll/ScsiDevice.h"

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pixmira::wren::test {

struct RecordedRequest {
    std::vector<uint8_t> cdb;
    DataDirection direction = DataDirection::None;
    uint32_t length = 0;
    std::vector<uint8_t> sent; // data to the device
};

// Answers, as a camera would put them behind QueryLength.
inline Bytes answerHeader(size_t total)
{
    // The total counts the whole block, trailing checksum included. It must be at least 8, because
    // the three fields are written without a check; the bytes after them stay zero.
    Bytes block(total, 0);
    putLe32(block.data(), static_cast<uint32_t>(total));
    putLe16(block.data() + 4, kBlockType);
    putLe16(block.data() + 6, kBlockCode);
    return block;
}

inline Bytes codeAnswer(uint8_t code)
{
    // 64 header bytes plus the code byte at offset 64.
    Bytes block = answerHeader(65);
    block[64] = code;
    return block;
}

inline Bytes intAnswer(int32_t value)
{
    // 64 header bytes, the acknowledgement at 64, three zero bytes, the value at 68 to 71 and its
    // checksum at 72. A value of -3 is stored as FD FF FF FF.
    Bytes block = answerHeader(74);
    block[64] = kAck;
    putLe32(block.data() + 68, static_cast<uint32_t>(value));
    putLe16(block.data() + 72, checksum(std::span<const uint8_t>(block.data() + 68, 4)));
    return block;
}

inline Bytes dataAnswer(bool last, uint8_t sequence, std::span<const uint8_t> data)
{
    // The 70 extra bytes are 68 before the data and 2 for the checksum after it. Ten data bytes
    // give a block of 80, with data at 68 to 77 and the checksum at 78. The length field has 16
    // bits, so data must not exceed 65535 bytes.
    Bytes block = answerHeader(70 + data.size());
    block[64] = last ? kLastPacket : kMorePackets;
    block[65] = sequence;
    putLe16(block.data() + 66, static_cast<uint16_t>(data.size()));
    std::memcpy(block.data() + 68, data.data(), data.size());
    putLe16(block.data() + 68 + data.size(), checksum(data));
    return block;
}

// Shared state of a scripted camera, kept by the test while the library owns
// the device objects opened on it.
struct Script {
    std::string product = "VX-E            ";
    std::deque<Bytes> answers;
    std::vector<RecordedRequest> requests;
    // Requests still carried out before the device "vanishes" (-1: never).
    int requestsBeforeGone = -1;
    // While this is set, execute() refuses requests and ScriptedCatalog::open() fails; clearing it
    // brings the camera back.
    bool gone = false;
    // Called on every request before it is answered (for example to block).
    std::function<void(const RecordedRequest&)> onRequest;

    void queue(Bytes answer) { answers.push_back(std::move(answer)); }

    // The blocks sent with 0xC1, in order.
    std::vector<std::vector<uint8_t>> sentBlocks() const
    {
        std::vector<std::vector<uint8_t>> blocks;
        for (const auto& r : requests)
            if (!r.cdb.empty() && r.cdb[0] == kCmdSend)
                blocks.push_back(r.sent);
        return blocks;
    }
    // Command blocks sent with 0xC1 other than acknowledgements.
    std::vector<std::vector<uint8_t>> sentPackets() const
    {
        std::vector<std::vector<uint8_t>> packets;
        // The size is tested first, so the code at offset 6 is read only from a block of
        // acknowledgement size. A packet that happens to have that size is still kept, because its
        // code differs.
        for (auto& block : sentBlocks())
            if (block.size() != kAckBlockSize || getLe16(block.data() + 6) != kAckBlockCode)
                packets.push_back(block);
        return packets;
    }
    std::string opcodes() const
    {
        std::string text;
        // Two hex digits, a space and the terminating zero fill the four bytes exactly.
        char item[4];
        for (const auto& r : requests) {
            std::snprintf(item, sizeof item, "%02X ", r.cdb.empty() ? 0 : r.cdb[0]);
            text += item;
        }
        if (!text.empty())
            text.pop_back();
        return text;
    }
};

class ScriptedDevice : public ScsiDevice {
public:
    explicit ScriptedDevice(std::shared_ptr<Script> script) : script_(std::move(script)) {}

    ScsiOutcome execute(const ScsiRequest& request) override
    {
        Script& s = *script_;
        // Tested before the countdown below: with 2, two requests are carried out and the third
        // finds 0 and sets gone. The default -1 matches neither test.
        if (s.requestsBeforeGone == 0)
            s.gone = true;
        // A refused request returns before it is logged, so it does not show in requests.
        if (s.gone)
            return {ScsiOutcome::Kind::DeviceGone, ENODEV, 0};
        if (s.requestsBeforeGone > 0)
            --s.requestsBeforeGone;
        RecordedRequest recorded;
        recorded.cdb.assign(request.cdb.begin(), request.cdb.begin() + request.cdbLength);
        recorded.direction = request.direction;
        recorded.length = request.length;
        if (request.direction == DataDirection::ToDevice)
            recorded.sent.assign(request.data, request.data + request.length);
        // The log gets a copy, and the hook below receives the local record, which stays valid if
        // the log grows meanwhile.
        s.requests.push_back(recorded);
        // The answer is looked up after the hook returns, so the hook can still queue the answer
        // to this very request.
        if (s.onRequest)
            s.onRequest(recorded);
        if (request.direction != DataDirection::FromDevice)
            return {ScsiOutcome::Kind::Done, 0, request.length};
        if (request.length == 0)
            return {ScsiOutcome::Kind::Done, 0, 0};
        std::memset(request.data, 0, request.length);
        const uint8_t opcode = request.cdb[0];
        if (opcode == 0x12) {
            // INQUIRY data holds the product name in the 16 bytes from offset 16. A longer name is
            // cut, a shorter one is followed by zeros from the memset.
            std::memcpy(request.data + 16, s.product.data(), std::min<size_t>(16, s.product.size()));
            return {ScsiOutcome::Kind::Done, 0, request.length};
        }
        if (opcode == kCmdQueryLength) {
            // An empty queue reports length 0. The answer stays queued for the Receive that
            // follows.
            putLe32(request.data + 12, s.answers.empty() ? 0 : static_cast<uint32_t>(s.answers.front().size()));
            return {ScsiOutcome::Kind::Done, 0, request.length};
        }
        if (opcode == kCmdReceive) {
            if (s.answers.empty())
                return {ScsiOutcome::Kind::Done, 0, 0};
            Bytes answer = std::move(s.answers.front());
            s.answers.pop_front();
            // A buffer shorter than the answer gets its beginning; the rest is lost, since the
            // answer has already left the queue.
            const size_t n = std::min<size_t>(answer.size(), request.length);
            std::memcpy(request.data, answer.data(), n);
            return {ScsiOutcome::Kind::Done, 0, static_cast<uint32_t>(n)};
        }
        return {ScsiOutcome::Kind::Done, 0, request.length};
    }

private:
    std::shared_ptr<Script> script_;
};

// A catalog of scripted cameras ("scripted0", "scripted1", ...).
class ScriptedCatalog : public DeviceCatalog {
public:
    std::vector<std::shared_ptr<Script>> cameras;
    int driveAccess = 0;

    std::shared_ptr<Script> add(std::string product = "VX-E            ")
    {
        auto script = std::make_shared<Script>();
        script->product = std::move(product);
        cameras.push_back(script);
        return script;
    }

    // Cameras marked gone are still listed and fail only in open(). The position in the vector
    // becomes the number in the path.
    std::vector<DeviceCandidate> candidates(bool) override
    {
        std::vector<DeviceCandidate> result;
        for (size_t i = 0; i < cameras.size(); ++i)
            result.push_back({DeviceKind::Simulator, "scripted" + std::to_string(i)});
        return result;
    }
    std::unique_ptr<ScsiDevice> open(const DeviceCandidate& candidate, int& error) override
    {
        // Skips the eight letters of "scripted", so "scripted12" gives index 12. The path must be
        // one that candidates() made.
        const size_t index = std::stoul(candidate.path.substr(8));
        if (cameras[index]->gone) {
            error = ENOENT;
            return nullptr;
        }
        return std::make_unique<ScriptedDevice>(cameras[index]);
    }
    int probeDriveAccess() override { return driveAccess; }
};

} // namespace pixmira::wren::test
