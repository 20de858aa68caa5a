// The virtual analogue grabber (its V4L2 answers), its frame composer, the
// standard table, and the simulator's analogue output with its server and
// the program's client.
#include "video/virtualgrabber/FrameComposer.h"
#include "video/virtualgrabber/SimVideoClient.h"
#include "video/virtualgrabber/V4L2Standards.h"
#include "video/virtualgrabber/VirtualGrabber.h"
#include "wrendll/sim/AnalogOutput.h"
#include "wrendll/sim/SimulatedCamera.h"
#include "wrendll/sim/SimulatorOptions.h"
#include "wrendll/sim/VideoServer.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <numeric>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace pixmira {
namespace {

// The table maps single standards to codes. A code without a row, such as 0 or 3, gives the empty
// set 0 instead of a near match, and each row must lead back to its own code.
TEST(V4L2Standards, TableBothWays)
{
    EXPECT_EQ(V4L2StandardOf(16), V4L2_STD_PAL_B);
    EXPECT_EQ(V4L2StandardOf(1), V4L2_STD_NTSC_M);
    EXPECT_EQ(V4L2StandardOf(524288), V4L2_STD_SECAM_LC);
    EXPECT_EQ(V4L2StandardOf(0), 0u);
    EXPECT_EQ(V4L2StandardOf(3), 0u);
    for (const TStandardMapping& m : StandardMappings)
        EXPECT_EQ(StandardCodeOf(m.Std), m.Code);
    // A set of standards reads as its first row.
    EXPECT_EQ(StandardCodeOf(V4L2_STD_PAL_BG), 16);
    EXPECT_EQ(StandardCodeOf(V4L2_STD_PAL_DK), 32);
    // The set holds four standards, as PAL_BG is made of PAL_B, PAL_B1 and PAL_G, yet only three
    // codes come out, in ascending order.
    EXPECT_EQ(AvailableStandardCodes(V4L2_STD_PAL_BG | V4L2_STD_NTSC_M), (std::vector<int32_t>{1, 16, 64}));
    // The number of lines decides, not the colour system: PAL-M has 525 lines like NTSC, and
    // SECAM-L has 625 like PAL.
    EXPECT_EQ(AnalogStandardOf(V4L2_STD_PAL_M), pixmira::wren::sim::video::Standard::NTSC);
    EXPECT_EQ(AnalogStandardOf(V4L2_STD_SECAM_L), pixmira::wren::sim::video::Standard::PAL);
}

class VirtualGrabberTest : public ::testing::Test {
protected:
    TVirtualGrabber grabber{UsbGrabber("USB 2.0 Capture")};

