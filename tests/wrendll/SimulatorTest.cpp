// libWrenDLL.so against the camera simulator running as its own process: the
// exports as the program calls them, and one case per fault the simulator
// can inject, each showing that the library reports it.
#include "capture/SupportedCameras.h"
#include "tests/wrendll/SimulatorProcess.h"
#include "wrendll/include/WrenDLL.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>

using namespace pixmira::wren::test;

namespace {

// The marks keep the type of the exception visible in one number: ENOTTY, which is 25 on Linux,
// thrown as uint32_t comes out as 2025, while a plain int code is passed on unchanged.
constexpr int kBusyMark = 1000;   // tagWREN_ERROR codes are reported as 1000 + code
constexpr int kSystemMark = 2000; // system errors as 2000 + errno

// Gives 0 when the call throws nothing and drops what the call returns. Functions that return
// their error, such as Connect() and DisConnect(), must therefore be compared directly.
int codeOf(const std::function<void()>& call)
{
    try {
        // The enum needs a handler of its own, because a thrown enum is not converted to match an
        // int handler.
        call();
    } catch (tagWREN_ERROR code) {
        return kBusyMark + code;
    } catch (int code) {
        return code;
    } catch (uint32_t error) {
        return kSystemMark + static_cast<int>(error);
    }
    return 0;
}

// The library keeps a progress registration until another one replaces it,
// so the log a test registers lives as long as the process.
struct ProgressLog {
    // Hands out the same object each time, emptied. The hook is cleared too, since it may refer to
    // local variables of a test that has ended.
    static ProgressLog& shared()
    {
        static ProgressLog log;
        log.calls.clear();
        log.onCall = nullptr;
        return log;
    }
    // The running total first, then the size of the packet just received.
    std::vector<std::pair<int32_t, int32_t>> calls;
    std::function<void()> onCall;
    static void callback(int32_t, const int32_t* counts, void* user)
    {
        auto* log = static_cast<ProgressLog*>(user);
        // Stored before the hook runs, so a hook that looks at calls.size() counts the current
        // packet as well.
        log->calls.emplace_back(counts[0], counts[1]);
        if (log->onCall)
            log->onCall();
    }
};

// Gives each test its own folder and settings, so the user's own files play no part. The usual
// course is SetUp(), then startCamera() or startCameras() from the test body, then the exports on
// camera 0.
class WrenSimulator : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(simulatorProgram()))
            GTEST_SKIP() << "wren-camsim is not built";
        folder = testFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (folder / "machine").c_str(), 1);
        // What the program does at every start.
        ASSERT_TRUE(pixmira::RegisterSupportedCameras());
    }

    void TearDown() override
    {
        // The library lets go of the camera while its process still runs. Clearing the list then
        // ends and reaps the processes, and the folder with their sockets goes last.
        DisConnect(0);
        cameras.clear();
        std::filesystem::remove_all(folder);
    }

    // Starts one simulated camera per option list, enumerates and connects camera 0.
    void startCameras(const std::vector<std::vector<std::string>>& optionLists)
    {
        // The colon-separated list sets the order of the cameras, so index 0 in the library is
        // cameras[0] here.
        std::string list;
        for (size_t i = 0; i < optionLists.size(); ++i) {
            auto camera =
                std::make_unique<SimulatorProcess>(folder / ("cam" + std::to_string(i) + ".sock"), optionLists[i]);
            // start() returns once the socket accepts connections, so the enumeration below does
            // not race with a simulator that is still starting.
            ASSERT_TRUE(camera->start()) << "wren-camsim did not start";
            list += (list.empty() ? "" : ":") + camera->socket().string();
            cameras.push_back(std::move(camera));
        }
        ::setenv("WREN_SIMULATORS", list.c_str(), 1);
        // Enumeration has to follow the change of WREN_SIMULATORS, and Connect() needs the index
        // that enumeration gave the camera.
        ASSERT_EQ(InitControl(), 0);
        ASSERT_EQ(GetPropCameraCount(), static_cast<int32_t>(optionLists.size()));
        ASSERT_EQ(Connect(0), 0);
    }
    void startCamera(std::vector<std::string> options = {}) { startCameras({std::move(options)}); }

    std::vector<uint8_t> download(int32_t number, ProgressLog* progress = nullptr)
    {
        // The size is asked for the selected picture, so selecting comes first; the buffer is then
        // made exactly that large.
        SetPropCurrentPicture(0, number);
        const int32_t size = GetPropPicSize(0);
        EXPECT_GT(size, 0);
        std::vector<uint8_t> picture(static_cast<size_t>(size));
        EXPECT_EQ(GetPicture(0, size, picture.data(), progress ? &ProgressLog::callback : nullptr, progress), 1);
        return picture;
    }

    std::filesystem::path folder;
    std::vector<std::unique_ptr<SimulatorProcess>> cameras;
};

} // namespace

