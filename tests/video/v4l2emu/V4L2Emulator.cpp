// The emulated V4L2 grabber: a preloaded library that makes device nodes
// named in PIXMIRA_V4L2EMU_DEVICES exist for the process. It answers the
// calls v4l2src makes on them (stat, open, close, dup, ioctl, mmap, munmap,
// poll and ppoll, read): the device requests go to a TVirtualGrabber (the
// same device model as the simulated camera's grabber), the streaming
// requests are served here with memory-file buffers filled by a thread at
// the grabber's frame rate, from the simulator's analogue output or colour
// bars. Every other file and call passes through to the C library.
//
// An open node is one end of a socket pair: poll on it works with the real
// call, since the other end is written one byte per filled buffer (and read
// one per dequeued buffer); unplugging closes the other end, and the poll
// wrapper turns that hang-up into the error a vanished device reports.

#include "tests/video/v4l2emu/V4L2Emulator.h"

#include "video/virtualgrabber/FrameComposer.h"
#include "video/virtualgrabber/SimVideoClient.h"
#include "video/virtualgrabber/VirtualGrabber.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <set>
#include <signal.h>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace pixmira;

namespace {

// ------------------------------------------------------------ real calls ---

template <class F> F real(const char* name)
{
    // RTLD_NEXT looks only in the libraries loaded after this one, so it finds the C library's
    // function; a plain call by name would land in the wrapper below and recurse. The result is
    // null when no later library exports the name.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

using OpenFn = int (*)(const char*, int, ...);
using CloseFn = int (*)(int);
using DupFn = int (*)(int);
using IoctlFn = int (*)(int, unsigned long, ...);
using MmapFn = void* (*)(void*, size_t, int, int, int, off_t);
using MunmapFn = int (*)(void*, size_t);
using ReadFn = ssize_t (*)(int, void*, size_t);
using StatFn = int (*)(const char*, struct stat*);
using FstatFn = int (*)(int, struct stat*);
using PollFn = int (*)(pollfd*, nfds_t, int);
using PpollFn = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);

struct RealCalls {
    OpenFn open = real<OpenFn>("open");
    OpenFn open64 = real<OpenFn>("open64");
    CloseFn close = real<CloseFn>("close");
    DupFn dup = real<DupFn>("dup");
    IoctlFn ioctl = real<IoctlFn>("ioctl");
    MmapFn mmap = real<MmapFn>("mmap");
    MmapFn mmap64 = real<MmapFn>("mmap64");
    MunmapFn munmap = real<MunmapFn>("munmap");
    ReadFn read = real<ReadFn>("read");
    StatFn stat = real<StatFn>("stat");
    StatFn stat64 = real<StatFn>("stat64");
    FstatFn fstat = real<FstatFn>("fstat");
    FstatFn fstat64 = real<FstatFn>("fstat64");
    PollFn poll = real<PollFn>("poll");
    PpollFn ppoll = real<PpollFn>("ppoll");
};

const RealCalls& libc()
{
    static const RealCalls calls;
    return calls;
}

// ----------------------------------------------------------------- nodes ---

struct Node {
    std::string path;
    std::string card;
    unsigned minor = 0;
    std::shared_ptr<TVirtualGrabber> grabber;
    // Atomic because the producer raises the counters under the file's mutex while
    // pixmira_v4l2emu_frames reads them under the emulator's.
    std::atomic<long> filled{0};
    std::atomic<long> dropped{0};
};

struct Buffer {
    // A buffer goes round: VIDIOC_QBUF makes it Queued, the producer Done, VIDIOC_DQBUF Dequeued
    // again. Its index stands in OpenFile::queued or OpenFile::done while it has the matching
    // state, so state and queue change together under the file's mutex.
    enum class State { Dequeued, Queued, Done } state = State::Dequeued;
    uint32_t bytesUsed = 0;
    uint32_t sequence = 0;
    uint64_t timestampNs = 0;
    uint8_t* data = nullptr; // our own mapping, for filling
};

struct OpenFile {
    int id = 0;
    Node* node = nullptr;
    std::shared_ptr<TVirtualGrabber> grabber; // the one plugged in when opened
    int peer = -1;                            // the other end of the socket pair
    bool nonBlocking = false;
    int handles = 1; // descriptors that refer to this file (dup)