    // Calls the grabber directly, so errors come back as negative errno values and not as -1 with
    // errno set. Owner 0 stands for a caller that does not hold the stream.
    int call(unsigned long request, void* arg, int owner = 0) { return grabber.Ioctl(request, arg, owner); }
};

TEST_F(VirtualGrabberTest, DescribesItself)
{
    v4l2_capability cap{};
    ASSERT_EQ(call(VIDIOC_QUERYCAP, &cap), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(cap.card), "USB 2.0 Capture");
    EXPECT_TRUE(cap.device_caps & V4L2_CAP_VIDEO_CAPTURE);
    v4l2_input input{};
    input.index = 1;
    ASSERT_EQ(call(VIDIOC_ENUMINPUT, &input), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(input.name), "S-Video");
    // Indexes start at 0, so 2 is the first one past the two inputs. EINVAL there is how a program
    // listing inputs learns that it has reached the end.
    input.index = 2;
    EXPECT_EQ(call(VIDIOC_ENUMINPUT, &input), -EINVAL);
    EXPECT_EQ(call(0x12345678, &input), -ENOTTY);
}

TEST_F(VirtualGrabberTest, ControlsAreClampedAndListedInOrder)
{
    // A value out of range is not an error: 300 is lowered to the maximum of 255, and the value
    // really set is written back to the caller.
    v4l2_control c{V4L2_CID_BRIGHTNESS, 300};
    ASSERT_EQ(call(VIDIOC_S_CTRL, &c), 0);
    EXPECT_EQ(c.value, 255);
    v4l2_queryctrl q{};
    // With this flag the query answers with the next control above the given id, so starting from
    // the flag alone finds the first one.
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    std::vector<uint32_t> ids;
    while (call(VIDIOC_QUERYCTRL, &q) == 0) {
        ids.push_back(q.id);
        // The answer has replaced the id with that of the control found, so the flag must be added
        // again or the same control would be returned forever.
        q.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(ids.size(), 5u);
    v4l2_querymenu m{};
    m.id = V4L2_CID_BASE + 40;
    m.index = 2;
    ASSERT_EQ(call(VIDIOC_QUERYMENU, &m), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(m.name), "High");
}

TEST_F(VirtualGrabberTest, StandardDecidesSizesAndStreamingBlocksChanges)
{
    v4l2_std_id ntsc = V4L2_STD_NTSC_M;
    ASSERT_EQ(call(VIDIOC_S_STD, &ntsc), 0);
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The format was not set here: choosing NTSC alone brings it to 480 lines, and the frame time
    // to 1001/30000 s.
    ASSERT_EQ(call(VIDIOC_G_FMT, &f), 0);
    EXPECT_EQ(f.fmt.pix.height, 480u);
    v4l2_streamparm p{};
    p.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ASSERT_EQ(call(VIDIOC_G_PARM, &p), 0);
    EXPECT_EQ(p.parm.capture.timeperframe.numerator, 1001u);

    // Owner 7 now holds the stream, and a second owner is refused until it ends.
    ASSERT_TRUE(grabber.BeginStreaming(7));
    EXPECT_FALSE(grabber.BeginStreaming(8));
    v4l2_std_id pal = V4L2_STD_PAL_B;
    // Refused because the caller is not the stream's owner. The next call comes from the owner and
    // still fails, as PAL would turn 480 lines into 576 under the running stream.
    EXPECT_EQ(call(VIDIOC_S_STD, &pal, 0), -EBUSY);
    EXPECT_EQ(call(VIDIOC_S_STD, &pal, 7), -EBUSY) << "the line count cannot change under a stream";
    v4l2_std_id japan = V4L2_STD_NTSC_M_JP;
    // Japanese NTSC has the same number of lines, so the owner may switch to it while streaming.
    EXPECT_EQ(call(VIDIOC_S_STD, &japan, 7), 0);
    f.fmt.pix.width = 320;
    f.fmt.pix.height = 240;
    EXPECT_EQ(call(VIDIOC_S_FMT, &f, 0), -EBUSY);
    // The same format request that was just refused passes once the stream has ended.
    grabber.EndStreaming(7);
    ASSERT_EQ(call(VIDIOC_S_FMT, &f), 0);
    v4l2_std_id unknown = 1ull << 40;
    EXPECT_EQ(call(VIDIOC_S_STD, &unknown), -EINVAL);

    // Kept for last, since from here on the grabber answers ENODEV and takes no new stream.
    grabber.Unplug();
    EXPECT_EQ(call(VIDIOC_G_FMT, &f), -ENODEV);
    EXPECT_FALSE(grabber.BeginStreaming(9));
}

TEST_F(VirtualGrabberTest, FormatsSnapToTheScalersSizes)
{
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24; // not offered by this grabber
    f.fmt.pix.width = 330;
    f.fmt.pix.height = 250;
    // The request succeeds with adjusted values, as V4L2 drivers do: the format becomes YUYV and
    // 330 x 250 becomes 320 x 240. Callers must read the structure back instead of relying on what
    // they asked for.
    ASSERT_EQ(call(VIDIOC_S_FMT, &f), 0);
    EXPECT_EQ(f.fmt.pix.pixelformat, static_cast<uint32_t>(V4L2_PIX_FMT_YUYV));
    EXPECT_EQ(f.fmt.pix.width, 320u);
    EXPECT_EQ(f.fmt.pix.height, 240u);
    EXPECT_EQ(f.fmt.pix.sizeimage, 320u * 240 * 2);
}

// Makes a frame of one colour. Four bytes (Y, U, Y, V) describe two pixels and are written
// together, so width times height must be even.
TAnalogFrame grey(int width, int height, uint8_t y, uint8_t u = 128, uint8_t v = 128)
{
    TAnalogFrame frame;
    frame.Width = width;
    frame.Height = height;
    frame.Yuy2.resize(static_cast<size_t>(width) * height * 2);
    for (size_t i = 0; i < frame.Yuy2.size(); i += 4) {
        frame.Yuy2[i] = y;
        frame.Yuy2[i + 1] = u;
        frame.Yuy2[i + 2] = y;
        frame.Yuy2[i + 3] = v;
    }
    return frame;
}

TEST(FrameComposer, ControlsScalingAndFormats)
{
    const TGrabberDescription description = SimulatedGrabber();
    TVirtualGrabber grabber(description);
    TFrameComposer composer(description);
    // The chroma is off neutral on purpose; with 128 for both, turning the saturation off would
    // change nothing.
    const TAnalogFrame frame = grey(720, 576, 100, 100, 150);
    TGrabberSnapshot snapshot = grabber.Snapshot();
    std::vector<uint8_t> out(snapshot.Format.SizeImage);

    // Defaults at the signal's size: a copy.
    ASSERT_TRUE(composer.Compose(frame, snapshot, out.data(), out.size()));
    EXPECT_EQ(out, frame.Yuy2);

    // Brightness up, saturation off.
    snapshot.Controls[V4L2_CID_BRIGHTNESS] = 255;
    snapshot.Controls[V4L2_CID_SATURATION] = 0;
    ASSERT_TRUE(composer.Compose(frame, snapshot, out.data(), out.size()));
    // Luma rises from 100 to over 200, while both chroma bytes fall back to the neutral 128.
    EXPECT_GT(out[0], 200);
    EXPECT_EQ(out[1], 128);
    EXPECT_EQ(out[3], 128);

    // Scaled to 320 x 240 in BGR24: grey stays grey.
    snapshot = grabber.Snapshot();
    snapshot.Format.PixelFormat = V4L2_PIX_FMT_BGR24;
    snapshot.Format.Width = 320;
    snapshot.Format.Height = 240;
    // 320 pixels of 3 bytes make 960 bytes a row, and 240 rows make 230400.
    snapshot.Format.BytesPerLine = 960;
    snapshot.Format.SizeImage = 960 * 240;
    out.assign(snapshot.Format.SizeImage, 0);
    // Video luma runs from 16 to 235, so 126 becomes (126 - 16) * 255 / 219, about 128 in
    // full-range RGB.
    const TAnalogFrame neutral = grey(720, 576, 126);
    ASSERT_TRUE(composer.Compose(neutral, snapshot, out.data(), out.size()));
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(out[1], out[2]);
    // Byte 230161 lies in the last row, which starts at 239 * 960 = 229440. It is 721 bytes in,
    // the green of pixel 240, so the check also shows that scaling reached the end of the picture.
    EXPECT_NEAR(out[959 * 240 + 1], 128, 2);
    // A buffer too small is refused.
    EXPECT_FALSE(composer.Compose(neutral, snapshot, out.data(), out.size() - 1));
}

TEST(AnalogOutput, BlackWhenOffSceneCachedNoiseMoves)
{
    pixmira::wren::sim::AnalogOutput output(pixmira::wren::sim::video::Standard::PAL);
    std::vector<uint8_t> a(output.frameBytes()), b(output.frameBytes());
    // No view means that the output is off. The frame is then black, luma 16 and chroma 128, and
    // no scene is rendered for it.
    output.frame(std::nullopt, 0, a.data());
    EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](uint8_t v) { return v == 16 || v == 128; }));
    EXPECT_EQ(output.scenesRendered(), 0);

    pixmira::wren::sim::ShotConditions view;
    view.zoom = 71;
    output.frame(view, 1, a.data());
    output.frame(view, 2, b.data());
    // Two frames of one view share a rendered scene, and only the noise laid over it differs. A
    // new zoom below needs a second rendering.
    EXPECT_EQ(output.scenesRendered(), 1) << "the specimen is rendered once per view";
    EXPECT_NE(a, b) << "the noise moves";
    size_t differing = 0;
    // Even bytes are luma. The bytes are subtracted as int, so a negative difference does not
    // wrap. Fewer than 1% of the 414720 luma values, 4147, may differ by more than 12.
    for (size_t i = 0; i < a.size(); i += 2)
        differing += std::abs(a[i] - b[i]) > 12;
    EXPECT_LT(differing, a.size() / 2 / 100) << "light noise only";
    view.zoom = 213;
    output.frame(view, 3, b.data());
    EXPECT_EQ(output.scenesRendered(), 2);

    pixmira::wren::sim::AnalogOutput ntsc(pixmira::wren::sim::video::Standard::NTSC);
    EXPECT_EQ(ntsc.height(), 480);
    EXPECT_EQ(ntsc.frameBytes(), 720u * 480 * 2);
}