TEST_F(WrenSimulator, PropertiesRoundTrip)
{
    startCamera({"--model", "VX-G"});
    EXPECT_STREQ(GetPropConnectCamera(0), "VX-G");

    SetPropFlash(0, 2);
    EXPECT_EQ(GetPropFlash(0), 2);
    SetPropWhiteBalance(0, 3);
    EXPECT_EQ(GetPropWhiteBalance(0), 3);
    EXPECT_EQ(SetPropOpticalZoom(0, 150), 1);
    EXPECT_EQ(GetPropOpticalZoom(0), 150);
    // A negative value shows that the sign survives the trip in both directions.
    EXPECT_EQ(SetPropExpoBias(0, -3), 1);
    EXPECT_EQ(GetPropExpoBias(0), -3);

    // 40 characters: the camera keeps 31.
    const std::string id(40, 'k');
    EXPECT_EQ(SetPropCameraID(0, id.c_str()), 1);
    // The text is shortened on the way to the camera, not in the caller's string.
    EXPECT_EQ(id, std::string(40, 'k'));
    EXPECT_EQ(std::string(GetPropCameraID(0)), std::string(31, 'k'));

    // One text buffer: an earlier pointer shows the latest text.
    const char* folderName = GetPropFolderName(0);
    // Copied at once, because the next call that returns text overwrites the buffer behind
    // folderName.
    const std::string folderText = folderName;
    EXPECT_FALSE(folderText.empty());
    GetPropCameraID(0);
    EXPECT_EQ(std::string(folderName), std::string(31, 'k'));
}

TEST_F(WrenSimulator, RecordsAndTheirSeparateValues)
{
    startCamera();
    // Write back what the camera holds (it refuses values its model lacks):
    // the record must carry mode, aperture, 10, shutter, 0.
    int32_t mode = -1, aperture = -1, shutter = -1;
    GetExposureProp3(0, &mode, &aperture, &shutter);
    EXPECT_EQ(SetExposureProp3(0, mode, aperture, shutter), 1);
    uint8_t exposure[WREN_EXPOSURE_PROP_SIZE];
    // The filler makes a field that was not written stand out: it would read as 0xEEEEEEEE instead
    // of a plausible zero.
    std::memset(exposure, 0xEE, sizeof exposure);
    EXPECT_EQ(GetExposureProp(0, exposure), 1);
    const int32_t expected[] = {mode, aperture, 10, shutter, 0};
    for (int i = 0; i < 5; ++i) {
        int32_t field;
        // Copied out because a byte array need not be aligned for an int32_t.
        std::memcpy(&field, exposure + 4 * i, 4);
        EXPECT_EQ(field, expected[i]) << "field " << i;
    }

    // Thirteen different values, so that two swapped fields show up when they are read back.
    EXPECT_EQ(SetCustomValue3(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13), 1);
    uint8_t custom[WREN_CUSTOM_VALUE_SIZE];
    GetCustomValue(0, custom);
    // Three places hold 10 although just one argument is 10, so at least two of them do not come
    // from the arguments.
    for (size_t offset : {12, 20, 32}) {
        int32_t field;
        std::memcpy(&field, custom + offset, 4);
        EXPECT_EQ(field, 10) << "offset " << offset;
    }
    int32_t v[13];
    EXPECT_EQ(GetCustomValue3(0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11],
                              &v[12]),
              13);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(v[i], i + 1);

    // The capture record as the program writes it back.
    uint8_t capture[WREN_CAPTURE_PROP_SIZE];
    // The record is read first so that the write changes one byte and leaves the other fields as
    // the camera holds them.
    GetCaptureProp(0, capture);
    // The low byte of the first four-byte field, which comes back below as c[0].
    capture[0] = 2;
    EXPECT_EQ(SetCaptureProp(0, capture), 1);
    int32_t c[6];
    GetCaptureProp3(0, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]);
    EXPECT_EQ(c[0], 2);
}

