#pragma once
// The ten operations that carry the camera protocol, whatever the device
// underneath. Operations 4 to 10 take the camera's record, whose device
// executes the request. Errors: a vanished device raises
// WREN_ERR_NOT_CONNECTED (26); a malformed answer frame
// WREN_ERR_BAD_RESPONSE (16); any other system failure its errno (unsigned).

#include "wrendll/CameraRecord.h"
#include "wrendll/Protocol.h"

#include <array>
#include <cstdint>
#include <span>

namespace pixmira::wren {

enum class PacketPlace { First, Middle, Last };

// The progress forwarder of a data-register read, with its user value.
struct ProgressSlot {
    void (*forward)(int32_t camera, const CameraRecord& record, void* user) = nullptr;
    void* user = nullptr;
};

class ScsiTransport {
public:
    virtual ~ScsiTransport() = default;
    // A zero-filled block.
    virtual Block Allocate(size_t size);
    virtual void Release(Block& block);
    // 0xC0 with the 16-byte begin data.
    virtual void Begin(CameraRecord& camera) = 0;
    // 0xC1 with the 65-byte acknowledgement block.
    virtual void SendAck(CameraRecord& camera, uint8_t code) = 0;
    // 0xC1 with one packet of a data-register write: a command packet of
    // `type` for the first, a data packet of kind 0x02 / 0x03 for the others.
    virtual void SendDataPacket(CameraRecord& camera, uint8_t reg, uint8_t type, PacketPlace place, uint8_t sequence,
                                std::span<const uint8_t> chunk) = 0;
    // 0xC1 with one command packet.
    virtual void SendCommand(CameraRecord& camera, uint8_t reg, uint8_t type, std::span<const uint8_t> data) = 0;
    // 0xC2: `block` becomes a zero-filled block of `length` bytes holding what
    // the camera sent. False when the block cannot be had.
    virtual bool Receive(CameraRecord& camera, uint32_t length, Block& block) = 0;
    // 0xC3; the 14 bytes of answer are discarded.
    virtual void End(CameraRecord& camera) = 0;
    // 0xC4: the length of the answer the camera holds.
    virtual uint32_t QueryLength(CameraRecord& camera) = 0;

    // Called after every packet of a data-register read that reports
    // progress (the completion of an asynchronous capture is reported by the
    // library state, which owns the worker).
    ProgressSlot progressSlot;
};

// The transport over the records' devices.
class DeviceTransport : public ScsiTransport {
public:
    void Begin(CameraRecord& camera) override;
    void SendAck(CameraRecord& camera, uint8_t code) override;
    void SendDataPacket(CameraRecord& camera, uint8_t reg, uint8_t type, PacketPlace place, uint8_t sequence,
                        std::span<const uint8_t> chunk) override;
    void SendCommand(CameraRecord& camera, uint8_t reg, uint8_t type, std::span<const uint8_t> data) override;
    bool Receive(CameraRecord& camera, uint32_t length, Block& block) override;
    void End(CameraRecord& camera) override;
    uint32_t QueryLength(CameraRecord& camera) override;
};

// Sends INQUIRY and returns the 16 bytes of the product identification; all
// zero when the request fails (a failed INQUIRY never raises).
std::array<char, 16> inquireProduct(ScsiDevice& device);

// The request a transport operation sends (exposed for tests of the layouts).
ScsiRequest makeRequest(std::span<const uint8_t> cdb, DataDirection direction, uint8_t* data, uint32_t length);

} // namespace pixmira::wren