    // Guards the buffers, queues and flags below. Where both are needed, this one is taken before
    // Emulator::mutex, as fakeMmap does; the reverse order could deadlock.
    std::mutex mutex;
    std::condition_variable changed;
    int memfd = -1;
    size_t bufferSize = 0;
    size_t mappedBytes = 0;
    uint8_t* mapping = nullptr;
    std::vector<Buffer> buffers;
    std::deque<int> queued;
    std::deque<int> done;
    bool streaming = false;
    bool stopping = false;
    std::thread producer;
    std::unique_ptr<TSimVideoClient> client;
};

struct Emulator {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<Node>> nodes;
    std::map<int, std::shared_ptr<OpenFile>> files; // by descriptor
    std::map<std::string, long> calls;
    std::set<void*> mappings; // of buffers, made through a node
    bool log = false;
    int nextId = 1;
};

// Descriptors below this bound are looked up without the lock first.
constexpr int kFastFds = 65536;
// Zero-initialised, so a wrapper called early in the process gets false without building the
// emulator. A flag is set after the map entry is made, and the release store pairs with the
// acquire load in isFake.
std::atomic<bool> g_fake[kFastFds];

Emulator& emulator()
{
    static Emulator* e = [] {
        auto* made = new Emulator; // never destroyed: calls may come during exit
        if (const char* log = std::getenv("PIXMIRA_V4L2EMU_LOG"))
            made->log = std::strcmp(log, "1") == 0;
        // Entries are path=card, separated by ; or |, and read once. With
        // "/dev/a=One;x;/dev/b=Two" node /dev/a gets minor 40 and /dev/b 41, while x has no '='
        // and uses no number. A path that comes twice keeps the later card.
        const char* devices = std::getenv("PIXMIRA_V4L2EMU_DEVICES");
        std::string list = devices ? devices : "";
        unsigned minor = 40;
        size_t start = 0;
        while (start < list.size()) {
            const size_t end = std::min(list.find_first_of(";|", start), list.size());
            const std::string entry = list.substr(start, end - start);
            const size_t eq = entry.find('=');
            if (eq != std::string::npos && eq > 0) {
                auto node = std::make_unique<Node>();
                node->path = entry.substr(0, eq);
                node->card = entry.substr(eq + 1);
                node->minor = minor++;
                node->grabber = std::make_shared<TVirtualGrabber>(UsbGrabber(node->card));
                made->nodes[node->path] = std::move(node);
            }
            start = end + 1;
        }
        return made;
    }();
    return *e;
}

// Runs on wrapped calls throughout the process, so low descriptors cost one atomic load; only
// those from 65536 up take the lock. Negative ones, such as the -1 of an anonymous mapping, are
// not ours.
bool isFake(int fd)
{
    if (fd < 0)
        return false;
    if (fd < kFastFds)
        return g_fake[fd].load(std::memory_order_acquire);
    std::lock_guard lock(emulator().mutex);
    return emulator().files.count(fd) != 0;
}

// The shared pointer keeps the file alive for the caller after the lock is gone, even if another
// thread closes the descriptor meanwhile.
std::shared_ptr<OpenFile> fileOf(int fd)
{
    std::lock_guard lock(emulator().mutex);
    const auto it = emulator().files.find(fd);
    return it == emulator().files.end() ? nullptr : it->second;
}

// An unplugged node answers as if the path did not exist. The raw pointer stays valid, since nodes
// are added only while the emulator is built and not removed later.
Node* nodeAt(const char* path)
{
    if (path == nullptr)
        return nullptr;
    Emulator& e = emulator();
    std::lock_guard lock(e.mutex);
    const auto it = e.nodes.find(path);
    if (it == e.nodes.end() || it->second->grabber->Unplugged())
        return nullptr;
    return it->second.get();
}

// Takes the emulator's mutex itself, which is not recursive, so a caller must not hold it.
void count(const std::string& kind, const std::string& detail = {})
{
    Emulator& e = emulator();
    std::lock_guard lock(e.mutex);
    ++e.calls[kind];
    if (e.log)
        std::fprintf(stderr, "v4l2emu: %s %s\n", kind.c_str(), detail.c_str());
}

const char* requestName(unsigned long request)
{
    switch (request) {
// The #r quotes the argument as written, so the result is the request's name and not the number it
// expands to.
#define NAME(r)                                                                                                        \
    case r:                                                                                                            \
        return #r;
        NAME(VIDIOC_QUERYCAP)
        NAME(VIDIOC_ENUM_FMT)
        NAME(VIDIOC_G_FMT)
        NAME(VIDIOC_S_FMT)
        NAME(VIDIOC_TRY_FMT)
        NAME(VIDIOC_REQBUFS)
        NAME(VIDIOC_QUERYBUF)
        NAME(VIDIOC_QBUF)
        NAME(VIDIOC_DQBUF)
        NAME(VIDIOC_STREAMON)
        NAME(VIDIOC_STREAMOFF)
        NAME(VIDIOC_G_PARM)
        NAME(VIDIOC_S_PARM)
        NAME(VIDIOC_G_STD)
        NAME(VIDIOC_S_STD)
        NAME(VIDIOC_ENUMSTD)
        NAME(VIDIOC_QUERYSTD)
        NAME(VIDIOC_ENUMINPUT)
        NAME(VIDIOC_G_INPUT)
        NAME(VIDIOC_S_INPUT)
        NAME(VIDIOC_G_CTRL)
        NAME(VIDIOC_S_CTRL)
        NAME(VIDIOC_QUERYCTRL)
        NAME(VIDIOC_QUERYMENU)
        NAME(VIDIOC_ENUM_FRAMESIZES)
        NAME(VIDIOC_ENUM_FRAMEINTERVALS)
        NAME(VIDIOC_CREATE_BUFS)
        NAME(VIDIOC_EXPBUF)
        NAME(VIDIOC_CROPCAP)
        NAME(VIDIOC_G_SELECTION)
        NAME(VIDIOC_S_SELECTION)
        NAME(VIDIOC_G_CROP)
        NAME(VIDIOC_S_CROP)
        NAME(VIDIOC_SUBSCRIBE_EVENT)
        NAME(VIDIOC_UNSUBSCRIBE_EVENT)
        NAME(VIDIOC_DQEVENT)
        NAME(VIDIOC_G_EXT_CTRLS)
        NAME(VIDIOC_S_EXT_CTRLS)
        NAME(VIDIOC_TRY_EXT_CTRLS)
        NAME(VIDIOC_QUERY_EXT_CTRL)
        NAME(VIDIOC_ENUMAUDIO)
        NAME(VIDIOC_G_AUDIO)
        NAME(VIDIOC_G_TUNER)
        NAME(VIDIOC_G_FREQUENCY)
        NAME(VIDIOC_ENUMOUTPUT)
        NAME(VIDIOC_G_PRIORITY)
        NAME(VIDIOC_PREPARE_BUF)
#undef NAME
    default:
        return nullptr;
    }
}

uint64_t monotonicNow()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000ull + static_cast<uint64_t>(t.tv_nsec);
}