TEST(SimulatorVideoOptions, VideoSocketBesideTheCameraSocket)
{
    auto parsed = pixmira::wren::sim::parseCommandLine({"--socket", "/tmp/a.sock", "--video-socket", "/tmp/b.sock"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->videoSocketPath, "/tmp/b.sock");
    // One path cannot serve both sockets, and an empty video path is refused as well; in either
    // case no options are returned.
    EXPECT_FALSE(
        pixmira::wren::sim::parseCommandLine({"--socket", "/tmp/a.sock", "--video-socket", "/tmp/a.sock"}).options);
    EXPECT_FALSE(pixmira::wren::sim::parseCommandLine({"--socket", "/tmp/a.sock", "--video-socket="}).options);
}

// The simulator's video server in this process and the program's client.
class VideoServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Listening starts before the thread does, so a test can connect at once even if run() has
        // not begun yet.
        server.listen();
        thread = std::thread([this] { server.run(); });
    }
    void TearDown() override
    {
        // run() has to be told to end before the join. A thread still joinable when it is
        // destroyed would end the whole program.
        server.stop();
        thread.join();
    }

    pixmira::wren::sim::SimulatedCamera camera;
    // The process id keeps test programs running side by side off each other's socket. The server
    // below is built from camera and path, so both have to be declared before it.
    std::string path =
        (std::filesystem::temp_directory_path() / ("pixmira-video-" + std::to_string(::getpid()) + ".sock")).string();
    pixmira::wren::sim::VideoServer server{camera, path};
    std::thread thread;
};

