// The library state behind the exports: enumeration with the supported-model
// check, the per-camera guard, the text buffer, asynchronous capture with its
// completion callback, and transfers with progress.
#include "tests/wrendll/ScriptedCamera.h"
#include "wrendll/CameraControl.h"
#include "wrendll/Registers.h"

#include <condition_variable>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>

using namespace pixmira::wren;
using namespace pixmira::wren::test;

namespace {

// Replaces kestrel/wren.ini under the folder, so a second call leaves only the new text. The
// stream is a temporary that closes at the end of its statement, which completes the file before
// the next enumeration.
void writeSettings(const std::filesystem::path& folder, const std::string& text)
{
    std::filesystem::create_directories(folder / "kestrel");
    std::ofstream(folder / "kestrel/wren.ini") << text;
}

// Gives each test its own CameraControl over a scripted catalogue and a private settings tree,
// reached through the two XDG variables. The folder name holds test name and process number, so
// parallel runs do not share settings.
class WrenControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::filesystem::path(::testing::TempDir()) /
               ("wren-control-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        ::setenv("XDG_CONFIG_HOME", (root / "user").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (root / "machine").c_str(), 1);
        writeSettings(root / "user", "[Software\\Kestrel\\Wren\\SupportedCamera]\nType_S=VX-A,VX-E\n");
        auto owned = std::make_unique<ScriptedCatalog>();
        // The raw pointer is taken before the move, because control owns the catalogue afterwards.
        // It is valid only as long as control lives.
        catalog = owned.get();
        control = std::make_unique<CameraControl>(std::move(owned));
    }

    void TearDown() override
    {
        control.reset();
        std::filesystem::remove_all(root);
    }

    // Adds cameras, enumerates and connects the first.
    std::shared_ptr<Script> connectedCamera(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            catalog->add();
        EXPECT_EQ(control->InitControl(), 0);
        EXPECT_EQ(control->enumerate(), count);
        EXPECT_EQ(control->Connect(0), 0);
        for (auto& camera : catalog->cameras)
            camera->requests.clear(); // forget the INQUIRY of the enumeration
        return catalog->cameras[0];
    }

    // Turns the outcome of f into one number: 0 when nothing is thrown, the code itself for an
    // int, 1000 more for a tagWREN_ERROR. A handler for int does not catch an enumeration, so both
    // clauses are needed, and 1000 + WREN_ERR_BUSY proves which type was thrown.
    template <class F> int codeOf(F&& f)
    {
        try {
            f();
        } catch (int code) {
            return code;
        } catch (tagWREN_ERROR code) {
            return 1000 + code; // marks the enumeration type
        }
        return 0;
    }

    std::filesystem::path root;
    ScriptedCatalog* catalog = nullptr;
    std::unique_ptr<CameraControl> control;
};

// A one-shot gate a worker can wait on.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    bool reached = false;
    // Marks the arrival, then blocks until release. Neither flag is ever set back, so a release
    // that comes first lets the wait through at once.
    void wait()
    {
        std::unique_lock lock(mutex);
        reached = true;
        cv.notify_all();
        cv.wait(lock, [&] { return open; });
    }
    void waitReached()
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return reached; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    }
};

struct Completion {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::tuple<int32_t, int32_t, void*>> calls;
    // Static, so that it converts to a plain function pointer; the object arrives through user.
    // The lock is needed because the call can come from a worker's thread.
    static void callback(int32_t camera, int32_t reserved, void* user)
    {
        auto* self = static_cast<Completion*>(user);
        std::lock_guard lock(self->mutex);
        self->calls.emplace_back(camera, reserved, user);
        // Notifying with the lock held keeps waitFor from returning, and the test from destroying
        // this object, before notify_all has finished.
        self->cv.notify_all();
    }
    void waitFor(size_t count)
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return calls.size() >= count; }));
    }
};

} // namespace