// ------------------------------------------------------------- streaming ---

void signalPeer(OpenFile& f)
{
    // One byte makes the application's end readable, which is what a real poll reports. The
    // producer holds the file's mutex here, so the send must not wait, and MSG_NOSIGNAL avoids a
    // SIGPIPE if the other end is closed.
    const char byte = 1;
    if (f.peer >= 0) [[maybe_unused]]
        ssize_t ignored = ::send(f.peer, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Needs the mutex held and the producer stopped, as that thread writes through Buffer::data. Only
// our own mapping goes: what the application mapped keeps the memory alive until it calls munmap.
void freeBuffers(OpenFile& f)
{
    if (f.mapping != nullptr)
        libc().munmap(f.mapping, f.mappedBytes);
    if (f.memfd >= 0)
        libc().close(f.memfd);
    f.mapping = nullptr;
    f.memfd = -1;
    f.buffers.clear();
    f.queued.clear();
    f.done.clear();
    f.mappedBytes = 0;
}

// Fills queued buffers with frames of the signal at the grabber's rate.
void produce(OpenFile* f)
{
    // The pointer f stays valid as long as this thread runs: stopStreaming joins it, and closeFake
    // calls that before it lets the file go.
    TFrameComposer composer(f->grabber->Description());
    TAnalogFrame frame;
    // Read when streaming starts, so that a test may start its simulator first.
    const char* sourceVariable = std::getenv("PIXMIRA_V4L2EMU_SOURCE");
    const std::string source = sourceVariable ? sourceVariable : "";
    uint32_t sequence = 0;
    uint64_t nextDue = 0;
    uint64_t patternClock = monotonicNow();
    while (true) {
        {
            std::lock_guard lock(f->mutex);
            if (f->stopping)
                return;
        }
        const TGrabberSnapshot snapshot = f->grabber->Snapshot();
        const auto signal = f->grabber->AnalogStandard();
        const auto timing = pixmira::wren::sim::video::timingOf(signal);
        // In nanoseconds: 25/1 frames a second give 40000000, 30000/1001 give 33366666.
        const uint64_t signalPeriod = 1000000000ull * timing.rateDenominator / timing.rateNumerator;
        // A frame of the signal: from the simulator, or colour bars on the
        // signal's own clock when there is none (or it went away).
        bool haveFrame = false;
        if (!source.empty() && f->client) {
            // Tried again on each round while the client is not open, so a simulator that starts
            // late or comes back is picked up; until then the fallback below supplies the frame.
            if (!f->client->IsOpen()) {
                std::string error;
                f->client->Open(source, signal, error);
            }
            if (f->client->IsOpen()) {
                const auto result = f->client->Read(frame);
                if (result == TSimVideoClient::TReadResult::Interrupted)
                    continue;
                haveFrame = result == TSimVideoClient::TReadResult::Frame;
            }
        }
        if (!haveFrame) {
            // Sleeping until an absolute time keeps the time spent on composing from adding up as
            // drift. A thread more than ten periods behind, 400 ms at 25 frames a second, starts
            // from the present instead of sending a burst to catch up.
            patternClock += signalPeriod;
            const timespec due{static_cast<time_t>(patternClock / 1000000000ull),
                               static_cast<long>(patternClock % 1000000000ull)};
            ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
            if (monotonicNow() > patternClock + 10 * signalPeriod)
                patternClock = monotonicNow();
            MakeTestPattern(frame, timing.width, timing.height, sequence);
            if (!source.empty()) {
                // Plugged into a simulator that is not there: no signal, black.
                for (size_t i = 0; i < frame.Yuy2.size(); i += 2) {
                    // YUY2 alternates luma and chroma bytes: luma 16 is black in video range,
                    // chroma 128 is no colour.
                    frame.Yuy2[i] = 16;
                    frame.Yuy2[i + 1] = 128;
                }
            }
            frame.CaptureTimeNs = monotonicNow();
        }
        // The grabber's own frame rate leaves frames of the signal out.
        const uint64_t interval = 1000000000ull * snapshot.Format.FrameNumerator / snapshot.Format.FrameDenominator;
        // With a signal period of 40 ms, an interval of 100 ms and nextDue at 200, the frames at
        // 120 and 160 are left out (140 and 180 are below 200) and the one at 200 is taken. The
        // half period of tolerance lets a frame pass that comes slightly before its due time.
        if (frame.CaptureTimeNs + signalPeriod / 2 < nextDue)
            continue;
        // Adding the interval to the due time keeps the mean rate; the max moves on to the frame's
        // time after a gap, so missed frames are not made up for.
        nextDue = std::max(nextDue + interval, frame.CaptureTimeNs);

        std::unique_lock lock(f->mutex);
        // Looked at again under the lock that stays held while the buffer is filled: once
        // stopStreaming has set the flag, no further buffer is touched.
        if (f->stopping)
            return;
        // Counted before the check for a free buffer, so a dropped frame leaves a gap in the
        // sequence numbers that the application can see.
        const uint32_t thisSequence = sequence++;
        if (f->queued.empty()) {
            ++f->node->dropped;
            continue;
        }
        const int index = f->queued.front();
        f->queued.pop_front();
        Buffer& b = f->buffers[static_cast<size_t>(index)];
        // When composing fails the buffer is still delivered, zeroed, so that no old picture
        // shows.
        if (!composer.Compose(frame, snapshot, b.data, f->bufferSize))
            std::memset(b.data, 0, f->bufferSize);
        b.bytesUsed = std::min<uint32_t>(snapshot.Format.SizeImage, static_cast<uint32_t>(f->bufferSize));
        b.sequence = thisSequence;
        b.timestampNs = frame.CaptureTimeNs;
        b.state = Buffer::State::Done;
        f->done.push_back(index);
        ++f->node->filled;
        signalPeer(*f);
        f->changed.notify_all();
    }
}

// Expects the lock held and returns with it held, but lets it go while joining, because the
// producer needs the mutex to see the stopping flag. Callers must not rely on state read before
// the call. Without streaming it does nothing.
void stopStreaming(OpenFile& f, std::unique_lock<std::mutex>& lock)
{
    if (!f.streaming)
        return;
    f.stopping = true;
    if (f.client)
        f.client->Interrupt();
    f.changed.notify_all();
    std::thread producer = std::move(f.producer);
    lock.unlock();
    if (producer.joinable())
        producer.join();
    lock.lock();
    // Only after the join, since the producer uses the client without the lock.
    f.client.reset();
    f.streaming = false;
    f.stopping = false;
    // Every buffer goes back to the application; the readiness bytes with them.
    for (Buffer& b : f.buffers)
        b.state = Buffer::State::Dequeued;
    f.queued.clear();
    f.done.clear();
}

// The offset is the byte position in the memory file, which the application hands back to mmap.
// With 4096-byte pages an image of 829440 bytes takes 831488, so buffer 2 starts at 1662976;
// length is the rounded size, bytesused the image.
void fillBuffer(const OpenFile& f, int index, v4l2_buffer& b)
{
    const Buffer& buffer = f.buffers[static_cast<size_t>(index)];
    const uint32_t type = b.type;
    std::memset(&b, 0, sizeof b);
    b.index = static_cast<uint32_t>(index);
    b.type = type;
    b.memory = V4L2_MEMORY_MMAP;
    b.m.offset = static_cast<uint32_t>(static_cast<size_t>(index) * f.bufferSize);
    b.length = static_cast<uint32_t>(f.bufferSize);
    b.bytesused = buffer.bytesUsed;
    b.field = V4L2_FIELD_NONE;
    b.sequence = buffer.sequence;
    b.flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | V4L2_BUF_FLAG_TSTAMP_SRC_SOE;
    if (buffer.state == Buffer::State::Queued)
        b.flags |= V4L2_BUF_FLAG_QUEUED;
    if (buffer.state == Buffer::State::Done)
        b.flags |= V4L2_BUF_FLAG_DONE;
    // For example, 12345678901 ns become 12 s and 345678 µs.
    b.timestamp.tv_sec = static_cast<time_t>(buffer.timestampNs / 1000000000ull);
    b.timestamp.tv_usec = static_cast<suseconds_t>(buffer.timestampNs % 1000000000ull / 1000);
}

int streamingIoctl(int fd, OpenFile& f, unsigned long request, void* arg)
{
    std::unique_lock lock(f.mutex);
    if (f.grabber->Unplugged())
        return -ENODEV;
    switch (request) {
    case VIDIOC_REQBUFS: {
        auto* r = static_cast<v4l2_requestbuffers*>(arg);
        if (r->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return -EINVAL;
        r->capabilities = V4L2_BUF_CAP_SUPPORTS_MMAP;
        if (r->memory != V4L2_MEMORY_MMAP)
            return -EINVAL;
        // The producer must be gone before its buffers are unmapped. A request for zero buffers
        // ends after this: they are released and the grabber is told that this handle no longer
        // streams.
        stopStreaming(f, lock);
        freeBuffers(f);
        if (r->count == 0) {
            f.grabber->EndStreaming(f.id);
            return 0;
        }
        if (!f.grabber->BeginStreaming(f.id))
            return -EBUSY;
        const TGrabberSnapshot snapshot = f.grabber->Snapshot();
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        // Rounded up to whole pages, because mmap accepts only page-aligned offsets and each
        // buffer is mapped at its own.
        f.bufferSize = (snapshot.Format.SizeImage + page - 1) / page * page;
        // The number granted can differ from the number asked for (1 becomes 2, 100 becomes 32)
        // and is written back to count.
        const uint32_t buffers = std::clamp<uint32_t>(r->count, 2, 32);
        f.mappedBytes = f.bufferSize * buffers;
        f.memfd = ::memfd_create("v4l2emu", MFD_CLOEXEC);
        if (f.memfd < 0 || ::ftruncate(f.memfd, static_cast<off_t>(f.mappedBytes)) != 0)
            return -ENOMEM;
        void* mapping = libc().mmap(nullptr, f.mappedBytes, PROT_READ | PROT_WRITE, MAP_SHARED, f.memfd, 0);
        if (mapping == MAP_FAILED) {
            freeBuffers(f);
            return -ENOMEM;
        }
        f.mapping = static_cast<uint8_t*>(mapping);
        f.buffers.resize(buffers);
        for (uint32_t i = 0; i < buffers; ++i)
            f.buffers[i].data = f.mapping + i * f.bufferSize;
        r->count = buffers;
        return 0;
    }
    case VIDIOC_QUERYBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->index >= f.buffers.size())
            return -EINVAL;
        fillBuffer(f, static_cast<int>(b->index), *b);
        return 0;
    }
    case VIDIOC_QBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        // Only a dequeued buffer may be queued; otherwise a second VIDIOC_QBUF would put its index
        // in the queue twice.
        if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->memory != V4L2_MEMORY_MMAP || b->index >= f.buffers.size() ||
            f.buffers[b->index].state != Buffer::State::Dequeued)
            return -EINVAL;
        f.buffers[b->index].state = Buffer::State::Queued;
        f.queued.push_back(static_cast<int>(b->index));
        fillBuffer(f, static_cast<int>(b->index), *b);
        return 0;
    }
    case VIDIOC_DQBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || !f.streaming)
            return -EINVAL;
        // A wake-up does not by itself mean that a buffer is done, so the conditions are checked
        // again each time. The wait gives up the mutex, which lets the producer finish a buffer.
        while (f.done.empty()) {
            if (f.nonBlocking)
                return -EAGAIN;
            f.changed.wait(lock);
            if (f.grabber->Unplugged())
                return -ENODEV;
            if (!f.streaming)
                return -EINVAL;
        }
        const int index = f.done.front();
        f.done.pop_front();
        f.buffers[static_cast<size_t>(index)].state = Buffer::State::Dequeued;
        // Takes back the byte sent for this buffer, so the node stops polling readable once done
        // is empty.
        char byte;
        [[maybe_unused]] ssize_t ignored = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        fillBuffer(f, index, *b);
        return 0;
    }
    case VIDIOC_STREAMON: {
        if (*static_cast<int*>(arg) != V4L2_BUF_TYPE_VIDEO_CAPTURE || f.buffers.empty())
            return -EINVAL;
        if (f.streaming)
            return 0;
        f.streaming = true;
        f.stopping = false;
        // The client is made before the thread starts, so stopStreaming finds it there to
        // interrupt. The producer blocks on the mutex until this request returns.
        if (const char* source = std::getenv("PIXMIRA_V4L2EMU_SOURCE"); source && *source)
            f.client = std::make_unique<TSimVideoClient>();
        f.producer = std::thread(produce, &f);
        return 0;
    }
    case VIDIOC_STREAMOFF: {
        if (*static_cast<int*>(arg) != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return -EINVAL;
        stopStreaming(f, lock);
        // The readiness bytes of frames nobody dequeued go too.
        char drain[64];
        while (::recv(fd, drain, sizeof drain, MSG_DONTWAIT) > 0) {
        }
        return 0;
    }
    default:
        return -ENOTTY;
    }
}

