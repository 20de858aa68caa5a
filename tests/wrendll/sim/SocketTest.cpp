// wren-camsim as a process: the socket framing, several connections, faults
// that cut connections, start-up and shut-down of the socket file.

#include "TestHost.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace camsim_test;

namespace {

// lstat looks at the name itself, so a symbolic link counts as existing even when its target is
// gone.
bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Builds the same 28-byte request header as SocketTransport::exec: magic at 0, command block
// length at 4, direction at 5, little-endian data length at 8, and a zeroed 16-byte command block
// slot from 12. Nothing is checked, so a test can combine fields that contradict each other. The
// magic must hold at least four characters.
Bytes request(const char* magic, uint8_t cdbLength, uint8_t dir, uint32_t length)
{
    Bytes r(28, 0);
    std::memcpy(r.data(), magic, 4);
    r[4] = cdbLength;
    r[5] = dir;
    putLe32(r, 8, length);
    return r;
}

} // namespace

TEST(CamsimSocket, CaptureAndDownloadOverTheSocket)
{
    SimProcess sim({"--model", "VX-C"});
    ASSERT_TRUE(sim.waitReady()) << sim.stderrText();
    SocketTransport socket(sim.socketPath());
    Host host(socket);

    // 0x24 in the command block is 36, and must agree with the reply length passed as the last
    // argument.
    const Answer inquiry = socket.exec({0x12, 0, 0, 0, 0x24, 0}, 2, {}, 36);
    ASSERT_EQ(inquiry.data.size(), 36u);
    // The product name fills bytes 16 to 31 of an inquiry answer and is padded with spaces, here 4
    // letters and 12 blanks.
    EXPECT_EQ(std::string(inquiry.data.begin() + 16, inquiry.data.begin() + 32), "VX-C            ");

    ASSERT_EQ(host.setIntOnce(1, 6), 0x06); // 640 x 480
    ASSERT_TRUE(host.capture());
    EXPECT_EQ(host.getInt(10), 1);
    const auto size = host.getInt(12);
    // The check for an empty optional comes first, because the size is dereferenced here and again
    // below.
    ASSERT_TRUE(size && *size > 1000);
    const DataRead picture = host.getData(14);
    EXPECT_TRUE(picture.checksumsOk);
    ASSERT_EQ(picture.data.size(), static_cast<std::size_t>(*size));
    // FF D8 is the marker that starts a JPEG file.
    EXPECT_EQ(picture.data[0], 0xFF);
    EXPECT_EQ(picture.data[1], 0xD8);
    EXPECT_EQ(sim.terminate(), 0);
}

TEST(CamsimSocket, BrokenFramingClosesOnlyThatConnection)
{
    SimProcess sim({});
    ASSERT_TRUE(sim.waitReady()) << sim.stderrText();
    // Apart from the plain text, each entry spoils one thing in a header that is otherwise well
    // formed. The text is 18 characters plus 10 zeros, so it too fills the 28 bytes of a header
    // and is not just a short read.
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"bad magic", request("WRQ2", 6, 0, 0)},
        {"command block of 5 bytes", request("WRQ1", 5, 0, 0)},
        {"command block of 17 bytes", request("WRQ1", 17, 2, 36)},
        {"direction 3", request("WRQ1", 6, 3, 0)},
        {"more than 1 MiB", request("WRQ1", 12, 2, 1024 * 1024 + 1)},
        {"data length without direction", request("WRQ1", 6, 0, 4)},
        {"text instead of a request", Bytes{'G',  'E',  'T',  ' ',  '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1',
                                            '\r', '\n', '\r', '\n', 0,   0,   0,   0,   0,   0,   0,   0,   0,   0}},
    };
    SocketTransport bystander(sim.socketPath()); // open all along, must not notice
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SocketTransport socket(sim.socketPath());
        ASSERT_TRUE(socket.sendRaw(c.bytes));
        EXPECT_TRUE(socket.readUntilClosed().empty()); // closed without an answer
        // Register 10 reads 0 as long as nothing has been captured. The value matters less than
        // getting a full, checked answer on the older connection after each broken one.
        EXPECT_EQ(Host(bystander).getInt(10), 0);
    }
    // A connection that ends in the middle of a request, and one that never speaks.
    {
        SocketTransport half(sim.socketPath());
        // The header announces 76 data bytes, but the cut at 40 leaves only 12 of them after the
        // 28 header bytes. Leaving the scope then closes the socket with 64 bytes still owed.
        Bytes r = request("WRQ1", 12, 1, 76);
        r.resize(40);
        ASSERT_TRUE(half.sendRaw(r));
    }
    // This connection stays open and idle while the next one is served, so the simulator must not
    // block on a client that sends nothing.
    SocketTransport silent(sim.socketPath());
    SocketTransport fresh(sim.socketPath());
    EXPECT_EQ(Host(fresh).setIntOnce(7, 2), 0x06);
    EXPECT_EQ(sim.terminate(), 0);
}

