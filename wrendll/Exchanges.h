#pragma once
// The five exchanges with the camera, each a fixed sequence of transport
// operations. "Send" is Begin, one 0xC1 operation, End. "Fetch" is Begin,
// QueryLength, Receive of that many bytes and, once the answer was looked at,
// End. A failure leaves the camera where the exchange stopped; the next
// exchange starts again with Begin.
//
// Errors (thrown as the library throws them, see Errors.h):
//   WREN_ERR_NO_ACK (13), WREN_ERR_NAK (14), WREN_ERR_REJECTED (15),
//   WREN_ERR_BAD_RESPONSE (16), WREN_ERR_CANCELLED (31), and whatever the
//   transport raises. An answer longer than kMaxResponseLength, too short to
//   hold what the exchange reads, or failing its checks gives 16.

#include "wrendll/ScsiTransport.h"

#include <cstdint>
#include <span>

namespace pixmira::wren {

// Reads an integer register; acknowledges the answer. No retry.
int32_t GetIntRegister(ScsiTransport& transport, int32_t cameraIndex, CameraRecord& camera, uint8_t reg);

// Writes an integer register: up to three attempts, each sending the command
// again, until the camera acknowledges. Returns the acknowledgement code (6).
int32_t SetIntRegister(ScsiTransport& transport, int32_t cameraIndex, CameraRecord& camera, uint8_t reg, int32_t value);

// Runs an action: the command once, up to three answers until one
// acknowledges, then the completion answer, which must be 0x05.
void RunAction(ScsiTransport& transport, int32_t cameraIndex, CameraRecord& camera, uint8_t action, uint8_t parameter);

// Writes a data register in packets of at most 32,767 bytes. Returns the
// number of packets sent.
int32_t SetDataRegister(ScsiTransport& transport, int32_t cameraIndex, CameraRecord& camera, uint8_t reg,
                        std::span<const uint8_t> data);

struct DataReadResult {
    int32_t result = 0;  // 1 when the last packet arrived
    size_t received = 0; // bytes stored in the destination
};

// Reads a data register into `destination`, packet by packet, acknowledging
// each. With `reportProgress` and a progress forwarder in the transport's
// slot, the record's counts are updated and the forwarder is called after
// every packet. Data beyond the destination is never stored: the read then
// fails with WREN_ERR_BAD_RESPONSE. The counts return to 0 when the last
// packet has arrived; a failed read leaves them as they were.
DataReadResult GetDataRegister(ScsiTransport& transport, int32_t cameraIndex, CameraRecord& camera, uint8_t reg,
                               std::span<uint8_t> destination, bool reportProgress);

} // namespace pixmira::wren
