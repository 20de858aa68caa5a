// Downloading a picture of about 10 MB (an uncompressed TIFF) from the camera
// simulator: through libWrenDLL.so, and, as the ceiling, the same request /
// answer round trips of the same sizes written straight to the same socket
// without the library. The library's share is the difference of the two.
//
// Counters: MB/s of picture data, packets per download, and CPU time of the
// calling thread per packet (the library's own work plus its system calls).
#include "capture/SupportedCameras.h"
#include "tests/wrendll/SimulatorProcess.h"
#include "wrendll/include/WrenDLL.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <vector>

using namespace pixmira::wren::test;

namespace {

constexpr int32_t kTiffResolution = 38;

// prepareCamera fills these three before the benchmarks run: RawDownload connects through g_camera
// as it is constructed, and g_pictureSize sizes the picture buffers.
std::unique_ptr<SimulatorProcess> g_camera;
int32_t g_pictureSize = 0;
std::filesystem::path g_folder;

// Counts only the calling thread, so the simulator's work and the time spent blocked on the socket
// stay out. 2 s and 500000000 ns give 2.5.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// The user pointer must be the address of an int64_t, as both GetPicture calls here pass; the
// other arguments are ignored and each call counts as one packet.
void countPackets(int32_t, const int32_t*, void* user)
{
    ++*static_cast<int64_t*>(user);
}

void BM_LibraryDownload(benchmark::State& state)
{
    std::vector<uint8_t> picture(static_cast<size_t>(g_pictureSize));
    int64_t packets = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        GetPicture(0, g_pictureSize, picture.data(), &countPackets, &packets);
        cpu += threadCpuSeconds() - start;
        benchmark::DoNotOptimize(picture.data());
    }
    state.SetBytesProcessed(state.iterations() * g_pictureSize);
    state.counters["packets"] = static_cast<double>(packets) / static_cast<double>(state.iterations());
    state.counters["cpu_us_per_packet"] = cpu * 1e6 / static_cast<double>(packets);
}

// ---- The ceiling: the same exchanges as bare frames on the socket.

class RawLink {
public:
    explicit RawLink(const std::string& path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to the simulator");
    }
    ~RawLink() { ::close(fd_); }

    // One round trip: command block, data to the camera (out) or room for
    // data from it (inLength). Returns the bytes received.
    size_t request(const std::vector<uint8_t>& cdb, const uint8_t* out, uint32_t outLength, uint8_t* in,
                   uint32_t inLength)
    {
        // Bytes 0 to 3 are the magic, 4 the command length, 5 the direction, 8 to 11 the data
        // length and 12 onwards the command. With 28 bytes in all, a command may have at most 16;
        // cdb() builds 12.
        uint8_t header[28] = {'W', 'R', 'Q', '1'};
        header[4] = static_cast<uint8_t>(cdb.size());
        header[5] = outLength ? 1 : (inLength ? 2 : 0);
        const uint32_t length = outLength ? outLength : inLength;
        std::memcpy(header + 8, &length, 4);
        std::memcpy(header + 12, cdb.data(), cdb.size());
        // Header and data leave in one buffer, and since frame_ is a member its capacity is reused
        // by later requests.
        frame_.assign(header, header + sizeof header);
        frame_.insert(frame_.end(), out, out + outLength);
        writeAll(frame_.data(), frame_.size());
        uint8_t answer[44];
        readAll(answer, sizeof answer);
        // The answer states how many data bytes follow it; exactly that many are read, or the next
        // request would take leftovers for its answer. With 0, readAll never touches the pointer,
        // so it may be null.
        uint32_t got = 0;
        std::memcpy(&got, answer + 8, 4);
        readAll(in, got);
        return got;
    }

private:
    void writeAll(const uint8_t* p, size_t n)
    {
        while (n > 0) {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
            // connection into an error return, and so an exception, instead of a SIGPIPE that
            // would end the process.
            const ssize_t k = ::send(fd_, p, n, MSG_NOSIGNAL);
            if (k <= 0)
                throw std::runtime_error("send failed");
            p += k;
            n -= static_cast<size_t>(k);
        }
    }
    void readAll(uint8_t* p, size_t n)
    {
        while (n > 0) {
            const ssize_t k = ::recv(fd_, p, n, 0);
            if (k <= 0)
                throw std::runtime_error("recv failed");
            p += k;
            n -= static_cast<size_t>(k);
        }
    }