// Must name the same requests as the switch in streamingIoctl; the others go to the grabber's
// Ioctl.
bool isStreamingRequest(unsigned long request)
{
    return request == VIDIOC_REQBUFS || request == VIDIOC_QUERYBUF || request == VIDIOC_QBUF ||
           request == VIDIOC_DQBUF || request == VIDIOC_STREAMON || request == VIDIOC_STREAMOFF;
}

int fakeIoctl(int fd, unsigned long request, void* arg)
{
    const char* name = requestName(request);
    count("ioctl");
    count(name ? name : "unknown", name ? "" : std::to_string(request));
    const auto f = fileOf(fd);
    if (!f)
        return -EBADF;
    // Checked here once, since the streaming handlers dereference arg without a test of their own.
    if (arg == nullptr)
        return -EFAULT;
    if (isStreamingRequest(request))
        return streamingIoctl(fd, *f, request, arg);
    if (request == VIDIOC_S_FMT || request == VIDIOC_S_STD) {
        // A format change needs the buffers released first, as in a driver.
        std::lock_guard lock(f->mutex);
        if (!f->buffers.empty() && request == VIDIOC_S_FMT)
            return -EBUSY;
    }
    return f->grabber->Ioctl(request, arg, f->id);
}

int openNode(Node& node, int flags)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    // Both ends are created close-on-exec; the application's end loses the flag unless it asked
    // for it, while the peer keeps it and so does not leak into a started program.
    if ((flags & O_CLOEXEC) == 0)
        ::fcntl(pair[0], F_SETFD, 0);
    auto file = std::make_shared<OpenFile>();
    file->node = &node;
    // After a replug the node has a new grabber, while files opened before keep the unplugged one
    // and go on reporting ENODEV.
    file->grabber = node.grabber;
    file->peer = pair[1];
    file->nonBlocking = (flags & O_NONBLOCK) != 0;
    Emulator& e = emulator();
    std::lock_guard lock(e.mutex);
    file->id = e.nextId++;
    e.files[pair[0]] = file;
    if (pair[0] < kFastFds)
        g_fake[pair[0]].store(true, std::memory_order_release);
    return pair[0];
}

