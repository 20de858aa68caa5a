/*
 * Carries each protocol operation to the camera's device as one request and turns failed outcomes
 * into raised errors. An operation builds its command block and data with the protocol functions,
 * then goes through run, which checks that a device is present, executes the request and returns
 * the byte count. inquireProduct takes a bare device instead and bypasses run, so a failed outcome
 * is not raised there. The order of operations in an exchange is left to the caller.
 */
#include "wrendll/ScsiTransport.h"

#include "wrendll/Errors.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace pixmira::wren {

namespace {

// Runs one request on the camera's device and raises unless it was done.
uint32_t run(CameraRecord& camera, std::span<const uint8_t> cdb, DataDirection direction, uint8_t* data,
             uint32_t length)
{
    if (!camera.device)
        raise(WREN_ERR_NOT_CONNECTED);
    const ScsiOutcome outcome = camera.device->execute(makeRequest(cdb, direction, data, length));
    switch (outcome.kind) {
    case ScsiOutcome::Kind::Done:
        return outcome.transferred;
    case ScsiOutcome::Kind::DeviceGone:
        raise(WREN_ERR_NOT_CONNECTED);
    case ScsiOutcome::Kind::BadAnswer:
        raise(WREN_ERR_BAD_RESPONSE);
    case ScsiOutcome::Kind::SystemError:
        raiseSystemError(outcome.error);
    }
    // Reached for a kind value outside the four cases, which is treated as a bad answer.
    raise(WREN_ERR_BAD_RESPONSE);
}

void send(CameraRecord& camera, Bytes& block)
{
    const CommandBlock cdb = sendCommandBlock(static_cast<uint32_t>(block.size()));
    run(camera, cdb, DataDirection::ToDevice, block.data(), static_cast<uint32_t>(block.size()));
}

} // namespace

ScsiRequest makeRequest(std::span<const uint8_t> cdb, DataDirection direction, uint8_t* data, uint32_t length)
{
    ScsiRequest request;
    // The length is capped at the 16 bytes the request can hold. Vendor blocks give 12 and INQUIRY
    // gives 6; the rest of the array stays zero.
    request.cdbLength = static_cast<uint8_t>(std::min<size_t>(cdb.size(), request.cdb.size()));
    std::copy_n(cdb.begin(), request.cdbLength, request.cdb.begin());
    request.direction = direction;
    // The command block is copied but the data is only pointed to, so the buffer must outlive the
    // call to execute.
    request.data = data;
    request.length = length;
    return request;
}

Block ScsiTransport::Allocate(size_t size)
{
    // The explicit 0 matters: with this allocator, Block(size) would leave the bytes
    // uninitialised.
    return Block(size, 0);
}

void ScsiTransport::Release(Block& block)
{
    // The storage stays with the block, which an exchange may fill again.
    block.clear();
}

void DeviceTransport::Begin(CameraRecord& camera)
{
    std::array<uint8_t, kBeginDataSize> data = beginData();
    run(camera, beginCommandBlock(), DataDirection::ToDevice, data.data(), kBeginDataSize);
}

void DeviceTransport::SendAck(CameraRecord& camera, uint8_t code)
{
    Bytes block = ackBlock(code);
    send(camera, block);
}

void DeviceTransport::SendDataPacket(CameraRecord& camera, uint8_t reg, uint8_t type, PacketPlace place,
                                     uint8_t sequence, std::span<const uint8_t> chunk)
{
    // The first packet names the register and type and ignores the sequence; later packets carry
    // the sequence and ignore register and type.
    Bytes block = place == PacketPlace::First
                      ? commandBlock(type, reg, chunk)
                      : dataPacketBlock(place == PacketPlace::Last ? kLastPacket : kMorePackets, sequence, chunk);
    send(camera, block);
}

void DeviceTransport::SendCommand(CameraRecord& camera, uint8_t reg, uint8_t type, std::span<const uint8_t> data)
{
    Bytes block = commandBlock(type, reg, data);
    send(camera, block);
}

bool DeviceTransport::Receive(CameraRecord& camera, uint32_t length, Block& block)
{
    try {
        // The block is sized before the request goes out, so when memory runs out the camera has
        // not been asked for anything.
        block.resize(length);
    } catch (const std::bad_alloc&) {
        block.clear();
        return false;
    }
    // If 66 of 72 bytes arrive, bytes 66..71 are zeroed below, which also clears leftovers in a
    // reused block. When run raises, that step is skipped and the contents must not be used.
    const uint32_t received = run(camera, receiveCommandBlock(length), DataDirection::FromDevice, block.data(), length);
    // What the camera did not send reads as zero, as in a zero-filled block.
    std::fill(block.begin() + std::min(received, length), block.end(), 0);
    return true;
}

void DeviceTransport::End(CameraRecord& camera)
{
    std::array<uint8_t, kEndDataSize> discarded{};
    run(camera, endCommandBlock(), DataDirection::FromDevice, discarded.data(), kEndDataSize);
}

uint32_t DeviceTransport::QueryLength(CameraRecord& camera)
{
    // Starts zeroed, so length bytes the device did not deliver read as 0.
    std::array<uint8_t, kQueryLengthDataSize> answer{};
    run(camera, queryLengthCommandBlock(), DataDirection::FromDevice, answer.data(), kQueryLengthDataSize);
    return queryLengthValue(answer);
}

std::array<char, 16> inquireProduct(ScsiDevice& device)
{
    std::array<uint8_t, kInquiryDataSize> answer{};
    const auto cdb = inquiryCommandBlock();
    const ScsiOutcome outcome = device.execute(
        makeRequest(cdb, DataDirection::FromDevice, answer.data(), static_cast<uint32_t>(answer.size())));
    // All 16 characters may be in use, so the result need not end in a zero byte and must be
    // handled by length.
    std::array<char, 16> product{};
    if (outcome.kind == ScsiOutcome::Kind::Done)
        std::memcpy(product.data(), answer.data() + 16, product.size());
    return product;
}

} // namespace pixmira::wren