    int fd_ = -1;
    std::vector<uint8_t> frame_;
};

// The length sits big-endian in bytes 6 to 9, unlike the host-order length in the frame header:
// 40000 becomes 0, 0, 0x9C, 0x40.
std::vector<uint8_t> cdb(uint8_t opcode, uint32_t length)
{
    return {opcode,
            0,
            0,
            0,
            0,
            0,
            static_cast<uint8_t>(length >> 24),
            static_cast<uint8_t>(length >> 16),
            static_cast<uint8_t>(length >> 8),
            static_cast<uint8_t>(length),
            0,
            0};
}

struct RawDownload {
    RawLink link{g_camera->socket().string()};
    const uint8_t begin[16] = {0x0C, 0, 0, 0, 0x01, 0, 0xFF, 0x9F};
    std::vector<uint8_t> getData = std::vector<uint8_t>(72, 0); // get data register 14
    std::vector<uint8_t> ack = std::vector<uint8_t>(65, 0);
    // The answers land one after the other in a picture-sized buffer, so the
    // ceiling moves the picture's bytes to where a caller wants them, as the
    // library does (each answer's header is overwritten by the next one).
    std::vector<uint8_t> picture = std::vector<uint8_t>(static_cast<size_t>(g_pictureSize) + 40000);
    uint8_t small[16] = {};

    RawDownload()
    {
        // The first byte repeats the block's size, 64 bytes of header and the 8-byte packet, and
        // must agree with the 72 that run() sends; ack likewise has 64 bytes plus one.
        getData[0] = 72;
        getData[4] = 2;
        getData[6] = 0xFF;
        getData[7] = 0x9F;
        const uint8_t packet[8] = {0x1B, 0x43, 0, 0, 6, 14, 20, 0};
        std::memcpy(getData.data() + 64, packet, sizeof packet);
        ack[0] = 65;
        ack[4] = 2;
        ack[6] = 0xFF;
        ack[7] = 0x09;
        ack[64] = 6;
    }

    // One download of the current picture; returns the packets.
    int64_t run()
    {
        // Three exchanges ask for the picture, then each packet takes seven: its size, its block
        // and its acknowledgement, with the begin blocks and 14-byte reads around them. Ten
        // packets make 73 round trips.
        int64_t packets = 0;
        size_t offset = 0;
        link.request(cdb(0xC0, 16), begin, 16, nullptr, 0);
        link.request(cdb(0xC1, 72), getData.data(), 72, nullptr, 0);
        link.request(cdb(0xC3, 14), nullptr, 0, small, 14);
        for (bool last = false; !last;) {
            link.request(cdb(0xC0, 16), begin, 16, nullptr, 0);
            link.request(cdb(0xC4, 16), nullptr, 0, small, 16);
            uint32_t length = 0;
            std::memcpy(&length, small + 12, 4);
            uint8_t* block = picture.data() + offset;
            link.request(cdb(0xC2, length), nullptr, 0, block, length);
            // Byte 64, the first after the block's header, ends the loop when it is 3; that last
            // block is still acknowledged and counted.
            last = block[64] == 0x03;
            // The offset grows by the little-endian count in bytes 66 and 67, not by length: 0x00,
            // 0x80 adds 32768. The spare 40000 bytes of the buffer take what the last block has
            // beyond its count.
            offset += static_cast<size_t>(block[66] | (block[67] << 8));
            link.request(cdb(0xC3, 14), nullptr, 0, small, 14);
            link.request(cdb(0xC0, 16), begin, 16, nullptr, 0);
            link.request(cdb(0xC1, 65), ack.data(), 65, nullptr, 0);
            link.request(cdb(0xC3, 14), nullptr, 0, small, 14);
            ++packets;
        }
        return packets;
    }
};

