// The client of the simulated analogue output against a hostile source:
// odd and tiny frames, malformed headers, frames stalled or trickled in
// their middle, an interrupt inside a frame, listeners that never accept or
// never answer, timestamps from anywhere and frames as fast as they go.
#include "video/virtualgrabber/SimVideoClient.h"

#include "tests/video/HostileVideoServer.h"
#include "video/virtualgrabber/FrameComposer.h"
#include "video/virtualgrabber/VirtualGrabber.h"

#include <future>
#include <gtest/gtest.h>

namespace pixmira {
namespace {

using test::ReturnsWithin;
using test::THostileConnection;
using test::THostileFrame;
using test::THostileVideoServer;
using Result = TSimVideoClient::TReadResult;
constexpr auto kPal = pixmira::wren::sim::video::Standard::PAL;

TEST(SimVideoClientHostile, TinyAndOddFramesAreTakenAndComposed)
{
    // The frame that once read past its row: 3 x 1, scaled up to the
    // grabber's full frame, first on the connection.
    std::vector<std::pair<int, int>> sizes = {{3, 1}};
    for (int w = 1; w <= 9; ++w)
        for (int h : {1, 2, 3})
            sizes.emplace_back(w, h);
    THostileVideoServer server("tiny");
    ASSERT_TRUE(server.Serve([&](THostileConnection& c, int) {
        if (!c.ReadRequest())
            return;
        uint32_t sequence = 0;
        for (const auto& [w, h] : sizes)
            if (!c.SendFrame({.Width = w, .Height = h, .Sequence = sequence++}))
                return;
        c.WaitUntilClosed();
    }));
    TSimVideoClient client;
    std::string error;
    ASSERT_TRUE(client.Open(server.Path(), kPal, error)) << error;
    const TGrabberDescription description = SimulatedGrabber();
    TVirtualGrabber grabber(description);
    TFrameComposer composer(description);
    const TGrabberSnapshot snapshot = grabber.Snapshot();
    std::vector<uint8_t> out(snapshot.Format.SizeImage);
    for (const auto& [w, h] : sizes) {
        TAnalogFrame frame;
        ASSERT_EQ(client.Read(frame), Result::Frame) << w << " x " << h;
        EXPECT_EQ(frame.Width, w);
        EXPECT_EQ(frame.Height, h);
        ASSERT_EQ(frame.Yuy2.size(), static_cast<size_t>(w * h * 2));
        EXPECT_TRUE(composer.Compose(frame, snapshot, out.data(), out.size())) << w << " x " << h;
        EXPECT_EQ(out[0], 120);
        EXPECT_EQ(out[out.size() - 2], 120);
    }
}

TEST(SimVideoClientHostile, MalformedHeadersCloseTheConnection)
{
    const std::vector<std::pair<const char*, THostileFrame>> cases = {
        {"width 0", {.Width = 0, .Height = 4, .Bytes = 2}},
        {"height 0", {.Width = 4, .Height = 0, .Bytes = 2}},
        {"bytes short of the size", {.Width = 4, .Height = 4, .Bytes = 30}},
        {"bytes beyond the size", {.Width = 4, .Height = 4, .Bytes = 34}},
        {"wider than any frame", {.Width = 4000, .Height = 1}},
        {"taller than any frame", {.Width = 1, .Height = 2000}},
        {"another picture code", {.FourCC = "UYVY"}},
        {"another magic", {.Magic = "WVF2"}},
    };
    for (const auto& [what, header] : cases) {
        THostileVideoServer server("malformed");
        ASSERT_TRUE(server.Serve([&, header = header](THostileConnection& c, int) {
            if (c.ReadRequest() && c.SendFrame({}) && c.SendFrame(header))
                c.WaitUntilClosed();
        }));
        TSimVideoClient client;
        std::string error;
        ASSERT_TRUE(client.Open(server.Path(), kPal, error)) << error;
        TAnalogFrame frame;
        EXPECT_EQ(client.Read(frame), Result::Frame) << what;
        EXPECT_EQ(client.Read(frame), Result::Closed) << what;
        EXPECT_FALSE(client.IsOpen()) << what;
    }
}

TEST(SimVideoClientHostile, FrameStalledOrTrickledEndsInTheFramesTime)
{
    // One byte every 50 ms would once have kept the reader forever, each
    // byte starting its wait anew.
    for (const bool trickle : {false, true}) {
        THostileVideoServer server(trickle ? "trickle" : "stall");
        ASSERT_TRUE(server.Serve([&](THostileConnection& c, int) {
            const auto frame = THostileConnection::Encode({.Width = 720, .Height = 576});
            if (!c.ReadRequest() || !c.Send(frame.data(), 100))
                return;
            for (size_t i = 100; i < frame.size() && !c.Stopping(); ++i)
                if (!c.Pause(50) || (trickle && !c.Send(&frame[i], 1)))
                    return;
        }));
        TSimVideoClient client;
        std::string error;
        ASSERT_TRUE(client.Open(server.Path(), kPal, error)) << error;
        const auto result = ReturnsWithin(20, [&] {
            TAnalogFrame frame;
            return client.Read(frame);
        });
        ASSERT_TRUE(result.has_value()) << (trickle ? "trickled" : "stalled") << " frame held the reader";
        EXPECT_EQ(*result, Result::Closed);
        EXPECT_FALSE(client.IsOpen());
    }
}

TEST(SimVideoClientHostile, InterruptInsideAFrameClosesAndOpenGoesOn)
{
    TSimVideoClient client;
    THostileVideoServer server("interrupt");
    ASSERT_TRUE(server.Serve([&](THostileConnection& c, int index) {
        if (!c.ReadRequest())
            return;
        if (index == 0) {
            // Half a frame, taken by the client, then the interrupt.
            const auto frame = THostileConnection::Encode({.Width = 16, .Height = 16});
            if (c.Send(frame.data(), frame.size() / 2) && c.WaitUntilTaken())
                client.Interrupt();
            c.WaitUntilClosed();
            return;
        }
        if (c.SendFrame({.Width = 16, .Height = 16, .Luma = 77}))
            c.WaitUntilClosed();
    }));
    std::string error;
    ASSERT_TRUE(client.Open(server.Path(), kPal, error)) << error;
    TAnalogFrame frame;
    EXPECT_EQ(client.Read(frame), Result::Interrupted);
    EXPECT_FALSE(client.IsOpen()) << "the stream is out of step after half a frame";
    EXPECT_TRUE(client.Interrupted());
    EXPECT_FALSE(client.Open(server.Path(), kPal, error)) << "an interrupt also ends connecting";
    client.ClearInterrupt();
    ASSERT_TRUE(client.Open(server.Path(), kPal, error)) << error;
    ASSERT_EQ(client.Read(frame), Result::Frame);
    EXPECT_EQ(frame.Yuy2[0], 77);
}

TEST(SimVideoClientHostile, ListenerThatNeverAcceptsFailsInTime)
{
    THostileVideoServer server("backlog");
    ASSERT_TRUE(server.ListenWithFullBacklog());
    const auto opened = ReturnsWithin(20, [&] {
        TSimVideoClient client;
        std::string error;
        return std::make_pair(client.Open(server.Path(), kPal, error), error);
    });
    ASSERT_TRUE(opened.has_value()) << "connect() waited for a full backlog";
    EXPECT_FALSE(opened->first);
    EXPECT_NE(opened->second.find(server.Path()), std::string::npos) << opened->second;
    const auto probed = ReturnsWithin(20, [&] { return TSimVideoClient::Probe(server.Path()); });
    ASSERT_TRUE(probed.has_value()) << "the probe waited for a full backlog";
    EXPECT_FALSE(*probed);
}

TEST(SimVideoClientHostile, ProbeAsksForAnAnswer)
{
    // A listener on its way out still takes connections into its backlog.
    THostileVideoServer dying("dying");
    ASSERT_TRUE(dying.ListenWithoutAccepting());
    EXPECT_FALSE(TSimVideoClient::Probe(dying.Path()));

    THostileVideoServer closing("closing");
    ASSERT_TRUE(closing.Serve([](THostileConnection&, int) {}));
    EXPECT_FALSE(TSimVideoClient::Probe(closing.Path()));

    THostileVideoServer answering("answering");
    ASSERT_TRUE(answering.Serve([](THostileConnection& c, int) {
        if (c.ReadRequest() && c.SendFrame({}))
            c.WaitUntilClosed();
    }));
    EXPECT_TRUE(TSimVideoClient::Probe(answering.Path()));
    EXPECT_FALSE(TSimVideoClient::Probe(answering.Path() + ".none"));
}

// A sender whose first frame takes longer than the probe's wait (a slide in
// relief rendered by a sanitizer build): not found, unless the tests set a
// longer wait, which then holds as a whole.
TEST(SimVideoClientHostile, ProbeWaitsAsLongAsTheTestsSay)
{
    THostileVideoServer slow("slow");
    ASSERT_TRUE(slow.Serve([](THostileConnection& c, int) {
        if (c.ReadRequest() && c.Pause(TSimVideoClient::kProbeTimeoutMs + 500) && c.SendFrame({}))
            c.WaitUntilClosed();
    }));
    EXPECT_FALSE(TSimVideoClient::Probe(slow.Path()));
    TSimVideoClient::SetProbeTimeout(4 * TSimVideoClient::kProbeTimeoutMs);
    const bool found = TSimVideoClient::Probe(slow.Path());
    TSimVideoClient::SetProbeTimeout(0);
    EXPECT_TRUE(found);
}

TEST(SimVideoClientHostile, CaptureTimesNeverRunAheadOrBack)
{
    const uint64_t start = test::monotonicNowNs();
    std::atomic<uint64_t> good{0};
    THostileVideoServer server("timestamps");
    ASSERT_TRUE(server.Serve([&](THostileConnection& c, int) {
        // A good time, one far ahead, then (once that was taken) a good one
        // again, one back before the first, and a last good one.
        if (!c.ReadRequest() || !c.SendFrame({.TimeNs = start}) || !c.SendFrame({.TimeNs = 1ull << 63}) ||
            !c.WaitUntilTaken() || !c.Pause(100))
            return;
        good = test::monotonicNowNs();
        if (c.SendFrame({.TimeNs = good}) && c.SendFrame({.TimeNs = start - 5000000000ull}) && c.SendFrame({}))
            c.WaitUntilClosed();
    }));
    TSimVideoClient client;
    std::string error;
    ASSERT_TRUE(client.Open(server.Path(), kPal, error)) << error;
    std::vector<uint64_t> taken;
    for (int i = 0; i < 5; ++i) {
        TAnalogFrame frame;
        ASSERT_EQ(client.Read(frame), Result::Frame);
        EXPECT_LE(frame.CaptureTimeNs, test::monotonicNowNs()) << "frame " << i;
        taken.push_back(frame.CaptureTimeNs);
    }
    EXPECT_EQ(taken[0], start) << "a good time is kept";
    EXPECT_EQ(taken[2], good.load()) << "and so is one after a bad one";
    EXPECT_TRUE(std::is_sorted(taken.begin(), taken.end()));
    EXPECT_GT(taken[1], start) << "the time of arrival stands in";
    EXPECT_GT(taken[4], taken[2]);
}

TEST(SimVideoClientHostile, FloodIsTakenAtTwiceTheStandardsRateAtMost)
{
    THostileVideoServer server("flood");
    std::atomic<int> sentFrames{0};
    ASSERT_TRUE(server.Serve([&](THostileConnection& c, int) {
        if (!c.ReadRequest())
            return;
        const auto frame = THostileConnection::Encode({.Width = 64, .Height = 48});
        while (c.Send(frame))
            ++sentFrames;
    }));
    TSimVideoClient client;
    std::string error;
    ASSERT_TRUE(client.Open(server.Path(), kPal, error)) << error;
    // PAL: 40 ms a frame, so at least 20 ms between two frames taken. Only
    // a lower bound is checked: a loaded machine makes it longer, not shorter.
    TAnalogFrame frame;
    ASSERT_EQ(client.Read(frame), Result::Frame);
    const uint64_t first = test::monotonicNowNs();
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(client.Read(frame), Result::Frame);
    EXPECT_GE(test::monotonicNowNs() - first, 10 * 20000000ull);
    EXPECT_GT(sentFrames.load(), 11) << "the sender was not the one that slowed down";
}

} // namespace
} // namespace pixmira