TEST_F(WrenControl, EnumerationKeepsOnlySupportedModels)
{
    catalog->add("VX-E            ");
    catalog->add("OTHER DISK      ");
    catalog->add("ABCD-1234 PRO   ");
    // The list from SetUp holds VX-A and VX-E, so one of three cameras stays. Index 0 counts the
    // cameras kept, not those attached: with the next list it names the third one added.
    EXPECT_EQ(control->enumerate(), 1);
    EXPECT_STREQ(control->modelName(0), "VX-E");

    // Substring match on the 16 characters; the model name stops at the first space.
    writeSettings(root / "user", "[SOFTWARE\\Kestrel\\Wren\\SupportedCamera]\ntype_s=XYZ,ABCD\n");
    // Section and key are now spelled in another case and are still found. The file is read anew
    // at each enumeration, and the token ABCD occurs inside "ABCD-1234 PRO".
    EXPECT_EQ(control->enumerate(), 1);
    EXPECT_STREQ(control->modelName(0), "ABCD-1234");

    // Empty tokens and empty values match nothing.
    writeSettings(root / "user", "[Software\\Kestrel\\Wren\\SupportedCamera]\nType_S=,XYZ,\n");
    // An empty token is a substring of every name, so it has to be skipped; otherwise the stray
    // commas would keep all three cameras.
    EXPECT_EQ(control->enumerate(), 0);
    writeSettings(root / "user", "[Software\\Kestrel\\Wren\\SupportedCamera]\nType_S=\n");
    EXPECT_EQ(control->enumerate(), 0);

    // The machine's file is asked when the user's says no.
    writeSettings(root / "machine", "[Software\\Kestrel\\Wren\\SupportedCamera]\nType_S=OTHER\n");
    // The user's list is still present but empty, so this match comes from the machine's file
    // alone.
    EXPECT_EQ(control->enumerate(), 1);
    EXPECT_STREQ(control->modelName(0), "OTHER");
    std::filesystem::remove_all(root / "user");
    std::filesystem::remove_all(root / "machine");
    // No file at all: the library's own list, which knows VX-E only of these.
    EXPECT_EQ(control->enumerate(), 1) << "no file: the built-in list";
    EXPECT_STREQ(control->modelName(0), "VX-E");
}

TEST_F(WrenControl, InitControlChoosesTheNodeKind)
{
    struct Case {
        int probe;
        int32_t result;
        bool driveNames;
    };
    // A probe of 0 selects drive names. A refused or absent drive selects the other kind and still
    // succeeds, while EIO makes InitControl fail.
    for (const Case c : {Case{0, 0, true}, Case{EACCES, 0, false}, Case{EPERM, 0, false}, Case{ENOENT, 0, false},
                         Case{EIO, WREN_ERR_INIT_FAILED, true}}) {
        catalog->driveAccess = c.probe;
        EXPECT_EQ(control->InitControl(), c.result) << c.probe;
        // One control goes through all cases. ENOENT leaves the flag false, so the true expected
        // after EIO shows that it is set even when InitControl fails.
        EXPECT_EQ(control->useDriveNames(), c.driveNames) << c.probe;
    }
    EXPECT_EQ(control->UseDriveNames(0), 0);
    EXPECT_EQ(control->useDriveNames(), false);
}

TEST_F(WrenControl, GuardRaisesNoCameraNotConnectedAndBusy)
{
    catalog->add();
    catalog->add();
    control->InitControl();
    ASSERT_EQ(control->enumerate(), 2);
    // A bad index and a missing connection are thrown as int, so codeOf adds no 1000. Connect and
    // DisConnect return their codes instead of throwing.
    EXPECT_EQ(codeOf([&] { control->getInteger(5, kRegPicCount); }), WREN_ERR_NO_CAMERA);
    EXPECT_EQ(codeOf([&] { control->getInteger(-1, kRegPicCount); }), WREN_ERR_NO_CAMERA);
    EXPECT_EQ(codeOf([&] { control->getInteger(1, kRegPicCount); }), WREN_ERR_NOT_CONNECTED);
    EXPECT_EQ(control->Connect(5), WREN_ERR_NO_CAMERA);
    EXPECT_EQ(codeOf([&] { control->modelName(2); }), WREN_ERR_NO_CAMERA);

    EXPECT_EQ(control->Connect(1), 0);
    // Set by hand, the flag acts as a running operation without a second thread.
    control->find(1)->busy = true;
    EXPECT_EQ(codeOf([&] { control->getInteger(1, kRegPicCount); }), 1000 + WREN_ERR_BUSY);
    EXPECT_EQ(control->DisConnect(1), WREN_ERR_BUSY);
    EXPECT_TRUE(control->find(1)->connected()) << "a busy camera keeps its device";
    control->find(1)->busy = false;
    EXPECT_EQ(control->DisConnect(1), 0);
    EXPECT_EQ(control->DisConnect(1), 0);
}

