#pragma once
// A simulated camera (wren-camsim) reached over its Unix stream socket: each
// request is one frame carrying a command block with its data phase, each
// answer one frame with the SCSI status and the data from the camera. A closed
// connection looks like an unplugged camera.

#include "wrendll/ScsiDevice.h"

#include <span>
#include <vector>

namespace pixmira::wren {

constexpr size_t kSimRequestHeaderSize = 28;
constexpr size_t kSimAnswerHeaderSize = 44;
constexpr uint32_t kSimMaxDataLength = 1u << 20;

// The request frame for `request` (header, then the data for ToDevice),
// written into `frame`.
void buildSimulatorRequestFrame(const ScsiRequest& request, std::vector<uint8_t>& frame);
std::vector<uint8_t> simulatorRequestFrame(const ScsiRequest& request);

// Checks an answer header against the request. Returns the data length that
// follows, or -1 when the header is malformed.
int64_t simulatorAnswerDataLength(std::span<const uint8_t, kSimAnswerHeaderSize> header, const ScsiRequest& request);

// How long connecting to a simulator may take (a listener that never
// accepts would hold the caller otherwise).
constexpr int kConnectTimeoutMs = 3000;

// Connects to the socket within kConnectTimeoutMs. Returns the descriptor
// (blocking, with the command time-out on both directions) or -errno
// (-ETIMEDOUT when nobody accepted in time).
int connectSimulator(const std::string& path);

class SimulatorDevice : public ScsiDevice {
public:
    // Takes a connected descriptor (or -1 to connect at the first request).
    SimulatorDevice(std::string path, int fd);
    ~SimulatorDevice() override;
    SimulatorDevice(const SimulatorDevice&) = delete;
    SimulatorDevice& operator=(const SimulatorDevice&) = delete;

    ScsiOutcome execute(const ScsiRequest& request) override;

private:
    ScsiOutcome fail(ScsiOutcome::Kind kind, uint32_t error);

    std::string path_;
    int fd_;
    int timeoutMs_;              // the time-out set on fd_
    std::vector<uint8_t> frame_; // the request being sent, kept for its storage
};

} // namespace pixmira::wren
