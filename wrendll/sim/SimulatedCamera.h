#pragma once
// The simulated camera as a SCSI device: INQUIRY and the five vendor
// commands 0xC0 to 0xC4 with their data phases, answered as the camera's
// firmware would. One SimulatedCamera is one camera (its state, its fault
// plan, one lock); each connection to it is a CameraSession with its own
// place in the command sequence. The socket server opens a session per
// client; in-process callers use the camera's built-in session through
// SimulatedCamera::handle.
//
// Threading: every request of every session runs under the camera's lock,
// so requests are serialised; a configured answer delay is served outside it.

#include "wrendll/sim/Bytes.h"
#include "wrendll/sim/CameraState.h"
#include "wrendll/sim/FaultPlan.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace pixmira::wren::sim {

enum class DataDirection : uint8_t { None = 0, ToCamera = 1, FromCamera = 2 };

struct ScsiRequest {
    ByteSpan cdb;
    DataDirection direction = DataDirection::None;
    ByteSpan dataOut;          // direction ToCamera
    uint32_t dataInLength = 0; // direction FromCamera: bytes the host asks for
};

struct ScsiReply {
    enum class Link {
        Keep,         // answer normally
        DropSilently, // the connection goes before any answer
        CutAnswer,    // the transport sends the answer header and the first cutAfter bytes
                      // of data, then closes the connection: an unplug in mid-transfer
    };
    uint8_t status = 0; // 0 good, 2 check condition
    Bytes sense;        // fixed-format sense data with check condition
    Bytes data;         // data from the camera, never more than asked for
    Link link = Link::Keep;
    std::size_t cutAfter = 0;
};

constexpr uint8_t kStatusGood = 0;
constexpr uint8_t kStatusCheckCondition = 2;

class SimulatedCamera;

// One connection's view of the camera: where it stands in the command
// sequence and what the camera holds for it.
class CameraSession {
public:
    explicit CameraSession(SimulatedCamera& camera, int id);
    ~CameraSession();
    CameraSession(const CameraSession&) = delete;
    CameraSession& operator=(const CameraSession&) = delete;

    // Executes one command block with its data phase. Never throws for bad
    // input: anything the camera cannot accept is answered as a camera would
    // (check condition, or a refusing or NAK response block).
    ScsiReply handle(const ScsiRequest& request);

    struct State; // defined with the protocol code

private:
    SimulatedCamera& camera_;
    std::unique_ptr<State> s_;
};

class SimulatedCamera {
public:
    // Throws std::invalid_argument for an unknown model.
    explicit SimulatedCamera(CameraConfig config = {}, FaultPlan faults = {});
    ~SimulatedCamera();

    // One request on the built-in connection (from one thread at a time;
    // other threads open sessions of their own). The direction follows the
    // arguments: data out when dataOut is not empty, else data in when
    // dataInLength is not 0. A reply that drops the link resets the built-in
    // connection, as a new connection would find it.
    ScsiReply handle(ByteSpan cdb, ByteSpan dataOut = {}, uint32_t dataInLength = 0);
    ScsiReply handle(const ScsiRequest& request);

    // A further connection with its own place in the command sequence.
    std::unique_ptr<CameraSession> openSession();

    // Receives one line per request (and per notable event) when set.
    void setLogger(std::function<void(const std::string&)> logger);
    // Receives one line per camera command as the camera decoded it, in
    // arrival order (repeats of a command the host sent again included):
    //   "set REG VALUE", "get REG", "action N PARAM", "read REG",
    //   "write REG F0 F1 ..." (the written record as signed 32-bit
    //   little-endian fields; a trailing remainder of 1 to 3 bytes as hex).
    void setCommandLogger(std::function<void(const std::string&)> logger);

    // Runs f on the camera state under the camera's lock.
    template <class F> auto withState(F&& f)
    {
        std::lock_guard lock(mutex_);
        return f(*state_);
    }

    const ModelInfo& model() const { return state_->model(); }

private:
    friend class CameraSession;
    void log(const std::string& line);
    void logCommand(const std::string& line);

    std::mutex mutex_;
    std::unique_ptr<CameraState> state_;
    FaultPlan faults_;
    std::function<void(const std::string&)> logger_;
    std::function<void(const std::string&)> commandLogger_;
    std::atomic<bool> logging_{false};
    std::mutex logMutex_;
    int nextSessionId_ = 1;
    std::unique_ptr<CameraSession> builtIn_;
};

} // namespace pixmira::wren::sim