// Closing one of several dup'ed descriptors only removes its entry. The last one takes the file
// down in order: producer stopped, buffers released, the grabber's stream ended, the peer closed.
// The file's mutex is taken only after the emulator's is released.
void closeFake(int fd)
{
    std::shared_ptr<OpenFile> file;
    {
        Emulator& e = emulator();
        std::lock_guard lock(e.mutex);
        const auto it = e.files.find(fd);
        if (it == e.files.end())
            return;
        file = it->second;
        e.files.erase(it);
        if (fd < kFastFds)
            g_fake[fd].store(false, std::memory_order_release);
        if (--file->handles > 0)
            return;
    }
    std::unique_lock lock(file->mutex);
    stopStreaming(*file, lock);
    freeBuffers(*file);
    file->grabber->EndStreaming(file->id);
    if (file->peer >= 0)
        libc().close(file->peer);
    file->peer = -1;
}

// Returns 0 for a node of ours and 1 for any other path, which the wrappers pass to the C library.
// A character device with major 81, the number of video devices on Linux, lets a program that
// checks S_ISCHR accept the node.
int fakeStat(const char* path, struct stat* st)
{
    Node* node = nodeAt(path);
    if (node == nullptr)
        return 1; // not ours
    count("stat", path);
    std::memset(st, 0, sizeof *st);
    st->st_mode = S_IFCHR | 0660;
    st->st_rdev = makedev(81, node->minor);
    st->st_nlink = 1;
    return 0;
}

