#pragma once
// The host's side of the camera protocol, written for the tests straight
// from the protocol description: command blocks, the 64-byte block header,
// command and data packets, checksums and the socket framing. It shares no
// code with the simulator beyond the in-process entry point.

#include "wrendll/sim/SimulatedCamera.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace camsim_test {

using Bytes = std::vector<uint8_t>;

struct Answer {
    bool connected = true; // false: the camera closed the connection
    uint8_t status = 0;
    Bytes sense;
    Bytes data;
};

// Executes one command block with its data phase.
class Transport {
public:
    virtual ~Transport() = default;
    // dir: 0 none, 1 to the camera, 2 from the camera.
    virtual Answer exec(const Bytes& cdb, int dir, const Bytes& out, uint32_t inLength) = 0;
};

class InProcessTransport : public Transport {
public:
    explicit InProcessTransport(pixmira::wren::sim::SimulatedCamera& camera) : camera_(camera) {}
    Answer exec(const Bytes& cdb, int dir, const Bytes& out, uint32_t inLength) override;
    pixmira::wren::sim::ScsiReply lastReply;

private:
    pixmira::wren::sim::SimulatedCamera& camera_;
};

// A client of the simulator's socket: "WRQ1" requests, "WRA1" answers.
class SocketTransport : public Transport {
public:
    explicit SocketTransport(const std::string& path); // throws when it cannot connect
    ~SocketTransport() override;
    Answer exec(const Bytes& cdb, int dir, const Bytes& out, uint32_t inLength) override;
    // Sends raw bytes (for framing tests); false when the peer is gone.
    bool sendRaw(const Bytes& bytes);
    // Reads until the peer closes or `max` bytes arrived; the bytes read.
    Bytes readUntilClosed(std::size_t max = 1 << 20);
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// Little-endian helpers.
uint16_t le16(const Bytes& b, std::size_t at);
uint32_t le32(const Bytes& b, std::size_t at);
void putLe32(Bytes& b, std::size_t at, uint32_t v);
uint16_t sum16(const uint8_t* p, std::size_t n, uint32_t start = 0);

// Blocks as the host builds them.
Bytes header(uint32_t total, uint16_t code = 0x9FFF);
Bytes commandBlock(uint8_t type, uint8_t number, const Bytes& data = {});
Bytes dataPacketBlock(uint8_t kind, uint8_t sequence, const Bytes& data);
Bytes ackBlock(uint8_t code = 0x06);
Bytes vendorCdb(uint8_t opcode, uint32_t length);
Bytes beginData();

struct DataRead {
    Bytes data;
    std::vector<std::size_t> packetSizes;
    std::vector<uint8_t> kinds;
    std::vector<uint8_t> sequences;
    bool checksumsOk = true;
    bool allOnes = false;    // some packet carried 0xFFFF
    uint8_t refusedCode = 0; // set when the first answer was a response code
};

// The five exchanges, one step at a time; every method asserts nothing and
// reports what the camera said, so tests can check each byte.
class Host {
public:
    explicit Host(Transport& t) : t_(t) {}

    Answer begin();
    Answer send(const Bytes& block);
    uint32_t queryLength();
    Answer receive(uint32_t length);
    Answer end();

    // Send: begin, 0xC1 with the block, end.
    void sendBlock(const Bytes& block);
    // Fetch: begin, query length, receive, end. The received block.
    Bytes fetch();
    void acknowledge();

    // One attempt of a set: the response code.
    uint8_t setIntOnce(uint8_t reg, int32_t value);
    // Reads an integer register; nullopt when the answer fails validation.
    std::optional<int32_t> getInt(uint8_t reg);
    // Runs an action: the acknowledgement codes seen (up to three) and the
    // completion code (0 when not reached).
    struct ActionResult {
        std::vector<uint8_t> acks;
        uint8_t completion = 0;
    };
    ActionResult action(uint8_t number, uint8_t parameter);
    // Writes a data register in chunks of 32,767 bytes: the codes per packet.
    std::vector<uint8_t> setData(uint8_t reg, const Bytes& data);
    DataRead getData(uint8_t reg);

    // Convenience for setup steps.
    bool capture() { return action(2, 0).completion == 0x05; }

private:
    Transport& t_;
};

// A wren-camsim process on a private socket.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args, bool withSocket = true);
    ~SimProcess();
    const std::string& socketPath() const { return socket_; }
    const std::string& directory() const { return dir_; }
    // Waits until the socket accepts connections; false on timeout or exit.
    bool waitReady();
    // SIGTERM and wait; the exit status (or -signal).
    int terminate();
    // Waits for the process to end by itself; the exit status.
    int wait();
    std::string stderrText() const;
    std::string stdoutText() const;
    bool running();

private:
    std::string dir_;
    std::string socket_;
    int pid_ = -1;
    int status_ = 0;
};

std::string simulatorPath();

} // namespace camsim_test
