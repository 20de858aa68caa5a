/*
 * Turns register reads, register writes and actions into ordered transport calls, and the camera's
 * answers into values or thrown codes. Writes and actions look only at the response code, through
 * fetchCode; reads parse the block themselves and confirm it with acknowledge. Whatever is needed
 * from a block is taken out before Release, because the block is not looked at afterwards. The
 * functions keep no state of their own: progress counts live in the CameraRecord and the forwarder
 * in the transport.
 */
#include "wrendll/Exchanges.h"

#include "wrendll/Errors.h"

#include <algorithm>
#include <cstring>

namespace pixmira::wren {

namespace {

// Shared by two different kinds of retry: SetIntRegister sends the command again each time,
// RunAction only fetches another answer.
constexpr int kAttempts = 3;

void sendCommand(ScsiTransport& transport, CameraRecord& camera, uint8_t reg, uint8_t type,
                 std::span<const uint8_t> data)
{
    transport.Begin(camera);
    transport.SendCommand(camera, reg, type, data);
    transport.End(camera);
}

// Begin, QueryLength, Receive. The caller releases the block and calls End.
void fetchInto(ScsiTransport& transport, CameraRecord& camera, Block& block)
{
    transport.Begin(camera);
    const uint32_t length = transport.QueryLength(camera);
    if (length > kMaxResponseLength) {
        // More than a request can carry: the camera's answer cannot be right.
        transport.End(camera);
        raise(WREN_ERR_BAD_RESPONSE);
    }
    transport.Receive(camera, length, block);
}

// Serves the exchanges that read one answer at a time. On return Begin is still open, so the duty
// to release the block and call End passes to the caller.
Block fetch(ScsiTransport& transport, CameraRecord& camera)
{
    Block block;
    fetchInto(transport, camera, block);
    return block;
}

// Fetches an answer and returns its response code, with the block released
// and End sent. An answer too short to hold a code (an empty or failed
// receive) reads as the zero-filled block it stands for: code 0, which the
// callers retry and finally report as no acknowledgement.
uint8_t fetchCode(ScsiTransport& transport, CameraRecord& camera)
{
    Block block = fetch(transport, camera);
    const uint8_t code = responseCode(block).value_or(0);
    transport.Release(block);
    transport.End(camera);
    return code;
}

void acknowledge(ScsiTransport& transport, CameraRecord& camera)
{
    transport.Begin(camera);
    transport.SendAck(camera, kAck);
    transport.End(camera);
}

// Translates the last code seen once the retries are used up. Any code other than the two tested,
// including the 0 of a too short answer, ends as WREN_ERR_NO_ACK.
[[noreturn]] void raiseForRefusal(uint8_t code)
{
    if (code == kRefused)
        raise(WREN_ERR_REJECTED);
    if (code == kNak)
        raise(WREN_ERR_NAK);
    raise(WREN_ERR_NO_ACK);
}

} // namespace

int32_t GetIntRegister(ScsiTransport& transport, int32_t, CameraRecord& camera, uint8_t reg)
{
    sendCommand(transport, camera, reg, kGetInteger, {});
    Block block = fetch(transport, camera);
    // The number is copied out here so that it outlives the release of the block. An unusable
    // answer raises before acknowledge, so the camera gets no confirmation for it.
    const std::optional<int32_t> value = integerAnswerValue(block);
    transport.Release(block);
    if (!value)
        raise(WREN_ERR_BAD_RESPONSE);
    transport.End(camera);
    acknowledge(transport, camera);
    return *value;
}

int32_t SetIntRegister(ScsiTransport& transport, int32_t, CameraRecord& camera, uint8_t reg, int32_t value)
{
    uint8_t data[4];
    // The cast keeps the bit pattern of negative values: -1 is sent as 0xFFFFFFFF.
    putLe32(data, static_cast<uint32_t>(value));
    uint8_t code = 0;
    // Only a response code leads to another attempt; an exception from the transport leaves at
    // once. The last code decides the error: two refusals followed by a kNak raise WREN_ERR_NAK.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        sendCommand(transport, camera, reg, kSetInteger, data);
        code = fetchCode(transport, camera);
        if (code == kAck)
            return kAck;
    }
    raiseForRefusal(code);
}