// A result of -ENODEV becomes errno ENODEV and a return of -1; zero and above pass unchanged.
int withErrno(int result)
{
    if (result < 0) {
        errno = -result;
        return -1;
    }
    return result;
}

int fakeOpen(const char* path, int flags, bool& handled)
{
    Emulator& e = emulator();
    bool known;
    {
        std::lock_guard lock(e.mutex);
        known = path != nullptr && e.nodes.count(path) != 0;
    }
    // Tells the two kinds of -1 apart: an unknown path is left to the C library, while a known but
    // unplugged node fails with ENOENT here.
    handled = known;
    if (!known)
        return -1;
    count("open", path);
    Node* node = nodeAt(path);
    if (node == nullptr) {
        errno = ENOENT;
        return -1;
    }
    return openNode(*node, flags);
}

int pollFixup(pollfd* fds, nfds_t n, std::vector<short>& requested)
{
    // Counted afresh over real and fake descriptors, as rewriting revents can change how many are
    // ready: an unplugged device reports POLLERR even when the real call timed out.
    int ready = 0;
    for (nfds_t i = 0; i < n; ++i) {
        if (isFake(fds[i].fd)) {
            const auto f = fileOf(fds[i].fd);
            short revents = 0;
            if (!f || f->grabber->Unplugged() || (fds[i].revents & POLLHUP))
                revents = POLLERR;
            else if (fds[i].revents & POLLIN)
                revents = static_cast<short>((POLLIN | POLLRDNORM) & requested[i]);
            fds[i].revents = revents;
            fds[i].events = requested[i];
        }
        if (fds[i].revents != 0)
            ++ready;
    }
    return ready;
}

