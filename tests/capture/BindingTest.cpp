// The binding against the simulated camera: the picture selection of a
// download, its progress, the uniform error of property writes, and camera
// calls run on the threaded runner while the caller's event loop goes on.
#include "CameraTestSupport.h"
#include "capture/CameraError.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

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

// A slow camera: the calls run on the worker, the caller's timers fire in
// the meantime, progress arrives before the call returns, and errors come
// back as they are.
TEST_F(BindingTest, TheThreadedRunnerKeepsTheEventLoopGoingDuringSlowCalls)
{
    start({"--preload", "1", "--delay", "5"});
    ThreadedCallRunner runner;
    binding->SetRunner(&runner);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    int progressCalls = 0;
    bool progressOnCallerThread = true;
    binding->OnProgress = [&](void*, int32_t, int32_t) {
        ++progressCalls;
        progressOnCallerThread = progressOnCallerThread && QThread::currentThread() == qApp->thread();
    };
    binding->DownloadPicture(-1);
    EXPECT_GT(ticks, 3);
    EXPECT_GT(progressCalls, 0);
    EXPECT_TRUE(progressOnCallerThread);
    EXPECT_FALSE(binding->PictureStream.empty());
    binding->DisConnect();
    EXPECT_THROW(binding->GetPropPicCount(), CameraError);
    binding->SetRunner(nullptr);
}

// The application quits while a call waits for a slow camera: the call
// still ends before run() returns (it writes into the caller's variables).
TEST_F(BindingTest, QuittingDuringASlowCallWaitsForTheCallToEnd)
{
    start({"--preload", "1", "--delay", "10"});
    ThreadedCallRunner runner;
    binding->SetRunner(&runner);
    QTimer::singleShot(10, [] { QCoreApplication::exit(0); });
    // exec() runs the quit while the download waits; the download returns
    // whole, and exec() returns after it.
    QTimer::singleShot(0, [&] {
        binding->DownloadPicture(-1);
        EXPECT_FALSE(binding->PictureStream.empty());
        EXPECT_EQ(binding->PictureFileName, "WREN0001.JPG");
    });
    QCoreApplication::exec();
    binding->SetRunner(nullptr);
}

} // namespace