void RunAction(ScsiTransport& transport, int32_t, CameraRecord& camera, uint8_t action, uint8_t parameter)
{
    const uint8_t data[1] = {parameter};
    sendCommand(transport, camera, action, kAction, data);
    uint8_t code = 0;
    // The starting 0 differs from kAck, so at least one answer is fetched. The command stays
    // outside the loop, as sending it again could start the action twice.
    for (int attempt = 0; attempt < kAttempts && code != kAck; ++attempt)
        code = fetchCode(transport, camera);
    if (code != kAck)
        raiseForRefusal(code);
    // This answer follows the acknowledgement and is fetched once, with no retry.
    if (fetchCode(transport, camera) != kCompleted)
        raise(WREN_ERR_NO_ACK);
}

int32_t SetDataRegister(ScsiTransport& transport, int32_t, CameraRecord& camera, uint8_t reg,
                        std::span<const uint8_t> data)
{
    const size_t packets = packetCount(data.size());
    for (size_t packet = 0; packet < packets; ++packet) {
        const size_t offset = packet * kMaxChunk;
        const std::span<const uint8_t> chunk = data.subspan(offset, std::min(kMaxChunk, data.size() - offset));
        // A single packet counts as First, not Last. With 70,000 bytes there are three chunks, of
        // 32,767, 32,767 and 4,466 bytes, sent as First, Middle and Last.
        const PacketPlace place = packet == 0             ? PacketPlace::First
                                  : packet + 1 == packets ? PacketPlace::Last
                                                          : PacketPlace::Middle;
        // The first two packets both carry 0, then the count goes up: 0, 0, 1, 2. The byte wraps,
        // so packet index 256 carries 255 and index 257 carries 0 again.
        const auto sequence = static_cast<uint8_t>(packet == 0 ? 0 : packet - 1);
        transport.Begin(camera);
        transport.SendDataPacket(camera, reg, kSetData, place, sequence, chunk);
        transport.End(camera);
        // There is no retry here: the first code other than kAck ends the write, although earlier
        // packets were already accepted.
        const uint8_t code = fetchCode(transport, camera);
        switch (code) {
        case kAck:
            break;
        case kRefused:
            raise(WREN_ERR_REJECTED);
        case kNak:
            raise(WREN_ERR_NAK);
        case kCancelled:
            raise(WREN_ERR_CANCELLED);
        default:
            raise(WREN_ERR_NO_ACK);
        }
    }
    return static_cast<int32_t>(packets);
}

DataReadResult GetDataRegister(ScsiTransport& transport, int32_t cameraIndex, CameraRecord& camera, uint8_t reg,
                               std::span<uint8_t> destination, bool reportProgress)
{
    sendCommand(transport, camera, reg, kGetData, {});
    DataReadResult result;
    if (reportProgress) {
        // Counts left over from a transfer that failed part-way must not
        // carry into this one.
        camera.transferred = 0;
        camera.lastBlock = 0;
    }
    // One block for every packet: its storage is reused from packet to packet.
    Block block;
    for (;;) {
        fetchInto(transport, camera, block);
        const std::optional<DataPacket> packet = dataAnswerPacket(block);
        if (!packet) {
            transport.Release(block);
            raise(WREN_ERR_BAD_RESPONSE);
        }
        const bool last = packet->last;
        // This cannot go below zero, since stored never exceeds room. With 100 bytes of
        // destination and two packets of 60, the second finds room for 40, stores those and then
        // fails the size check below.
        const size_t room = destination.size() - result.received;
        const size_t stored = std::min(room, packet->data.size());
        // An empty destination may have a null data pointer, which memcpy must not be given even
        // for zero bytes.
        if (stored > 0)
            std::memcpy(destination.data() + result.received, packet->data.data(), stored);
        result.received += stored;
        const size_t packetBytes = packet->data.size();
        transport.Release(block);
        transport.End(camera);
        // Checked only after Release and End, so the block and the fetch are closed before the
        // exception leaves. The oversized packet is not acknowledged.
        if (stored < packetBytes) {
            // The camera sent more than the caller has room for.
            raise(WREN_ERR_BAD_RESPONSE);
        }
        acknowledge(transport, camera);
        // The forwarder runs after the acknowledgement and before the reset below, so on the last
        // packet it still sees the full total.
        if (reportProgress && transport.progressSlot.forward) {
            camera.transferred += static_cast<int32_t>(packetBytes);
            camera.lastBlock = static_cast<int32_t>(packetBytes);
            transport.progressSlot.forward(cameraIndex, camera, transport.progressSlot.user);
        }
        if (last) {
            camera.transferred = 0;
            camera.lastBlock = 0;
            result.result = 1;
            return result;
        }
    }
}

} // namespace pixmira::wren