bool prepareFakePoll(pollfd* fds, nfds_t n, std::vector<short>& requested)
{
    bool any = false;
    requested.resize(n);
    for (nfds_t i = 0; i < n; ++i) {
        requested[i] = fds[i].events;
        if (isFake(fds[i].fd)) {
            any = true;
            // The socket end is writable nearly always, so passing on a POLLOUT would end the wait
            // at once. Only POLLIN is asked for; a hang-up is reported without asking.
            fds[i].events = POLLIN;
        }
    }
    return any;
}

} // namespace

namespace {

// A poll over fake descriptors waits with the real call and reports what
// the devices have.
template <class Call> int pollWith(pollfd* fds, nfds_t n, Call call)
{
    std::vector<short> requested;
    if (!prepareFakePoll(fds, n, requested))
        return call();
    count("poll");
    const int result = call();
    if (result < 0) {
        for (nfds_t i = 0; i < n; ++i)
            fds[i].events = requested[i];
        return result;
    }
    return pollFixup(fds, n, requested);
}

} // namespace

// ------------------------------------------------------------ interposers --

extern "C" {

// The mode argument exists only with O_CREAT or O_TMPFILE.
static mode_t modeOf(int flags, va_list args)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

static int openWith(OpenFn real, const char* path, int flags, mode_t mode)
{
    bool handled = false;
    const int fd = fakeOpen(path, flags, handled);
    return handled ? fd : real(path, flags, mode);
}

__attribute__((visibility("default"))) int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return openWith(libc().open, path, flags, mode);
}

__attribute__((visibility("default"))) int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return openWith(libc().open64, path, flags, mode);
}

// With _FORTIFY_SOURCE the glibc headers can turn an open without a mode into this function, which
// would otherwise go past the wrappers above; __open64_2 is the same for open64.
__attribute__((visibility("default"))) int __open_2(const char* path, int flags)
{
    return open(path, flags);
}

__attribute__((visibility("default"))) int __open64_2(const char* path, int flags)
{
    return open64(path, flags);
}

__attribute__((visibility("default"))) int close(int fd)
{
    // The entry goes before the real close: once the number is free another thread may get it for
    // a file of its own, which must not be taken for a node.
    if (isFake(fd)) {
        count("close");
        closeFake(fd);
    }
    return libc().close(fd);
}

__attribute__((visibility("default"))) int dup(int fd)
{
    const int copy = libc().dup(fd);
    if (copy >= 0 && isFake(fd)) {
        count("dup");
        Emulator& e = emulator();
        std::lock_guard lock(e.mutex);
        const auto it = e.files.find(fd);
        // Looked up again under the lock, as another thread may have closed fd since isFake. Both
        // descriptors then share one OpenFile, which is torn down when the last of them is closed.
        if (it != e.files.end()) {
            ++it->second->handles;
            e.files[copy] = it->second;
            if (copy < kFastFds)
                g_fake[copy].store(true, std::memory_order_release);
        }
    }
    return copy;
}

__attribute__((visibility("default"))) int ioctl(int fd, unsigned long request, ...)
{
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    if (isFake(fd))
        return withErrno(fakeIoctl(fd, request, arg));
    return libc().ioctl(fd, request, arg);
}

// The socket cannot be mapped, so the memory file takes its place, at the offset that fillBuffer
// reported. Ranges past the buffers are refused with EINVAL, as is a map before VIDIOC_REQBUFS.
static void* fakeMmap(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    count("mmap");
    const auto f = fileOf(fd);
    if (!f) {
        errno = EBADF;
        return MAP_FAILED;
    }
    std::lock_guard lock(f->mutex);
    if (f->memfd < 0 || offset < 0 || static_cast<size_t>(offset) + length > f->mappedBytes) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    void* mapped = libc().mmap(address, length, protection, flags, f->memfd, offset);
    if (mapped != MAP_FAILED) {
        Emulator& e = emulator();
        std::lock_guard emulatorLock(e.mutex);
        e.mappings.insert(mapped);
    }
    return mapped;
}

__attribute__((visibility("default"))) void* mmap(void* address, size_t length, int protection, int flags, int fd,
                                                  off_t offset)
{
    if (isFake(fd))
        return fakeMmap(address, length, protection, flags, fd, offset);
    return libc().mmap(address, length, protection, flags, fd, offset);
}

__attribute__((visibility("default"))) void* mmap64(void* address, size_t length, int protection, int flags, int fd,
                                                    off_t offset)
{
    if (isFake(fd))
        return fakeMmap(address, length, protection, flags, fd, offset);
    return libc().mmap64(address, length, protection, flags, fd, offset);
}