TEST_F(WrenControl, FailedExchangeLeavesTheCameraIdle)
{
    auto script = connectedCamera();
    for (int i = 0; i < 3; ++i)
        script->queue(codeAnswer(0x15));
    EXPECT_EQ(codeOf([&] { control->setInteger(0, kRegFlash, 2); }), WREN_ERR_NAK);
    // The flag must also be cleared when an exchange throws; otherwise the read below would raise
    // busy.
    EXPECT_FALSE(control->find(0)->busy);
    script->queue(intAnswer(4));
    EXPECT_EQ(control->getInteger(0, kRegPicCount), 4);
}

TEST_F(WrenControl, TextResultsShareOneBuffer)
{
    auto script = connectedCamera();
    const std::string name = "PICT0001.JPG";
    script->queue(dataAnswer(true, 0, std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size())));
    const char* fileName = control->getText(0, kRegFileName);
    EXPECT_STREQ(fileName, "PICT0001.JPG");
    const std::string id = "CAM";
    script->queue(dataAnswer(true, 0, std::span(reinterpret_cast<const uint8_t*>(id.data()), id.size())));
    control->getText(0, kRegCameraId);
    // The second text overwrites the buffer behind fileName. Without a new terminator the string
    // would read "CAMT0001.JPG".
    EXPECT_STREQ(fileName, "CAM") << "the first pointer shows the camera identification, without the old tail";

    // A full 32-character text is still terminated.
    const std::string full(32, 'Z');
    script->queue(dataAnswer(true, 0, std::span(reinterpret_cast<const uint8_t*>(full.data()), full.size())));
    EXPECT_EQ(std::string(control->getText(0, kRegFolderName)), full);
}

TEST_F(WrenControl, CameraIdIsCutTo31Characters)
{
    auto script = connectedCamera();
    const std::string text(40, 'q');
    script->queue(codeAnswer(0x06));
    EXPECT_EQ(control->setText(0, kRegCameraId, text.c_str(), kCameraIdMaxLength), 1);
    const auto packets = script->sentPackets();
    ASSERT_EQ(packets.size(), 1u);
    // The packet follows the 64-byte block header and opens with two fixed bytes, so its length
    // sits at 66. It also counts the type and register bytes, hence the 2.
    EXPECT_EQ(getLe16(packets[0].data() + 66), 31 + 2) << "31 bytes of data";
    EXPECT_EQ(text, std::string(40, 'q'));
}

TEST_F(WrenControl, TransferReportsProgressPerPacket)
{
    auto script = connectedCamera();
    Bytes picture(65200);
    // A period of 251 makes misplaced packets visible. 32000 is 125 * 256, so with i % 256 the
    // second packet would equal the first and a swap would go unnoticed.
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<uint8_t>(i % 251);
    const std::span<const uint8_t> all(picture);
    script->queue(dataAnswer(false, 0, all.subspan(0, 32000)));
    script->queue(dataAnswer(false, 1, all.subspan(32000, 32000)));
    script->queue(dataAnswer(true, 2, all.subspan(64000)));

    struct Calls {
        std::vector<std::pair<int32_t, int32_t>> counts;
        int32_t camera = -1;
    } calls;
    // Without captures the lambda converts to a function pointer, and its state comes through
    // user. counts[0] is the running total, counts[1] the size of the packet just received.
    const auto progress = [](int32_t camera, const int32_t* counts, void* user) {
        auto* c = static_cast<Calls*>(user);
        c->camera = camera;
        c->counts.emplace_back(counts[0], counts[1]);
    };
    Bytes buffer(65200);
    EXPECT_EQ(control->transfer(0, kRegPicture, 65200, buffer.data(), progress, &calls), 1);
    EXPECT_EQ(calls.counts, (std::vector<std::pair<int32_t, int32_t>>{{32000, 32000}, {64000, 32000}, {65200, 1200}}));
    EXPECT_EQ(calls.camera, 0);
    EXPECT_EQ(buffer, picture);
    // The counters return to zero after a transfer, so the next one reports its 10 bytes as {10,
    // 10} and not as a total of 65210.
    EXPECT_EQ(control->find(0)->transferred, 0);
    EXPECT_EQ(control->find(0)->lastBlock, 0);

    // A null callback keeps the registration.
    script->queue(dataAnswer(true, 0, all.subspan(0, 10)));
    control->transfer(0, kRegPicture, 65200, buffer.data(), nullptr, nullptr);
    EXPECT_EQ(calls.counts.back(), (std::pair<int32_t, int32_t>{10, 10}));
}

