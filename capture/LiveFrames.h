#pragma once
// Live video frames handed from the video's side to a camera sequence that
// waits for them (autofocus): the sequence must judge a frame taken after its
// last focus command reached the camera, never one taken before.
//
// Each frame carries the time it was captured (CLOCK_MONOTONIC, ns). The
// sequence notes the time a command's reply arrived and waits for a frame
// captured later: the camera had applied the command when it answered, so
// such a frame shows its effect. Frames are only kept while a sequence wants
// them, so that the video's side converts nothing the rest of the time.
//
// Threads: Post() from any thread (the video's); the waits from the sequence
// thread; Cancel() from any thread (the window's Esc).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace pixmira {

// A live frame as grey levels (the luma), rows packed.
struct LiveFrame {
    std::vector<uint8_t> grey;
    int width = 0;
    int height = 0;
    uint64_t captureTimeNs = 0;
};

class LiveFrameMailbox {
public:
    // True while a sequence waits for frames or is about to (Want()).
    bool Wanted() const;
    // A sequence starts or stops wanting frames; stopping drops the held one.
    void Want(bool on);
    // A frame arrived (ignored unless wanted).
    void Post(LiveFrame frame);

    enum class Wait { Frame, Cancelled, TimedOut };
    // Waits for a frame captured after `afterNs` and moves it into `out`.
    Wait WaitCapturedAfter(uint64_t afterNs, std::chrono::milliseconds timeout, LiveFrame& out);
    // Ends a wait at once, and every later one, until Reset().
    void Cancel();
    bool Cancelled() const;
    // Clears the cancel and the counts.
    void Reset();
    // Frames that arrived while wanted since Reset().
    int FramesReceived() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    bool wanted_ = false;
    bool cancelled_ = false;
    bool held_ = false;
    LiveFrame latest_;
    int received_ = 0;
};

// The mailbox wants frames while this lives; the video's side stops
// converting them afterwards.
class WantLiveFrames {
public:
    explicit WantLiveFrames(LiveFrameMailbox& mailbox) : mailbox_(mailbox) { mailbox_.Want(true); }
    ~WantLiveFrames() { mailbox_.Want(false); }
    WantLiveFrames(const WantLiveFrames&) = delete;
    WantLiveFrames& operator=(const WantLiveFrames&) = delete;

private:
    LiveFrameMailbox& mailbox_;
};

// Nanoseconds on CLOCK_MONOTONIC, the clock of the frames' capture times.
uint64_t MonotonicNanoseconds();

} // namespace pixmira