__attribute__((visibility("default"))) int munmap(void* address, size_t length)
{
    {
        Emulator& e = emulator();
        std::lock_guard lock(e.mutex);
        // Counts only mappings made through a node; unmapping any other address passes uncounted.
        // count() is not used, as it would take the same mutex again.
        if (e.mappings.erase(address) != 0)
            ++e.calls["munmap"];
    }
    return libc().munmap(address, length);
}

__attribute__((visibility("default"))) ssize_t read(int fd, void* buffer, size_t size)
{
    if (isFake(fd)) {
        count("read");
        errno = EINVAL; // the grabber streams; it has no read interface
        return -1;
    }
    return libc().read(fd, buffer, size);
}

__attribute__((visibility("default"))) int stat(const char* path, struct stat* st)
{
    const int fake = fakeStat(path, st);
    return fake == 1 ? libc().stat(path, st) : fake;
}

__attribute__((visibility("default"))) int stat64(const char* path, struct stat64* st)
{
    // On 64-bit systems struct stat64 and struct stat are the same.
    static_assert(sizeof(struct stat64) == sizeof(struct stat));
    auto* plain = reinterpret_cast<struct stat*>(st);
    const int fake = fakeStat(path, plain);
    return fake == 1 ? libc().stat64(path, plain) : fake;
}

__attribute__((visibility("default"))) int fstat(int fd, struct stat* st)
{
    // The same type and device number as fakeStat gives for the path, so a program comparing the
    // two finds one device.
    if (isFake(fd)) {
        const auto f = fileOf(fd);
        count("fstat");
        std::memset(st, 0, sizeof *st);
        st->st_mode = S_IFCHR | 0660;
        st->st_rdev = makedev(81, f ? f->node->minor : 0);
        return 0;
    }
    return libc().fstat(fd, st);
}

__attribute__((visibility("default"))) int fstat64(int fd, struct stat64* st)
{
    auto* plain = reinterpret_cast<struct stat*>(st);
    if (isFake(fd))
        return fstat(fd, plain);
    return libc().fstat64(fd, plain);
}

__attribute__((visibility("default"))) int poll(pollfd* fds, nfds_t n, int timeout)
{
    return pollWith(fds, n, [&] { return libc().poll(fds, n, timeout); });
}

__attribute__((visibility("default"))) int ppoll(pollfd* fds, nfds_t n, const timespec* timeout, const sigset_t* mask)
{
    return pollWith(fds, n, [&] { return libc().ppoll(fds, n, timeout, mask); });
}

// --------------------------------------------------------------- controls --

__attribute__((visibility("default"))) void pixmira_v4l2emu_unplug(const char* node)
{
    Emulator& e = emulator();
    std::vector<std::shared_ptr<OpenFile>> open;
    {
        std::lock_guard lock(e.mutex);
        const auto it = e.nodes.find(node ? node : "");
        if (it == e.nodes.end())
            return;
        it->second->grabber->Unplug();
        // Files are collected with the emulator's mutex held and handled after it is released,
        // which keeps the lock order. A dup'ed file turns up more than once, and a repeated
        // shutdown changes nothing.
        for (const auto& [fd, file] : e.files)
            if (file->node == it->second.get())
                open.push_back(file);
    }
    // Whoever waits on a handle wakes up and finds the device gone.
    for (const auto& file : open) {
        std::lock_guard lock(file->mutex);
        if (file->peer >= 0)
            ::shutdown(file->peer, SHUT_RDWR);
        file->changed.notify_all();
    }
}

__attribute__((visibility("default"))) void pixmira_v4l2emu_replug(const char* node)
{
    // Path, card, minor and frame counters stay; only the grabber is new. A program has to open
    // the node again to reach it.
    Emulator& e = emulator();
    std::lock_guard lock(e.mutex);
    const auto it = e.nodes.find(node ? node : "");
    if (it != e.nodes.end())
        it->second->grabber = std::make_shared<TVirtualGrabber>(UsbGrabber(it->second->card));
}

__attribute__((visibility("default"))) long pixmira_v4l2emu_calls(const char* kind)
{
    Emulator& e = emulator();
    std::lock_guard lock(e.mutex);
    // Kinds are the strings given to count(), such as "open", "poll" or "VIDIOC_QBUF", and
    // "munmap"; one not seen yet gives 0.
    const auto it = e.calls.find(kind ? kind : "");
    return it == e.calls.end() ? 0 : it->second;
}

__attribute__((visibility("default"))) long pixmira_v4l2emu_frames(const char* node, int dropped)
{
    Emulator& e = emulator();
    std::lock_guard lock(e.mutex);
    const auto it = e.nodes.find(node ? node : "");
    if (it == e.nodes.end())
        return -1;
    // Totals over all opens of the node, kept across a replug; an unknown path has already given
    // -1.
    return dropped ? it->second->dropped.load() : it->second->filled.load();
}

} // extern "C"