TEST_F(VideoServerTest, StreamsTheLiveOutputOfTheCamera)
{
    TSimVideoClient client;
    std::string error;
    ASSERT_TRUE(client.Open(path, pixmira::wren::sim::video::Standard::NTSC, error)) << error;
    TAnalogFrame frame;
    ASSERT_EQ(client.Read(frame), TSimVideoClient::TReadResult::Frame);
    EXPECT_EQ(frame.Width, 720);
    EXPECT_EQ(frame.Height, 480);
    EXPECT_TRUE(frame.OutputOff) << "the camera starts with its output off";
    const uint32_t first = frame.Sequence;
    // The action runs on the camera's own state while the server is streaming, and the client sees
    // its effect as frames without OutputOff.
    camera.withState([](pixmira::wren::sim::CameraState& s) { return s.runAction(8, 2); });
    // Frames already on their way may still be black; a lit one follows.
    do
        ASSERT_EQ(client.Read(frame), TSimVideoClient::TReadResult::Frame);
    while (frame.OutputOff);
    EXPECT_GT(frame.Sequence, first);
    const auto sum = std::accumulate(frame.Yuy2.begin(), frame.Yuy2.end(), 0ull);
    // The average covers chroma too. A black frame gives (16 + 128) / 2 = 72, so more than 100
    // needs a lit picture.
    EXPECT_GT(sum / frame.Yuy2.size(), 100u);

    // Interrupted while waiting, and going on afterwards.
    client.Interrupt();
    EXPECT_EQ(client.Read(frame), TSimVideoClient::TReadResult::Interrupted);
    client.ClearInterrupt();
    EXPECT_EQ(client.Read(frame), TSimVideoClient::TReadResult::Frame);
}

TEST_F(VideoServerTest, MalformedRequestClosesOnlyThatConnection)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy includes the closing zero, so the path must be shorter than sun_path.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // The bytes not listed are zero, so all 12 are defined.
    const char junk[12] = {'W', 'V', 'Q', '1', 7};
    // MSG_NOSIGNAL makes a closed peer an error result here; otherwise SIGPIPE would end the test
    // program.
    ASSERT_EQ(::send(fd, junk, sizeof junk, MSG_NOSIGNAL), 12);
    char byte;
    // recv() returns 0 when the peer has closed the connection, and -1 for an error.
    EXPECT_EQ(::recv(fd, &byte, 1, 0), 0) << "closed without a frame";
    ::close(fd);
    // A proper client that connects afterwards still gets its PAL frame, so the server outlived
    // the bad request.
    TSimVideoClient client;
    std::string error;
    ASSERT_TRUE(client.Open(path, pixmira::wren::sim::video::Standard::PAL, error)) << error;
    TAnalogFrame frame;
    EXPECT_EQ(client.Read(frame), TSimVideoClient::TReadResult::Frame);
    EXPECT_EQ(frame.Height, 576);
}

} // namespace
} // namespace pixmira
