// The source element of the simulated analogue output ("pixmirasimsrc", in
// a pipeline to an appsink) against a hostile sender: odd and tiny frames
// first, a frame stalled in its middle when the pipeline stops or flushes,
// timestamps from anywhere, and a listener that never accepts.
#include "video/gst/SimVideoSource.h"

#include "tests/video/HostileVideoServer.h"

#include <chrono>
#include <future>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace pixmira {
namespace {

using test::ReturnsWithin;
using test::THostileConnection;
using test::THostileFrame;
using test::THostileVideoServer;

// PAL's frame time: a sender at the signal's pace.
constexpr int kFrameMs = 40;

// pixmirasimsrc device=PATH ! appsink, owned.
class TSourcePipeline {
public:
    // Registration has to come before the element is made, because the factory finds
    // "pixmirasimsrc" by name. Calling gst_init again for each pipeline does no harm.
    explicit TSourcePipeline(const std::string& socketPath)
    {
        gst_init(nullptr, nullptr);
        RegisterSimVideoPlugin();
        pipeline_ = gst_pipeline_new("hostile");
        GstElement* source = gst_element_factory_make("pixmirasimsrc", "source");
        sink_ = gst_element_factory_make("appsink", "sink");
        g_object_set(source, "device", socketPath.c_str(), nullptr);
        // Without sync the sink hands frames over as they come instead of waiting for the clock.
        // With two buffers at most and drop on, the oldest frame is discarded when the test pulls
        // slowly, so the source is never held back by the sink. A Pull() may therefore skip frames
        // the sender sent.
        g_object_set(sink_, "sync", FALSE, "max-buffers", 2u, "drop", TRUE, nullptr);
        // The bin takes over the floating references of both elements. Only the pipeline is
        // released in the destructor, and sink_ stays valid just as long as the pipeline does.
        gst_bin_add_many(GST_BIN(pipeline_), source, sink_, nullptr);
        gst_element_link(source, sink_);
    }
    ~TSourcePipeline()
    {
        // An element has to be back in the NULL state before its last reference goes. The state
        // change also ends the streaming thread, which could otherwise still be using the source.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }

    GstStateChangeReturn Set(GstState state) { return gst_element_set_state(pipeline_, state); }

    // A flush through the source, as a flushing seek makes one.
    bool Flush()
    {
        // The lookup returns a new reference, which is given back below once both events are sent.
        GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline_), "source");
        // The stop is sent only when the start was accepted. TRUE makes the running time start
        // over after the flush.
        const bool flushed = gst_element_send_event(source, gst_event_new_flush_start()) &&
                             gst_element_send_event(source, gst_event_new_flush_stop(TRUE));
        gst_object_unref(source);
        return flushed;
    }

    // The next frame's bytes, or nothing within 10 s.
    std::optional<std::vector<uint8_t>> Pull()
    {
        // A null sample means that the time ran out or that the stream has ended; Error() tells
        // the callers more about it.
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), 10 * GST_SECOND);
        if (sample == nullptr)
            return std::nullopt;
        GstMapInfo map;
        std::vector<uint8_t> bytes;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        // The bytes are copied while the buffer is mapped, since map.data is not valid after the
        // unmap. A buffer that cannot be mapped gives an empty vector, not nullopt.
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            bytes.assign(map.data, map.data + map.size);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        return bytes;
    }

    // The first error on the bus, "" when there is none.
    std::string Error()
    {
        GstBus* bus = gst_element_get_bus(pipeline_);
        // This does not wait: it takes what is already on the bus and throws away messages of
        // other kinds in front of the error. The error is removed too, so a second call reports
        // the next one.
        GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
        gst_object_unref(bus);
        if (message == nullptr)
            return "";
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        std::string text = error ? error->message : "?";
        g_clear_error(&error);
        gst_message_unref(message);
        return text;
    }

private:
    GstElement* pipeline_ = nullptr;
    GstElement* sink_ = nullptr;
};