TEST_F(WrenSimulator, CaptureAndDownloadWithProgress)
{
    startCamera({"--packet-size", "32000"});
    const int32_t before = GetPropPicCount(0);
    // With 0 as the second argument the capture is finished when the call returns, so the count
    // can be read at once.
    EXPECT_EQ(Capture(0, 0, nullptr, nullptr), 0);
    const int32_t count = GetPropPicCount(0);
    EXPECT_EQ(count, before + 1);

    ProgressLog& progress = ProgressLog::shared();
    // Pictures are numbered from 1, so the new count is also the number of the newest picture.
    const std::vector<uint8_t> picture = download(count, &progress);
    ASSERT_GE(picture.size(), 3u);
    // FF D8 FF is how a JPEG file starts.
    EXPECT_EQ(picture[0], 0xFF);
    EXPECT_EQ(picture[1], 0xD8);
    EXPECT_EQ(picture[2], 0xFF);
    ASSERT_FALSE(progress.calls.empty());
    int32_t sum = 0;
    // The total must include the packet being reported. A picture of 70000 bytes could arrive as
    // (32000, 32000), (64000, 32000), (70000, 6000).
    for (const auto& [total, last] : progress.calls) {
        sum += last;
        EXPECT_EQ(total, sum);
        EXPECT_LE(last, 32000);
    }
    EXPECT_EQ(sum, static_cast<int32_t>(picture.size()));
    EXPECT_NE(std::string(GetPropFileName(0)), "");

    // The same picture into a buffer too small: refused, nothing past the buffer.
    std::vector<uint8_t> small(picture.size() / 2 + 16, 0xA5);
    const int32_t room = static_cast<int32_t>(picture.size() / 2);
    EXPECT_EQ(codeOf([&] { GetPicture(0, room, small.data(), nullptr, nullptr); }), WREN_ERR_BAD_RESPONSE);
    for (size_t i = static_cast<size_t>(room); i < small.size(); ++i)
        ASSERT_EQ(small[i], 0xA5) << "byte " << i << " past the buffer";
    EXPECT_EQ(GetPropPicCount(0), count) << "the camera is usable after the refused download";

    EXPECT_EQ(ErasePicture(0) >= 0, true);
    EXPECT_EQ(GetPropPicCount(0), count - 1);
}

TEST_F(WrenSimulator, AsynchronousCaptureKeepsTheCameraBusy)
{
    // Slow answers keep the capture going long enough for the calls below to meet a busy camera.
    startCamera({"--delay", "40"});
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        int calls = 0;
        int32_t camera = -1;
        // Starts at -1 so that the 0 expected later must have come from the callback.
        int32_t reserved = -1;
        static void callback(int32_t camera, int32_t reserved, void* user)
        {
            auto* d = static_cast<Done*>(user);
            std::lock_guard lock(d->mutex);
            d->camera = camera;
            d->reserved = reserved;
            ++d->calls;
            // Notifying with the lock held keeps the test from leaving its wait, and ending the
            // life of this local object, while the callback still uses the condition variable.
            d->cv.notify_all();
        }
    } done;
    const int32_t before = GetPropPicCount(0);
    const WrenThreadHandle handle = Capture(0, 1, &Done::callback, &done);
    ASSERT_GT(handle, 0);
    // Property calls and Capture() throw the busy code as the enum, hence the mark, while
    // DisConnect() returns it.
    EXPECT_EQ(codeOf([&] { GetPropPicCount(0); }), kBusyMark + WREN_ERR_BUSY);
    EXPECT_EQ(DisConnect(0), WREN_ERR_BUSY);
    EXPECT_EQ(codeOf([&] { Capture(0, 1, nullptr, nullptr); }), kBusyMark + WREN_ERR_BUSY);
    {
        std::unique_lock lock(done.mutex);
        // The predicate covers a callback that ran before the wait began, as well as spurious
        // wake-ups.
        ASSERT_TRUE(done.cv.wait_for(lock, std::chrono::seconds(30), [&] { return done.calls == 1; }));
    }
    EXPECT_EQ(done.camera, 0);
    EXPECT_EQ(done.reserved, 0);
    // The returned handle can be polled and becomes readable when the capture has finished. The
    // count is read after that, because a camera still busy would throw.
    pollfd finished{static_cast<int>(handle), POLLIN, 0};
    EXPECT_EQ(::poll(&finished, 1, 10000), 1);
    EXPECT_EQ(GetPropPicCount(0), before + 1);
}

