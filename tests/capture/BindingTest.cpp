// The binding against the simulated camera: the picture selection of a
// download, its progress, the uniform error of property writes, and the
// watch that tells how long the camera has been silent.
#include "CameraTestSupport.h"
#include "capture/CameraError.h"

#include <gtest/gtest.h>
#include <optional>

using namespace pixmira;
using namespace pixmira::test;

namespace {

class BindingTest : public ::testing::Test {
protected:
    void start(std::vector<std::string> options)
    {
        ASSERT_TRUE(rig.start("VX-E", std::move(options)));
        binding = std::make_unique<TWrenDLL>();
        ASSERT_EQ(binding->GetPropCameraCount(), 1);
        binding->Connect();
        rig.newCommands();
    }
    void TearDown() override
    {
        if (binding)
            binding->DisConnect();
    }

    CameraRig rig;
    std::unique_ptr<TWrenDLL> binding;
};

TEST_F(BindingTest, DownloadSelectsTheLastPictureForMinusOneOrANumberBeyondTheCount)
{
    start({"--preload", "5"});
    const struct {
        int number;
        const char* selected;
    } cases[] = {{-1, "set 4 5"}, {7, "set 4 5"}, {3, "set 4 3"}};
    for (const auto& c : cases) {
        binding->DownloadPicture(c.number);
        const auto commands = rig.newCommands();
        ASSERT_GE(commands.size(), 3u);
        EXPECT_EQ(commands[0], "get 10");
        EXPECT_EQ(commands[1], c.selected) << c.number;
        EXPECT_EQ(commands.back(), "read 79");
    }
    EXPECT_EQ(binding->PictureFileName, "WREN0003.JPG");
    EXPECT_FALSE(binding->PictureStream.empty());
}

TEST_F(BindingTest, ADownloadReportsEveryPacketAndKeepsTheBytes)
{
    start({"--packet-size", "16384"});
    binding->SetPropResolution(5); // 640 x 480
    binding->Capture(0);
    binding->SetPropCurrentPicture(1);
    const int size = binding->GetPropPicSize();
    std::vector<std::pair<int, int>> calls;
    binding->OnProgress = [&](void* sender, int32_t received, int32_t last) {
        EXPECT_EQ(sender, nullptr);
        calls.emplace_back(received, last);
    };
    binding->DownloadPicture(-1);
    ASSERT_EQ(calls.size(), static_cast<std::size_t>((size + 16383) / 16384));
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front(), std::make_pair(16384, 16384));
    EXPECT_EQ(calls.back().first, size);
    EXPECT_EQ(binding->PictureStream.size(), static_cast<std::size_t>(size));
    EXPECT_EQ(binding->PictureFileName, "WREN0001.JPG");
}

TEST_F(BindingTest, RefusedWritesSayErrorSettingPropertyOtherErrorsKeepTheLibrarysCode)
{
    start({"--refuse", "set:7"});
    try {
        binding->SetPropFlash(2);
        FAIL() << "no error";
    } catch (const CameraError& e) {
        EXPECT_STREQ(e.what(), "Error setting property");
        EXPECT_EQ(e.code(), 15);
    }
    binding->DisConnect();
    try {
        binding->GetPropPicCount();
        FAIL() << "no error";
    } catch (const CameraError& e) {
        EXPECT_EQ(e.source(), CameraError::Source::Library);
        EXPECT_EQ(e.code(), 26);
        EXPECT_NE(std::string(e.what()).find("not connected"), std::string::npos) << e.what();
    }
}

TEST_F(BindingTest, AFailedDownloadKeepsThePreviousPictureAndName)
{
    start({"--preload", "2", "--packet-size", "4096"});
    binding->DownloadPicture(1);
    const PictureBytes first = binding->PictureStream;
    EXPECT_EQ(binding->PictureFileName, "WREN0001.JPG");
    // Unplugged in the middle of the next download.
    binding->OnProgress = [&](void*, int32_t received, int32_t) {
        if (received >= 8192 && rig.camera->running())
            rig.camera->kill();
    };
    EXPECT_THROW(binding->DownloadPicture(2), CameraError);
    EXPECT_EQ(binding->PictureStream, first);
    EXPECT_EQ(binding->PictureFileName, "WREN0001.JPG");
}

TEST_F(BindingTest, AnImpossiblePictureSizeIsABadAnswerNotAnAllocation)
{
    start({"--preload", "1", "--answer", "12:-5"});
    try {
        binding->DownloadPicture(-1);
        FAIL() << "no error";
    } catch (const CameraError& e) {
        EXPECT_EQ(e.code(), 16);
    }
    EXPECT_TRUE(binding->PictureStream.empty());
}

// The watch over the calls: it names the call that runs, and a download
// whose packets keep coming is not a silent camera: the silence counts from
// the last packet, not from the call's start.
TEST_F(BindingTest, TheWatchCountsTheSilenceFromTheLastSignOfLife)
{
    using Clock = WatchedCallRunner::Clock;
    start({"--preload", "1", "--packet-size", "8192"});
    WatchedCallRunner watch;
    binding->SetRunner(&watch);
    std::optional<Clock::time_point> firstPacket;
    std::vector<WatchedCallRunner::Silence> seen; // two seconds after the first packet, as seen at each packet
    binding->OnProgress = [&](void*, int32_t, int32_t) {
        if (!firstPacket)
            firstPacket = Clock::now();
        seen.push_back(watch.CurrentSilence(*firstPacket + std::chrono::seconds(2)));
    };
    binding->DownloadPicture(-1);
    ASSERT_GT(seen.size(), 2u);
    EXPECT_EQ(seen.front().call, "GetPicture");
    EXPECT_EQ(seen.front().seconds, 2);
    // Counted from the call's start it would stay at 2 or more.
    EXPECT_EQ(seen.back().call, "GetPicture");
    EXPECT_LT(seen.back().seconds, 2);
    EXPECT_TRUE(watch.CurrentSilence().call.empty());
    EXPECT_EQ(watch.CurrentSilence().seconds, 0);
    // Errors come back through the watch as they are.
    binding->DisConnect();
    EXPECT_THROW(binding->GetPropPicCount(), CameraError);
    EXPECT_TRUE(watch.CurrentSilence().call.empty());
    binding->SetRunner(nullptr);
}

} // namespace