// The sizes repeat until the pipeline closes, so it does not matter which of them the sink drops.
// Every frame pulled must come out at full size, whatever size it was sent in.
TEST(SimVideoSourceHostile, TinyOddFramesFirstAreScaledToTheGrabbersFrame)
{
    THostileVideoServer server("src-tiny");
    ASSERT_TRUE(server.Serve([](THostileConnection& c, int) {
        if (!c.ReadRequest())
            return;
        const std::pair<int, int> sizes[] = {{3, 1}, {1, 1}, {5, 3}, {9, 7}, {2, 1}, {7, 5}};
        for (uint32_t i = 0; !c.Stopping(); ++i)
            if (!c.SendFrame({.Width = sizes[i % 6].first, .Height = sizes[i % 6].second, .Sequence = i}) ||
                !c.Pause(kFrameMs))
                return;
    }));
    // Declared after the server, so it is destroyed first and closes its connection before the
    // server goes.
    TSourcePipeline pipeline(server.Path());
    // Only FAILURE is ruled out, because a pipeline with a sink may answer ASYNC until its first
    // frame has arrived.
    ASSERT_NE(pipeline.Set(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    for (int i = 0; i < 6; ++i) {
        const auto frame = pipeline.Pull();
        ASSERT_TRUE(frame.has_value()) << "frame " << i << ": " << pipeline.Error();
        // The size, 829440 bytes, is asserted before the bytes are indexed. In YUY2 (Y, U, Y, V)
        // the first byte and the last but one are luma, and the last is chroma, where 128 is
        // neutral.
        ASSERT_EQ(frame->size(), 720u * 576 * 2) << "YUY2 at the grabber's full size";
        EXPECT_EQ((*frame)[0], 120);
        EXPECT_EQ(frame->back(), 128);
        EXPECT_EQ((*frame)[frame->size() - 2], 120);
    }
}

// One whole frame gets the pipeline streaming, then the next one stops after 1000 bytes. At a byte
// every 100 ms the remaining 828440 or more would take about 23 hours, so a stop that returns in
// time cannot have waited for the frame's end.
TEST(SimVideoSourceHostile, StopEndsAtOnceWhileAFrameTrickles)
{
    THostileVideoServer server("src-trickle");
    ASSERT_TRUE(server.Serve([&](THostileConnection& c, int) {
        const auto frame = THostileConnection::Encode({.Width = 720, .Height = 576});
        if (!c.ReadRequest() || !c.Send(frame) || !c.Pause(kFrameMs) || !c.Send(frame.data(), 1000) ||
            !c.WaitUntilTaken())
            return;
        // Marked only once the client has taken the first 1000 bytes, so the stop falls inside the
        // frame and not before it.
        server.Mark("trickling");
        for (size_t i = 1000; i < frame.size() && c.Pause(100); ++i)
            if (!c.Send(&frame[i], 1))
                return;
    }));
    TSourcePipeline pipeline(server.Path());
    ASSERT_NE(pipeline.Set(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    ASSERT_TRUE(pipeline.Pull().has_value()) << pipeline.Error();
    ASSERT_TRUE(server.WaitForMark("trickling"));
    const auto started = std::chrono::steady_clock::now();
    const auto stopped = ReturnsWithin(20, [&] { return pipeline.Set(GST_STATE_NULL); });
    ASSERT_TRUE(stopped.has_value()) << "stopping waited for the trickled frame";
    EXPECT_EQ(*stopped, GST_STATE_CHANGE_SUCCESS);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    // The time is printed for information only; the limit that can fail the test is the one given
    // to ReturnsWithin.
    std::printf("stopped in %lld ms while a frame trickled\n", static_cast<long long>(ms));
}

TEST(SimVideoSourceHostile, FlushInsideAFrameGoesOnOverANewConnection)
{
    THostileVideoServer server("src-flush");
    ASSERT_TRUE(server.Serve([&](THostileConnection& c, int index) {
        if (!c.ReadRequest())
            return;
        // The first connection stays open after its half frame, so the sender does not end the
        // read. Later connections send luma 77, which tells their frames from those of the first.
        if (index == 0) {
            const auto frame = THostileConnection::Encode({.Width = 64, .Height = 48});
            if (c.Send(frame) && c.Pause(kFrameMs) && c.Send(frame.data(), frame.size() / 2) && c.WaitUntilTaken())
                server.Mark("half a frame");
            c.WaitUntilClosed();
            return;
        }
        for (uint32_t i = 0; c.SendFrame({.Width = 64, .Height = 48, .Sequence = i, .Luma = 77}); ++i)
            if (!c.Pause(kFrameMs))
                return;
    }));
    TSourcePipeline pipeline(server.Path());
    ASSERT_NE(pipeline.Set(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    // Takes the whole frame of the first connection, so the pull after the flush is not answered
    // by it.
    ASSERT_TRUE(pipeline.Pull().has_value()) << pipeline.Error();
    ASSERT_TRUE(server.WaitForMark("half a frame"));
    const auto flushed = ReturnsWithin(20, [&] { return pipeline.Flush(); });
    ASSERT_TRUE(flushed.has_value()) << "the flush waited for the stalled frame";
    const auto frame = pipeline.Pull();
    ASSERT_TRUE(frame.has_value()) << pipeline.Error();
    EXPECT_EQ((*frame)[0], 77) << "a frame of the new connection";
    // Two connections mean that the flush led to exactly one new one, and the empty error below
    // that the change was not reported as a failure.
    EXPECT_EQ(server.Accepted(), 2);
    EXPECT_EQ(pipeline.Error(), "");
}

TEST(SimVideoSourceHostile, TimestampsFromAnywhereKeepThePictureGoing)
{
    // One frame from far in the future (once it held back every later
    // frame), then times running back, then good ones.
    THostileVideoServer server("src-times");
    ASSERT_TRUE(server.Serve([](THostileConnection& c, int) {
        if (!c.ReadRequest())
            return;
        const uint64_t start = test::monotonicNowNs();
        for (uint32_t i = 0; !c.Stopping(); ++i) {
            // Frame 0 carries the start time, frame 1 the time 2^63, and frames 2 to 5 lie 2 to 5
            // seconds before the start. From frame 6 on the field is 0.
            const uint64_t time = i == 1 ? 1ull << 63 : i < 6 ? start - i * 1000000000ull : 0;
            if (!c.SendFrame({.Sequence = i, .TimeNs = time}) || !c.Pause(kFrameMs))
                return;
        }
    }));
    TSourcePipeline pipeline(server.Path());
    ASSERT_NE(pipeline.Set(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    // Ten pulls are more than the six frames with special times, so the picture has to go on after
    // them.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(pipeline.Pull().has_value()) << "frame " << i << ": " << pipeline.Error();
}

TEST(SimVideoSourceHostile, ListenerThatNeverAcceptsFailsTheStart)
{
    THostileVideoServer server("src-backlog");
    ASSERT_TRUE(server.ListenWithFullBacklog());
    TSourcePipeline pipeline(server.Path());
    const auto started = ReturnsWithin(20, [&] { return pipeline.Set(GST_STATE_PLAYING); });
    ASSERT_TRUE(started.has_value()) << "starting waited for a full backlog";
    // The failure comes back from the state change itself, so the connection is tried during the
    // start and not later in the streaming thread. The error is on the bus by then, which is why
    // Error() can find it without waiting.
    EXPECT_EQ(*started, GST_STATE_CHANGE_FAILURE);
    EXPECT_EQ(pipeline.Error(), "Could not open the video device.");
}

} // namespace
} // namespace pixmira