TEST_F(WrenControl, UnpluggedMidDownloadEndsCleanlyAndRecovers)
{
    auto script = connectedCamera();
    for (int i = 0; i < 3; ++i)
        script->queue(dataAnswer(i == 2, static_cast<uint8_t>(i), Bytes(1000, 7)));
    // Sending the command takes 3 requests, the first fetch 4 and its acknowledgement 3, together
    // 10. Requests 11 and 12 open the second fetch.
    script->requestsBeforeGone = 12; // gone during the second packet
    Bytes buffer(3000);
    EXPECT_EQ(codeOf([&] { control->transfer(0, kRegPicture, 3000, buffer.data(), nullptr, nullptr); }),
              WREN_ERR_NOT_CONNECTED);
    EXPECT_FALSE(control->find(0)->busy);
    EXPECT_EQ(codeOf([&] { control->getInteger(0, kRegPicCount); }), WREN_ERR_NOT_CONNECTED);

    // The camera is back: the next call works.
    script->gone = false;
    script->requestsBeforeGone = -1;
    // Packets left in the queue would be handed to getInteger in place of the integer answer. No
    // new Connect is needed.
    script->answers.clear();
    script->queue(intAnswer(3));
    EXPECT_EQ(control->getInteger(0, kRegPicCount), 3);
}

TEST_F(WrenControl, AsynchronousCaptureHoldsTheCameraBusy)
{
    auto script = connectedCamera();
    Gate gate;
    // Runs on the worker's thread at each request. connectedCamera has cleared the list, so the
    // first five requests are C0 C1 C3 C0 C4, and the gate holds the worker at the length query of
    // its first fetch, after the command has gone out.
    script->onRequest = [&](const RecordedRequest& r) {
        if (r.cdb[0] == kCmdQueryLength && script->requests.size() == 5)
            gate.wait();
    };
    script->queue(codeAnswer(0x06));
    script->queue(codeAnswer(0x05));
    Completion completion;
    const intptr_t handle = control->startAction(0, 2, 1, &Completion::callback, &completion);
    EXPECT_GT(handle, 0);
    gate.waitReached();

    EXPECT_EQ(codeOf([&] { control->getInteger(0, kRegPicCount); }), 1000 + WREN_ERR_BUSY);
    EXPECT_EQ(control->DisConnect(0), WREN_ERR_BUSY);
    EXPECT_EQ(codeOf([&] { control->startAction(0, 2, 1, nullptr, nullptr); }), 1000 + WREN_ERR_BUSY);
    gate.release();
    completion.waitFor(1);
    EXPECT_EQ(completion.calls[0], std::make_tuple(0, 0, static_cast<void*>(&completion)));

    // The handle is a file descriptor that becomes readable when the worker ends. poll returns the
    // number of ready descriptors, or 0 after ten seconds.
    pollfd ready{static_cast<int>(handle), POLLIN, 0};
    EXPECT_EQ(::poll(&ready, 1, 10000), 1) << "the handle signals the end of the worker";

    // The hook refers to the local gate. It is removed only after the handle has signalled, when
    // the worker makes no more requests.
    script->onRequest = nullptr;
    script->queue(intAnswer(1));
    EXPECT_EQ(control->getInteger(0, kRegPicCount), 1);
    EXPECT_EQ(control->DisConnect(0), 0);
}

