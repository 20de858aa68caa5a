#pragma once
// Reads the simulated camera's analogue video output on a thread of its own
// and posts the luma of each frame to a LiveFrameMailbox while it wants
// frames, as the panel window does with the live video's display frames.

#include "capture/LiveFrames.h"
#include "video/virtualgrabber/SimVideoClient.h"

#include <filesystem>
#include <string>
#include <thread>

namespace pixmira::test {

class SimVideoPump {
public:
    SimVideoPump(const std::filesystem::path& socket, LiveFrameMailbox& box) : box_(box)
    {
        opened_ = client_.Open(socket.string(), wren::sim::video::Standard::PAL, error_);
        if (opened_)
            thread_ = std::thread([this] { run(); });
    }
    ~SimVideoPump()
    {
        client_.Interrupt();
        if (thread_.joinable())
            thread_.join();
    }
    SimVideoPump(const SimVideoPump&) = delete;
    SimVideoPump& operator=(const SimVideoPump&) = delete;

    bool opened() const { return opened_; }
    const std::string& error() const { return error_; }

private:
    void run()
    {
        TAnalogFrame frame;
        while (client_.Read(frame) == TSimVideoClient::TReadResult::Frame) {
            if (!box_.Wanted())
                continue;
            LiveFrame f;
            f.width = frame.Width;
            f.height = frame.Height;
            f.captureTimeNs = frame.CaptureTimeNs;
            f.grey.resize(static_cast<std::size_t>(f.width) * f.height);
            for (std::size_t i = 0; i < f.grey.size(); ++i)
                f.grey[i] = frame.Yuy2[2 * i];
            box_.Post(std::move(f));
        }
    }

    LiveFrameMailbox& box_;
    TSimVideoClient client_;
    bool opened_ = false;
    std::string error_;
    std::thread thread_;
};

} // namespace pixmira::test