TEST(CamsimSocket, UnplugInMidTransferThenReconnect)
{
    // With packets of 1000 bytes, the first case loses the link once one packet is through, so the
    // second brings no data. The second case cuts after 1500 picture bytes, which is 500 bytes
    // into the second packet.
    struct Case {
        std::vector<std::string> args;
        bool partialAnswer;
    } cases[] = {
        {{"--drop-after-packets", "1", "--packet-size", "1000"}, false},
        {{"--drop-after-bytes", "1500", "--packet-size", "1000"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        auto args = c.args;
        args.insert(args.end(), {"--model", "VX-A", "--preload", "1"});
        SimProcess sim(args);
        ASSERT_TRUE(sim.waitReady()) << sim.stderrText();
        Bytes expected;
        {
            SocketTransport socket(sim.socketPath());
            Host host(socket);
            ASSERT_EQ(host.setIntOnce(4, 1), 0x06);
            host.sendBlock(commandBlock(6, 14));
            const Bytes first = host.fetch();
            // A packet block is 64 bytes of header, 4 of kind, sequence and length, 1000 of data
            // and 2 of checksum, together 1070.
            ASSERT_EQ(first.size(), 1070u);
            host.acknowledge();
            // The steps of fetch() are written out here because fetch() returns only the data and
            // would lose the connected flag.
            host.begin();
            const uint32_t n = host.queryLength();
            ASSERT_EQ(n, 1070u);
            const Answer a = host.receive(n);
            EXPECT_FALSE(a.connected);
            // The partial answer holds the 68 bytes ahead of the data as well as the 500 data
            // bytes.
            if (c.partialAnswer)
                EXPECT_EQ(a.data.size(), 68u + 500);
            else
                EXPECT_TRUE(a.data.empty());
            // A send on the cut connection may fail at once or still be accepted by the kernel.
            // Both outcomes pass, as long as no bytes come back.
            EXPECT_FALSE(socket.sendRaw(Bytes(28, 0)) && socket.readUntilClosed().size() > 0);
        }
        // Plugged in again: a new connection downloads the whole picture.
        SocketTransport again(sim.socketPath());
        Host host(again);
        ASSERT_EQ(host.setIntOnce(4, 1), 0x06);
        const DataRead r = host.getData(14);
        EXPECT_TRUE(r.checksumsOk);
        // The fallback of -1 can't equal a size, so a missing answer fails the comparison.
        EXPECT_EQ(static_cast<int>(r.data.size()), host.getInt(12).value_or(-1));
        // More than two packets means that the download got beyond the packet where the first one
        // was cut.
        EXPECT_GT(r.packetSizes.size(), 2u);
        EXPECT_EQ(sim.terminate(), 0);
    }
}

TEST(CamsimSocket, ConnectionsAtOnceKeepTheirOwnSequence)
{
    SimProcess sim({});
    ASSERT_TRUE(sim.waitReady()) << sim.stderrText();
    SocketTransport a(sim.socketPath()), b(sim.socketPath());
    Host ha(a), hb(b);
    // Interleaved steps: each connection is in the middle of its own exchange.
    ha.begin();
    hb.begin();
    ha.send(commandBlock(0, 7, {1, 0, 0, 0}));
    hb.send(commandBlock(1, 7));
    ha.end();
    hb.end();
    // Byte 64 is the first one after the block header and holds the answer code. at() throws if
    // the answer is too short to have one.
    EXPECT_EQ(ha.fetch().at(64), 0x06);
    const Bytes value = hb.fetch();
    // 64 header bytes, 4 bytes ahead of the value, 4 bytes of value and 2 of checksum make 74.
    ASSERT_EQ(value.size(), 74u);
    hb.acknowledge();

    // Many clients hammering the camera at once all get sound answers.
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Each thread needs its own connection, since one exchange spans several commands that
            // must not mix with those of another thread.
            SocketTransport s(sim.socketPath());
            Host h(s);
            // All threads write the same register, so the value read back may come from another
            // thread. Only its presence is checked, not its number.
            for (int i = 0; i < 50; ++i)
                if (h.setIntOnce(35, (t + i) % 10) == 0x06 && h.getInt(35).has_value())
                    ++good;
        });
    for (auto& t : threads)
        t.join();
    // 4 threads times 50 rounds gives 200.
    EXPECT_EQ(good.load(), 200);
    EXPECT_EQ(sim.terminate(), 0);
}