TEST_F(WrenControl, CompletionCallbackRegistration)
{
    auto script = connectedCamera();
    Completion earlier;
    // Synchronous: registers but does not call.
    script->queue(codeAnswer(0x06));
    script->queue(codeAnswer(0x05));
    EXPECT_EQ(control->startAction(0, 2, 0, &Completion::callback, &earlier), 0);
    EXPECT_TRUE(earlier.calls.empty());

    // Asynchronous with a null callback calls the earlier one; a refused
    // capture completes all the same.
    for (int i = 0; i < 3; ++i)
        script->queue(codeAnswer(0x15));
    // The worker has no caller to throw to, so the refusal ends in the usual completion. Its
    // arguments are the same as after a success, and the callback cannot tell the two apart by
    // them.
    const intptr_t first = control->startAction(0, 2, 1, nullptr, nullptr);
    earlier.waitFor(1);
    EXPECT_EQ(earlier.calls[0], std::make_tuple(0, 0, static_cast<void*>(&earlier)));

    // The same refusal, synchronous, raises 14.
    for (int i = 0; i < 3; ++i)
        script->queue(codeAnswer(0x15));
    // Nothing waits for the worker's handle before this call, so it relies on the camera being
    // released before the callback runs; otherwise it could be refused as busy.
    EXPECT_EQ(codeOf([&] { control->startAction(0, 2, 0, nullptr, nullptr); }), WREN_ERR_NAK);

    // The next asynchronous start lets go of the first handle.
    script->queue(codeAnswer(0x06));
    script->queue(codeAnswer(0x05));
    const intptr_t second = control->startAction(0, 5, 1, nullptr, nullptr);
    EXPECT_GT(second, 0);
    earlier.waitFor(2);
    (void)first;
}

TEST_F(WrenControl, CallbackMayStartTheNextOperation)
{
    auto script = connectedCamera();
    struct Chain {
        CameraControl* control;
        int32_t count = -1;
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    } chain{control.get()};
    const auto callback = [](int32_t camera, int32_t, void* user) {
        auto* c = static_cast<Chain*>(user);
        // Calls back into control from the worker's thread, which works only if the busy flag is
        // cleared before the callback; otherwise getInteger would throw here. The third queued
        // answer is meant for this read.
        const int32_t count = c->control->getInteger(camera, kRegPicCount);
        std::lock_guard lock(c->mutex);
        c->count = count;
        c->done = true;
        c->cv.notify_all();
    };
    script->queue(codeAnswer(0x06));
    script->queue(codeAnswer(0x05));
    script->queue(intAnswer(9));
    control->startAction(0, 2, 1, callback, &chain);
    std::unique_lock lock(chain.mutex);
    ASSERT_TRUE(chain.cv.wait_for(lock, std::chrono::seconds(10), [&] { return chain.done; }));
    EXPECT_EQ(chain.count, 9);
}

TEST(WrenSystem, KernelDecidesPassThrough)
{
    struct Case {
        const char* name;
        const char* release;
        SystemKind kind;
    };
    // The major number decides first: 3.0 passes although its minor number is below that of
    // 2.6.32, while 2.4.37 fails. FreeBSD is refused however high its release, and so is an empty
    // release.
    for (const Case c :
         {Case{"Linux", "6.1.0-18-amd64", SystemKind::PassThrough}, Case{"Linux", "2.6.32", SystemKind::PassThrough},
          Case{"Linux", "3.0", SystemKind::PassThrough}, Case{"Linux", "2.4.37", SystemKind::Unsupported},
          Case{"Linux", "", SystemKind::Unsupported}, Case{"FreeBSD", "14.0", SystemKind::Unsupported}}) {
        EXPECT_EQ(classifySystem(c.name, c.release), c.kind) << c.name << " " << c.release;
    }
    // Depends on the host: it holds only where the tests run on a Linux kernel that passes the
    // rule above.
    EXPECT_EQ(runningSystemKind(), SystemKind::PassThrough);
}
