/*
 * Plays the host side of the camera protocol for the tests and runs the simulator as a child
 * process. Free functions build the byte blocks, a transport carries one command with its data
 * either into a camera object or over a Unix socket, and Host strings such commands into
 * exchanges. A block goes out as begin, send, end and an answer comes in as begin, queryLength,
 * receive, end, so a register read is one of each followed by an acknowledgement. SimProcess owns
 * the child, its temporary directory and the files that catch its output. Lost connections show up
 * as flags, empty data or zero codes, while a failed connect throws, which waitReady uses for
 * polling.
 */
#include "TestHost.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace camsim_test {

// at() throws on a short block, so callers that expect one must check the size first.
uint16_t le16(const Bytes& b, std::size_t at)
{
    return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

uint32_t le32(const Bytes& b, std::size_t at)
{
    // The top byte is widened before the shift, because a value of 0x80 or more shifted by 24
    // doesn't fit a signed int.
    return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) | (static_cast<uint32_t>(b.at(at + 3)) << 24);
}

void putLe32(Bytes& b, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

static void putLe16(Bytes& b, std::size_t at, uint16_t v)
{
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

// The sum wraps modulo 65536. The start value lets a caller count bytes that don't lie in the
// buffer.
uint16_t sum16(const uint8_t* p, std::size_t n, uint32_t start)
{
    uint32_t s = start;
    for (std::size_t i = 0; i < n; ++i)
        s += p[i];
    return static_cast<uint16_t>(s);
}

// The total counts the header itself and is also the size of the returned block, so callers add
// their payload to 64. Everything not set here stays zero.
Bytes header(uint32_t total, uint16_t code)
{
    Bytes b(total, 0);
    putLe32(b, 0, total);
    putLe16(b, 4, 2);
    putLe16(b, 6, code);
    return b;
}

// Setting register 7 to 1 gives 72 + 4 = 76 bytes: length 6 at 66, type 0 and number 7 at 68 and
// 69, the value 01 00 00 00 from 70, and checksum 0 + 7 + 1 = 8 at 74. The checksum covers type,
// number and data, but not the two marker bytes or the length.
Bytes commandBlock(uint8_t type, uint8_t number, const Bytes& data)
{
    // Packet length L per type: 6 set, 2 get, 3 action, data + 2 write, 0 read.
    uint16_t length = 0;
    // The lengths for types 0, 1 and 2 are fixed and don't follow the data, so the caller must
    // pass 4, 0 and 1 bytes. For type 5 the sum has to fit 16 bits.
    switch (type) {
    case 0:
        length = 6;
        break;
    case 1:
        length = 2;
        break;
    case 2:
        length = 3;
        break;
    case 5:
        length = static_cast<uint16_t>(data.size() + 2);
        break;
    default:
        length = 0;
        break;
    }
    Bytes b = header(static_cast<uint32_t>(72 + data.size()));
    b[64] = 0x1B;
    b[65] = 0x43;
    putLe16(b, 66, length);
    b[68] = type;
    b[69] = number;
    std::copy(data.begin(), data.end(), b.begin() + 70);
    putLe16(b, 70 + data.size(), sum16(data.data(), data.size(), type + number));
    return b;
}

// Unlike in a command block, the length and checksum here cover the data alone and leave out kind
// and sequence.
Bytes dataPacketBlock(uint8_t kind, uint8_t sequence, const Bytes& data)
{
    Bytes b = header(static_cast<uint32_t>(70 + data.size()));
    b[64] = kind;
    b[65] = sequence;
    putLe16(b, 66, static_cast<uint16_t>(data.size()));
    std::copy(data.begin(), data.end(), b.begin() + 68);
    putLe16(b, 68 + data.size(), sum16(data.data(), data.size()));
    return b;
}

// The result is 65 bytes, one code after the header. getData() tells such a single-code block from
// a data packet by this size.
Bytes ackBlock(uint8_t code)
{
    Bytes b = header(65, 0x09FF);
    b[64] = code;
    return b;
}

// The length is big-endian at bytes 6 to 9, while the blocks and the socket framing use
// little-endian. A length of 1070 becomes 00 00 04 2E.
Bytes vendorCdb(uint8_t opcode, uint32_t length)
{
    Bytes cdb(12, 0);
    cdb[0] = opcode;
    cdb[6] = static_cast<uint8_t>(length >> 24);
    cdb[7] = static_cast<uint8_t>(length >> 16);
    cdb[8] = static_cast<uint8_t>(length >> 8);
    cdb[9] = static_cast<uint8_t>(length);
    return cdb;
}

// The 16 bytes must match the length that Host::begin() puts in its command block.
Bytes beginData()
{
    return {0x0C, 0, 0, 0, 0x01, 0, 0xFF, 0x9F, 0, 0, 0, 0, 0, 0, 0, 0};
}

// ------------------------------------------------------------ transports ---

Answer InProcessTransport::exec(const Bytes& cdb, int dir, const Bytes& out, uint32_t inLength)
{
    pixmira::wren::sim::ScsiRequest r;
    r.cdb = cdb;
    r.direction = static_cast<pixmira::wren::sim::DataDirection>(dir);
    r.dataOut = out;
    r.dataInLength = inLength;
    lastReply = camera_.handle(r);
    Answer a;
    // The link state is translated so that a test sees what a socket client would: a cut answer
    // keeps its first bytes, a dropped one has none, and both count as disconnected.
    a.connected = lastReply.link == pixmira::wren::sim::ScsiReply::Link::Keep;
    a.status = lastReply.status;
    a.sense = lastReply.sense;
    a.data = lastReply.data;
    if (lastReply.link == pixmira::wren::sim::ScsiReply::Link::CutAnswer)
        a.data.resize(std::min(a.data.size(), lastReply.cutAfter));
    if (lastReply.link == pixmira::wren::sim::ScsiReply::Link::DropSilently)
        a.data.clear();
    return a;
}

SocketTransport::SocketTransport(const std::string& path)
{
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // The destructor doesn't run when a constructor throws, so the descriptor has to be closed
        // here.
        if (fd_ >= 0)
            ::close(fd_);
        throw std::runtime_error("cannot connect to " + path + ": " + std::strerror(errno));
    }
    timeval tv{20, 0}; // a hung simulator fails the test instead of hanging it
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

SocketTransport::~SocketTransport()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// A stream socket may take only part of the buffer, so the loop sends on from where the last call
// stopped.
bool SocketTransport::sendRaw(const Bytes& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a connection that the simulator has cut would raise
        // SIGPIPE and end the whole test program.
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reports the number of bytes read through got on failure too, which lets exec() keep a partial
// answer. A receive timeout counts as failure, just like a closed connection.
static bool readExactly(int fd, uint8_t* p, std::size_t n, std::size_t* got = nullptr)
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::recv(fd, p + done, n - done, 0);
        if (r <= 0) {
            if (got)
                *got = done;
            return false;
        }
        done += static_cast<std::size_t>(r);
    }
    if (got)
        *got = done;
    return true;
}

// The limit is checked between reads, so the result can exceed max by up to 4095 bytes. A timeout
// ends the loop in the same way as a close.
Bytes SocketTransport::readUntilClosed(std::size_t max)
{
    Bytes all;
    uint8_t buf[4096];
    while (all.size() < max) {
        const ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
        if (r <= 0)
            break;
        all.insert(all.end(), buf, buf + r);
    }
    return all;
}

Answer SocketTransport::exec(const Bytes& cdb, int dir, const Bytes& out, uint32_t inLength)
{
    // The command block goes into the 16 bytes from 12 to 27, so it must not be longer than that.
    Bytes req(28, 0);
    std::memcpy(req.data(), "WRQ1", 4);
    req[4] = static_cast<uint8_t>(cdb.size());
    req[5] = static_cast<uint8_t>(dir);
    // The length field means bytes that follow for direction 1, bytes wanted for direction 2, and
    // is 0 otherwise.
    putLe32(req, 8, dir == 1 ? static_cast<uint32_t>(out.size()) : dir == 2 ? inLength : 0);
    std::copy(cdb.begin(), cdb.end(), req.begin() + 12);
    if (dir == 1)
        req.insert(req.end(), out.begin(), out.end());
    Answer a;
    if (!sendRaw(req)) {
        a.connected = false;
        return a;
    }
    // The answer header has the status at 4, the sense length at 5, the little-endian data length
    // at 8 and a fixed 32-byte sense area from 12 to 43. The sense length is capped at 32 so the
    // copy stays inside it.
    uint8_t head[44];
    if (!readExactly(fd_, head, sizeof head) || std::memcmp(head, "WRA1", 4) != 0) {
        a.connected = false;
        return a;
    }
    a.status = head[4];
    a.sense.assign(head + 12, head + 12 + std::min<int>(head[5], 32));
    const uint32_t n = head[8] | (head[9] << 8) | (head[10] << 16) | (static_cast<uint32_t>(head[11]) << 24);
    a.data.resize(n);
    std::size_t got = 0;
    if (n && !readExactly(fd_, a.data.data(), n, &got)) {
        // Shrinking to what arrived keeps the bytes sent before the cut visible to the test.
        a.data.resize(got);
        a.connected = false;
    }
    return a;
}

// ------------------------------------------------------------------ host ---

Answer Host::begin()
{
    return t_.exec(vendorCdb(0xC0, 16), 1, beginData(), 0);
}

Answer Host::send(const Bytes& block)
{
    return t_.exec(vendorCdb(0xC1, static_cast<uint32_t>(block.size())), 1, block, 0);
}

// Returns 0 when the answer isn't exactly 16 bytes, so a lost link looks the same as nothing to
// fetch.
uint32_t Host::queryLength()
{
    const Answer a = t_.exec(vendorCdb(0xC4, 16), 2, {}, 16);
    return a.data.size() == 16 ? le32(a.data, 12) : 0;
}

Answer Host::receive(uint32_t length)
{
    return t_.exec(vendorCdb(0xC2, length), 2, {}, length);
}

Answer Host::end()
{
    return t_.exec(vendorCdb(0xC3, 14), 2, {}, 14);
}

void Host::sendBlock(const Bytes& block)
{
    begin();
    send(block);
    end();
}

Bytes Host::fetch()
{
    begin();
    const uint32_t n = queryLength();
    Answer a = receive(n);
    end();
    return a.data;
}

void Host::acknowledge()
{
    sendBlock(ackBlock());
}

// Yields 0 for a block without a code, so a missing answer can't pass for the acknowledgement
// 0x06.
static uint8_t codeOf(const Bytes& b)
{
    return b.size() > 64 ? b[64] : 0;
}

// Sends the value a single time and returns the code of the answer, without repeating on a
// refusal. The answer to a set isn't acknowledged, unlike the answer to a get.
uint8_t Host::setIntOnce(uint8_t reg, int32_t value)
{
    Bytes v(4);
    putLe32(v, 0, static_cast<uint32_t>(value));
    sendBlock(commandBlock(0, reg, v));
    return codeOf(fetch());
}

std::optional<int32_t> Host::getInt(uint8_t reg)
{
    sendBlock(commandBlock(1, reg));
    const Bytes b = fetch();
    // The size test must come first, because le16 throws on a short block. An answer that fails
    // here is not acknowledged.
    if (b.size() < 74 || le16(b, 4) != 2 || le16(b, 6) != 0x9FFF || le16(b, 72) != sum16(b.data() + 68, 4))
        return std::nullopt;
    acknowledge();
    return static_cast<int32_t>(le32(b, 68));
}

Host::ActionResult Host::action(uint8_t number, uint8_t parameter)
{
    sendBlock(commandBlock(2, number, {parameter}));
    ActionResult r;
    // The command is sent once, but up to three codes are read until 0x06 appears. The completion
    // is fetched only after that, so without 0x06 it keeps its initial state.
    for (int i = 0; i < 3; ++i) {
        r.acks.push_back(codeOf(fetch()));
        if (r.acks.back() == 0x06)
            break;
    }
    if (r.acks.back() == 0x06)
        r.completion = codeOf(fetch());
    return r;
}

std::vector<uint8_t> Host::setData(uint8_t reg, const Bytes& data)
{
    const std::size_t chunk = 32767;
    // Rounds up, with at least one packet so that empty data still sends the command block. 70000
    // bytes give 3 packets of 32767, 32767 and 4466 bytes.
    const std::size_t packets = std::max<std::size_t>(1, (data.size() + chunk - 1) / chunk);
    std::vector<uint8_t> codes;
    for (std::size_t i = 0; i < packets; ++i) {
        const auto from = data.begin() + static_cast<std::ptrdiff_t>(i * chunk);
        const Bytes part(from, from + static_cast<std::ptrdiff_t>(std::min(chunk, data.size() - i * chunk)));
        // The first part travels in the command block, so the data packets count from 0: of three
        // parts, the second is kind 0x02 with sequence 0 and the third kind 0x03 with sequence 1.
        // The first code other than 0x06 ends the transfer and is the last in the list.
        sendBlock(i == 0 ? commandBlock(5, reg, part)
                         : dataPacketBlock(i + 1 == packets ? 0x03 : 0x02, static_cast<uint8_t>(i - 1), part));
        codes.push_back(codeOf(fetch()));
        if (codes.back() != 0x06)
            break;
    }
    return codes;
}

DataRead Host::getData(uint8_t reg)
{
    DataRead r;
    sendBlock(commandBlock(6, reg));
    // The bound keeps the loop finite if a packet of kind 0x03 never comes.
    for (int guard = 0; guard < 100000; ++guard) {
        const Bytes b = fetch();
        if (b.size() == 65) {
            r.refusedCode = b[64];
            return r;
        }
        // 70 bytes is a packet without data. Malformed or missing packets are reported through
        // checksumsOk, with the data collected so far.
        if (b.size() < 70 || le16(b, 4) != 2 || le16(b, 6) != 0x9FFF) {
            r.checksumsOk = false;
            return r;
        }
        const std::size_t n = le16(b, 66);
        if (b.size() != n + 70) {
            r.checksumsOk = false;
            return r;
        }
        const uint16_t sum = le16(b, 68 + n);
        // A checksum of FFFF is noted in allOnes and not compared, so it leaves checksumsOk
        // untouched.
        if (sum == 0xFFFF)
            r.allOnes = true;
        else if (sum != sum16(b.data() + 68, n))
            r.checksumsOk = false;
        r.kinds.push_back(b[64]);
        r.sequences.push_back(b[65]);
        r.packetSizes.push_back(n);
        r.data.insert(r.data.end(), b.begin() + 68, b.begin() + 68 + static_cast<std::ptrdiff_t>(n));
        // The last packet is acknowledged as well, so this has to stay ahead of the check for kind
        // 0x03.
        acknowledge();
        if (b[64] == 0x03)
            break;
    }
    return r;
}

// --------------------------------------------------------------- process ---

std::string simulatorPath()
{
    return CAMSIM_EXE;
}

SimProcess::SimProcess(std::vector<std::string> args, bool withSocket)
{
    char tmpl[] = "/tmp/camsim-XXXXXX";
    if (!::mkdtemp(tmpl))
        throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    socket_ = dir_ + "/cam.sock";
    if (withSocket) {
        // Both inserts go to the front, so the path is added first to end up behind its option.
        args.insert(args.begin(), socket_);
        args.insert(args.begin(), "--socket");
    }
    const std::string out = dir_ + "/stdout.txt", err = dir_ + "/stderr.txt";
    pid_ = ::fork();
    if (pid_ == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(o, 1);
        ::dup2(e, 2);
        // argv points into these strings, so they must stay unchanged until execv. If execv fails,
        // the child leaves with code 127 and never returns into the test code.
        std::vector<std::string> full{simulatorPath()};
        full.insert(full.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : full)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
}

SimProcess::~SimProcess()
{
    // The child is stopped and reaped before its directory is deleted, since its socket and output
    // files are in there.
    if (pid_ > 0)
        terminate();
    std::system(("rm -rf '" + dir_ + "'").c_str());
}

bool SimProcess::running()
{
    if (pid_ <= 0)
        return false;
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
        // Once reaped, the process id may be reused by the system. Clearing it keeps terminate()
        // from signalling a stranger, and status_ retains the result for later calls.
        pid_ = -1;
        return false;
    }
    return true;
}

// A successful connect is the sign of readiness, and the probe closes again at once. Checking
// running() each round ends the wait early if the simulator quits during start-up.
bool SimProcess::waitReady()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!running())
            return false;
        try {
            SocketTransport probe(socket_);
            return true;
        } catch (const std::exception&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return false;
}

// Normal exits give 0 to 255 and a death by signal gives the negative signal number, so a
// simulator killed by an unhandled SIGTERM returns -15 and not 0.
static int decodeStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return -WTERMSIG(status);
    return -1000;
}

// Can be called again after the process has ended, and then returns the stored result without
// sending a signal.
int SimProcess::terminate()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        return wait();
    }
    return decodeStatus(status_);
}

// Blocks without a time limit, so it suits a process that is expected to exit by itself or has
// just been signalled.
int SimProcess::wait()
{
    if (pid_ > 0) {
        ::waitpid(pid_, &status_, 0);
        pid_ = -1;
    }
    return decodeStatus(status_);
}

// A file that can't be opened gives an empty string. While the simulator is still running, the
// text is only what it has written so far.
static std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string SimProcess::stderrText() const
{
    return slurp(dir_ + "/stderr.txt");
}
std::string SimProcess::stdoutText() const
{
    return slurp(dir_ + "/stdout.txt");
}

} // namespace camsim_test