TEST(CamsimSocket, SocketFileLifecycle)
{
    // SIGTERM ends it cleanly and removes the socket.
    {
        SimProcess sim({});
        ASSERT_TRUE(sim.waitReady());
        EXPECT_EQ(sim.terminate(), 0);
        // The temporary directory lives until the SimProcess is destroyed, so a missing file here
        // was removed by the simulator and not by the test's own clean-up.
        EXPECT_FALSE(exists(sim.socketPath()));
    }
    // A stale socket file (nobody listening) is replaced.
    {
        // mkdtemp writes the final name into this array, so it can't be a string literal.
        char tmpl[] = "/tmp/camsim-stale-XXXXXX";
        ASSERT_TRUE(::mkdtemp(tmpl));
        const std::string path = std::string(tmpl) + "/s.sock";
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ::close(fd); // bound, never listened: a stale file
        ASSERT_TRUE(exists(path));
        // waitReady() probes the socket path that SimProcess made up itself, so a test that passes
        // its own path has to poll by hand.
        SimProcess sim({"--socket", path}, false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool connected = false;
        while (!connected && std::chrono::steady_clock::now() < deadline && sim.running()) {
            try {
                SocketTransport probe(path);
                connected = true;
            } catch (const std::exception&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        EXPECT_TRUE(connected) << sim.stderrText();
        // A second simulator on the same live socket refuses to start.
        SimProcess second({"--socket", path}, false);
        EXPECT_EQ(second.wait(), 1);
        EXPECT_NE(second.stderrText().find("another simulator"), std::string::npos);
        // The simulator must be gone before rmdir, which fails on a directory that still holds the
        // socket file.
        EXPECT_EQ(sim.terminate(), 0);
        ::rmdir(tmpl);
    }
    // A path that is not a socket is left alone.
    {
        char tmpl[] = "/tmp/camsim-file-XXXXXX";
        ASSERT_TRUE(::mkdtemp(tmpl));
        const std::string path = std::string(tmpl) + "/notes.txt";
        // The temporary stream is destroyed at the end of the statement, so the text is on file
        // before the simulator starts.
        std::ofstream(path) << "keep me";
        SimProcess blocked({"--socket", path}, false);
        EXPECT_EQ(blocked.wait(), 1);
        EXPECT_NE(blocked.stderrText().find("not a socket"), std::string::npos);
        std::ifstream in(path);
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, "keep me");
        ::unlink(path.c_str());
        ::rmdir(tmpl);
    }
}

TEST(CamsimSocket, SlowAnswers)
{
    SimProcess sim({"--delay", "150"});
    ASSERT_TRUE(sim.waitReady());
    SocketTransport socket(sim.socketPath());
    // The clock starts after connecting, so start-up time can't help to reach the limit of two
    // delays of 150 ms.
    const auto start = std::chrono::steady_clock::now();
    socket.exec({0x00, 0, 0, 0, 0, 0}, 0, {}, 0);
    socket.exec({0x00, 0, 0, 0, 0, 0}, 0, {}, 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST(CamsimSocket, CommandLine)
{
    {
        SimProcess help({"--help"}, false);
        EXPECT_EQ(help.wait(), 0);
        const std::string text = help.stdoutText();
        for (const char* option :
             {"--socket", "--model", "--verbose", "--refuse", "--nak", "--cancel-write", "--bad-checksum",
              "--ffff-checksum", "--drop-after-bytes", "--drop-after-packets", "--delay", "--card-pictures"})
            EXPECT_NE(text.find(option), std::string::npos) << option;
    }
    // Errors in the command line exit with 2, while a socket path that can't be used exits with 1.
    // SimProcess gets false here, or it would add a --socket option and hide the first case.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } bad[] = {
        {{}, "--socket PATH is required"},
        {{"--socket", "x", "--model", "VX-Z"}, "unknown model"},
        {{"--socket", "x", "--nak", "set"}, "KIND:NUMBER"},
        {{"--socket", "x", "--refuse", "action:2:0"}, "bad count"},
        {{"--socket", "x", "--card-pictures", "-1"}, "expected a number"},
        {{"--socket", "x", "--frobnicate"}, "unknown option"},
        {{"--socket", "x", "--delay"}, "needs a value"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.message);
        SimProcess p(c.args, false);
        EXPECT_EQ(p.wait(), 2);
        EXPECT_NE(p.stderrText().find(c.message), std::string::npos) << p.stderrText();
    }
}

TEST(CamsimSocket, VerboseLogsCommandBlocks)
{
    SimProcess sim({"--verbose"});
    ASSERT_TRUE(sim.waitReady());
    {
        SocketTransport socket(sim.socketPath());
        Host(socket).setIntOnce(7, 1);
    }
    EXPECT_EQ(sim.terminate(), 0);
    // The log is read after the process has ended, so that everything it wrote is in the file.
    const std::string log = sim.stderrText();
    // Bytes 6 to 9 hold the block length in big-endian order: 0x4C is 76, the 72 fixed bytes of a
    // command block plus a 4-byte value.
    EXPECT_NE(log.find("[C1 00 00 00 00 00 00 00 00 4C 00 00]"), std::string::npos) << log;
    EXPECT_NE(log.find("set reg 7 (flash) = 1 -> 06"), std::string::npos) << log;
}