void BM_RawSocketDownload(benchmark::State& state)
{
    RawDownload raw;
    int64_t packets = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        packets += raw.run();
        cpu += threadCpuSeconds() - start;
    }
    state.SetBytesProcessed(state.iterations() * g_pictureSize);
    state.counters["packets"] = static_cast<double>(packets) / static_cast<double>(state.iterations());
    state.counters["cpu_us_per_packet"] = cpu * 1e6 / static_cast<double>(packets);
}

// Raw and library downloads alternate, so that both see the same load on a
// shared machine; the counters compare their medians and their best runs.
void BM_LibraryOverRaw(benchmark::State& state)
{
    RawDownload raw;
    std::vector<uint8_t> picture(static_cast<size_t>(g_pictureSize));
    int64_t packets = 0;
    std::vector<double> rawTimes, libraryTimes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        raw.run();
        rawTimes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        start = std::chrono::steady_clock::now();
        GetPicture(0, g_pictureSize, picture.data(), &countPackets, &packets);
        libraryTimes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // Takes its vector by value, so sorting leaves the caller's in order. It needs at least one
    // element, which the fixed 200 iterations provide; of 200 it returns the 101st smallest.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double rawMedian = median(rawTimes);
    const double libraryMedian = median(libraryTimes);
    state.counters["raw_ms"] = rawMedian * 1e3;
    state.counters["library_ms"] = libraryMedian * 1e3;
    // 1.0 would mean the library costs nothing over the bare exchanges; 60 ms against 50 ms gives
    // 1.2.
    state.counters["ratio_median"] = libraryMedian / rawMedian;
    state.counters["ratio_best"] = *std::min_element(libraryTimes.begin(), libraryTimes.end()) /
                                   *std::min_element(rawTimes.begin(), rawTimes.end());
    state.counters["raw_MBps"] = g_pictureSize / rawMedian / 1e6;
    state.counters["library_MBps"] = g_pictureSize / libraryMedian / 1e6;
}

// The thread spends part of each download blocked on the simulator, so wall time, not CPU time,
// has to set the rates and the iteration count.
BENCHMARK(BM_RawSocketDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LibraryDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LibraryOverRaw)->Unit(benchmark::kMillisecond)->Iterations(200);

bool prepareCamera()
{
    g_folder = testFolder("bench");
    ::setenv("XDG_CONFIG_HOME", (g_folder / "config").c_str(), 1);
    g_camera = std::make_unique<SimulatorProcess>(g_folder / "cam.sock", std::vector<std::string>{"--model", "VX-E"});
    if (!g_camera->start())
        return false;
    ::setenv("WREN_SIMULATORS", g_camera->socket().c_str(), 1);
    pixmira::RegisterSupportedCameras();
    InitControl();
    // The calls that follow all use camera index 0, so exactly one camera must be found.
    if (GetPropCameraCount() != 1 || Connect(0) != 0)
        return false;
    // The resolution has to be set before the capture it applies to, and the size is read only
    // once a picture has been selected.
    SetPropResolution(0, kTiffResolution);
    Capture(0, 0, nullptr, nullptr);
    SetPropCurrentPicture(0, GetPropPicCount(0));
    g_pictureSize = GetPropPicSize(0);
    std::fprintf(stderr, "picture: %d bytes\n", g_pictureSize);
    return g_pictureSize > 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("PIXMIRA_BINARY_DIR"))
        ::setenv("PIXMIRA_BINARY_DIR", WREN_BENCH_BINARY_DIR, 1);
    benchmark::Initialize(&argc, argv);
    if (!prepareCamera()) {
        std::fprintf(stderr, "the simulated camera could not be prepared (is wren-camsim built?)\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The library lets go of the camera while the simulator still runs; the folder holding its
    // socket goes last.
    DisConnect(0);
    g_camera.reset();
    std::filesystem::remove_all(g_folder);
    return 0;
}
