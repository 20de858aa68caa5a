#pragma once
// One SCSI device node: executes one command block with its data phase. The
// camera transport builds the blocks; a device only carries them (SG_IO on a
// /dev/sg* or /dev/sd* node, or the simulator's Unix socket).

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace pixmira::wren {

enum class DataDirection { None, ToDevice, FromDevice };

struct ScsiRequest {
    std::array<uint8_t, 16> cdb{};
    uint8_t cdbLength = 0;
    DataDirection direction = DataDirection::None;
    uint8_t* data = nullptr; // ToDevice: read from; FromDevice: written to (length bytes at most)
    uint32_t length = 0;
};

// What became of one request, after errno, SCSI status, host and driver
// status and the residual count (or the socket's answer) were looked at.
struct ScsiOutcome {
    enum class Kind {
        Done,        // carried out (the SCSI status is not examined)
        DeviceGone,  // the device or its connection no longer exists
        SystemError, // the system failed the request; `error` holds the errno
        BadAnswer,   // the device's answer frame was malformed
    };
    Kind kind = Kind::Done;
    uint32_t error = 0;
    uint32_t transferred = 0; // bytes actually moved in the data phase
};

// Command timeout (seconds), as for the camera's own driver.
constexpr int kCommandTimeoutSeconds = 45;

// The time-out every device applies to its next request, library-wide;
// kCommandTimeoutSeconds until a caller chooses another (at least 1 ms).
int commandTimeoutMs();
void setCommandTimeoutMs(int milliseconds);

enum class DeviceKind { Generic, Disk, Simulator };

class ScsiDevice {
public:
    virtual ~ScsiDevice() = default;
    // Carries out one request. A device whose connection was lost tries to
    // reopen its node once at the start of the next request.
    virtual ScsiOutcome execute(const ScsiRequest& request) = 0;
};

// Opens the node of the given kind. Returns null and sets `error` (an errno)
// when it cannot be opened.
std::unique_ptr<ScsiDevice> openDevice(DeviceKind kind, const std::string& path, int& error);

} // namespace pixmira::wren