// Each fault the simulator can inject, and what the library reports for it.
TEST_F(WrenSimulator, EveryInjectedFaultIsReported)
{
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::function<void()> call;
        int expected;
    };
    // Lives outside the table because the cancelled-write case refers to it when its call runs.
    uint8_t capture[WREN_CAPTURE_PROP_SIZE] = {};
    // A lasting NAK is reported, while two NAKs followed by an acknowledgement give 0, so the
    // library must repeat a command at least twice. A refusal reads as rejected for sets and
    // actions but as a bad response for a get. The full card allows one picture and already holds
    // one.
    const Case cases[] = {
        {"refused set", {"--refuse", "set:7"}, [] { SetPropFlash(0, 1); }, WREN_ERR_REJECTED},
        {"NAKed set", {"--nak", "set:7"}, [] { SetPropFlash(0, 1); }, WREN_ERR_NAK},
        {"set NAKed twice, then acknowledged", {"--nak", "set:7:2"}, [] { SetPropFlash(0, 1); }, 0},
        {"refused action", {"--refuse", "action:2"}, [] { Capture(0, 0, nullptr, nullptr); }, WREN_ERR_REJECTED},
        {"NAKed action", {"--nak", "action:8"}, [] { SetLcdMode(0, 2); }, WREN_ERR_NAK},
        {"refused get", {"--refuse", "get:10"}, [] { GetPropPicCount(0); }, WREN_ERR_BAD_RESPONSE},
        {"cancelled write", {"--cancel-write", "87"}, [&] { SetCaptureProp(0, capture); }, WREN_ERR_CANCELLED},
        {"bad checksum, integer", {"--bad-checksum", "10"}, [] { GetPropPicCount(0); }, WREN_ERR_BAD_RESPONSE},
        {"bad checksum, data", {"--bad-checksum", "84"}, [] { GetPropFolderName(0); }, WREN_ERR_BAD_RESPONSE},
        {"0xFFFF checksums", {"--ffff-checksum"}, [] { GetPropFolderName(0); }, 0},
        {"full card",
         {"--card-pictures", "1", "--preload", "1"},
         [] { Capture(0, 0, nullptr, nullptr); },
         WREN_ERR_REJECTED},
        {"slow answers", {"--delay", "20"}, [] { GetPropFlash(0); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old process must be gone before the next one starts: startCamera() numbers its
        // sockets from 0 and so reuses the same path.
        DisConnect(0);
        cameras.clear();
        startCamera(c.options);
        EXPECT_EQ(codeOf(c.call), c.expected);
        // The camera is not left busy: the next call is attempted (and works).
        EXPECT_EQ(codeOf([] { GetPropFlash(0); }), 0);
    }
}

TEST_F(WrenSimulator, DroppedConnectionMidDownloadIsReportedAndRecovers)
{
    // The connection is cut once by the amount of data and once by the number of packets.
    const std::vector<std::string> drops[] = {{"--drop-after-bytes", "50000"}, {"--drop-after-packets", "1"}};
    for (const auto& options : drops) {
        SCOPED_TRACE(options[0]);
        DisConnect(0);
        cameras.clear();
        auto withPicture = options;
        withPicture.insert(withPicture.end(), {"--preload", "1", "--packet-size", "20000"});
        startCamera(withPicture);
        SetPropCurrentPicture(0, 1);
        const int32_t size = GetPropPicSize(0);
        // A picture above 100000 bytes needs at least six packets of 20000, so both cuts fall
        // before its end.
        ASSERT_GT(size, 100000);
        std::vector<uint8_t> picture(static_cast<size_t>(size));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(codeOf([&] { GetPicture(0, size, picture.data(), nullptr, nullptr); }), WREN_ERR_NOT_CONNECTED);
        // A cut connection has to be noticed when it happens, not waited out until a command times
        // out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        // Not busy, and the next call reconnects and works.
        EXPECT_EQ(GetPropPicCount(0), 1);
        // The picture is not selected again: the simulator kept running, so its selection outlives
        // the lost connection.
        EXPECT_EQ(GetPicture(0, size, picture.data(), nullptr, nullptr), 1);
    }
}

TEST_F(WrenSimulator, CameraVanishingMidDownloadAndComingBack)
{
    startCamera({"--preload", "1", "--packet-size", "16384"});
    SetPropCurrentPicture(0, 1);
    const int32_t size = GetPropPicSize(0);
    std::vector<uint8_t> picture(static_cast<size_t>(size));
    ProgressLog& progress = ProgressLog::shared();
    // Runs inside GetPicture(). kill() waits for the process to end, so after the second packet no
    // further one can be asked for successfully.
    progress.onCall = [&] {
        if (progress.calls.size() == 2)
            cameras[0]->kill(); // unplugged
    };
    EXPECT_EQ(codeOf([&] { GetPicture(0, size, picture.data(), &ProgressLog::callback, &progress); }),
              WREN_ERR_NOT_CONNECTED);
    EXPECT_EQ(codeOf([] { GetPropPicCount(0); }), WREN_ERR_NOT_CONNECTED) << "still gone";

    // Plugged in again (a fresh camera on the same socket).
    ASSERT_TRUE(cameras[0]->start());
    // The log is emptied next, so a hook left in place would see two calls again and kill the new
    // process as well.
    progress.onCall = nullptr;
    progress.calls.clear();
    // There is no Connect() here: the first call after the return has to reconnect by itself.
    const int32_t count = GetPropPicCount(0);
    ASSERT_GE(count, 0);
    ASSERT_EQ(Capture(0, 0, nullptr, nullptr), 0);
    const auto again = download(GetPropPicCount(0), &progress);
    // The last total equals the size of this picture alone, so nothing is carried over from the
    // broken download.
    EXPECT_EQ(progress.calls.back().first, static_cast<int32_t>(again.size())) << "counts start from 0 again";
}

TEST_F(WrenSimulator, SeveralCamerasAndBadIndexes)
{
    startCameras({{"--model", "VX-E"}, {"--model", "VX-H"}});
    // The model name can be read from a camera that was found but not connected, unlike the
    // picture count below.
    EXPECT_STREQ(GetPropConnectCamera(1), "VX-H");
    EXPECT_EQ(codeOf([] { GetPropPicCount(5); }), WREN_ERR_NO_CAMERA);
    EXPECT_EQ(codeOf([] { GetPropPicCount(1); }), WREN_ERR_NOT_CONNECTED) << "found but not connected";
    EXPECT_EQ(codeOf([] { GetPropConnectCamera(2); }), WREN_ERR_NO_CAMERA);
    // Connect() returns the code that the property calls above throw.
    EXPECT_EQ(Connect(7), WREN_ERR_NO_CAMERA);
    EXPECT_EQ(Connect(1), 0);
    EXPECT_EQ(codeOf([] { GetPropPicCount(1); }), 0);
    EXPECT_EQ(DisConnect(1), 0);

    // A model missing from the list is not offered.
    std::filesystem::create_directories(folder / "elsewhere/kestrel");
    std::ofstream(folder / "elsewhere/kestrel/wren.ini") << "[Software\\Kestrel\\Wren\\SupportedCamera]\nType_S=VX-E\n";
    ::setenv("XDG_CONFIG_HOME", (folder / "elsewhere").c_str(), 1);
    DisConnect(0);
    // The count drops without another InitControl(), so this call lists the cameras again and
    // reads the changed settings.
    EXPECT_EQ(GetPropCameraCount(), 1);
    EXPECT_STREQ(GetPropConnectCamera(0), "VX-E");

    // Without any settings file the library's own list offers both.
    std::filesystem::remove_all(folder / "elsewhere");
    // The machine folder named in SetUp() was not created either, so no settings file is left to
    // decide.
    EXPECT_EQ(GetPropCameraCount(), 2);
}
