// The wren command-line tool against a simulated camera.
#include "common/AtomicFile.h"
#include "tests/wrendll/SimulatorProcess.h"

#include <gtest/gtest.h>

using namespace pixmira::wren::test;

namespace {

// What one run of the tool left behind. The two streams are kept apart because the tests check
// which one a message went to, and the status stays -1 unless the process exited normally, which
// matches none of the expected 0, 1 or 2.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Simulators and tool share only a socket path, handed over in WREN_SIMULATORS, which each wren
// process inherits from this one. A test therefore starts its device and has the variable set
// before it calls wren().
class WrenTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(simulatorProgram()))
            GTEST_SKIP() << "wren-camsim is not built";
        // The test's name goes into the folder name, so each test asks for a different folder for
        // its sockets, settings and output files.
        folder = testFolder(std::string("tool-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A fresh machine: no settings file yet; wren writes the model list itself.
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (folder / "machine").c_str(), 1);
    }
    void TearDown() override
    {
        // The simulator objects go before the folder, since their sockets lie inside it.
        camera.reset();
        silentDevice.reset();
        std::filesystem::remove_all(folder);
    }

    void startCamera(std::vector<std::string> options = {})
    {
        // Every simulated camera is a VX-E, whatever else a test asks for; the list tests look for
        // that name in row 0.
        options.insert(options.end(), {"--model", "VX-E"});
        camera = std::make_unique<SimulatorProcess>(folder / "cam.sock", options);
        ASSERT_TRUE(camera->start());
        ::setenv("WREN_SIMULATORS", camera->socket().c_str(), 1);
    }

    // Runs the tool through the shell and waits for it. The arguments are pasted in as they are,
    // so one string can carry several words, and a caller must put single quotes around a value
    // with spaces. Each call overwrites out.txt and err.txt, which is why both are read back
    // before returning.
    Result wren(const std::string& arguments)
    {
        const auto out = folder / "out.txt";
        const auto err = folder / "err.txt";
        // With stdin on /dev/null, a read of input ends at once instead of holding up the test
        // run.
        const std::string command = "'" + (binaryDir() / "bin" / "wren").string() + "' " + arguments + " >'" +
                                    out.string() + "' 2>'" + err.string() + "' </dev/null";
        Result result;
        const int status = std::system(command.c_str());
        // std::system gives a wait status, not the exit code: on Linux an exit with 2 arrives as
        // 512, and WEXITSTATUS turns it back into 2.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = pixmira::readWholeFile(out);
        result.err = pixmira::readWholeFile(err);
        return result;
    }

    // A device that takes every INQUIRY and answers none of them for
    // `silenceMs`, then hangs up.
    std::string startSilentDevice(int silenceMs)
    {
        // Unlike startCamera, this leaves WREN_SIMULATORS alone and returns the socket path, so
        // that a test can name the device by itself or together with a camera. Its socket name
        // differs from the camera's, so both can run at once.
        silentDevice = std::make_unique<SimulatorProcess>(
            folder / "silent.sock", std::vector<std::string>{"--silent-inquiry", std::to_string(silenceMs)});
        EXPECT_TRUE(silentDevice->start());
        return silentDevice->socket().string();
    }

    std::filesystem::path folder;
    std::unique_ptr<SimulatorProcess> camera;
    std::unique_ptr<SimulatorProcess> silentDevice;
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST_F(WrenTool, ListCaptureDownloadOnAFreshMachine)
{
    startCamera();
    Result r = wren("list");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("0  VX-E"), std::string::npos) << r.out;

    // Every step is a separate wren process, so the picture taken here must be held by the
    // simulator for the later download, info and erase to find it.
    r = wren("capture");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("captured picture 1"), std::string::npos) << r.out;

    const auto file = folder / "picture.jpg";
    r = wren("download 1 -o '" + file.string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bytes = pixmira::readWholeFile(file);
    ASSERT_GT(bytes.size(), 1000u);
    // A JPEG file begins with the start-of-image marker FF D8, followed by the FF of the next
    // marker.
    EXPECT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF");
    r = wren("info");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("picture-size         " + std::to_string(bytes.size())), std::string::npos) << r.out;

    r = wren("erase --last");
    EXPECT_EQ(r.status, 0) << r.err;
    // Without a number and with the only picture erased, there is nothing to choose: that is a
    // failure of the operation, status 1.
    r = wren("download");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("holds no pictures"), std::string::npos) << r.err;
}

TEST_F(WrenTool, SetAndLcd)
{
    startCamera();
    Result r = wren("set flash 2");
    ASSERT_EQ(r.status, 0) << r.err;
    r = wren("set camera-id 'Bench scope'");
    ASSERT_EQ(r.status, 0) << r.err;
    r = wren("info");
    // The newline is part of the match, so that a value such as 20 would not pass for 2.
    EXPECT_NE(r.out.find("flash                2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("camera-id            \"Bench scope\""), std::string::npos) << r.out;
    EXPECT_EQ(wren("lcd off").status, 0);
    // An unknown setting and a value that is no number end with 2, whereas a command the camera
    // refuses ends with 1.
    EXPECT_EQ(wren("set no-such-thing 1").status, 2);
    EXPECT_EQ(wren("set flash lots").status, 2);
}

TEST_F(WrenTool, ErrorsNameTheLibraryCode)
{
    // One camera serves several failures: it refuses the flash setting, and it holds a picture
    // whose download is cut off.
    startCamera({"--refuse", "set:7", "--preload", "1", "--drop-after-packets", "1"});
    Result r = wren("set flash 1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the camera refused the command (WREN_ERR_REJECTED, 15)"), std::string::npos) << r.err;

    const auto file = folder / "cut.jpg";
    r = wren("download -o '" + file.string() + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("(WREN_ERR_NOT_CONNECTED, 26)"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(file)) << "nothing written for a failed download";

    r = wren("--camera 3 info");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("there is no camera 3"), std::string::npos) << r.err;

    ::setenv("WREN_SIMULATORS", "", 1);
    r = wren("info");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no camera found"), std::string::npos) << r.err;
}

TEST_F(WrenTool, ListNamesADeviceThatDoesNotAnswer)
{
    // Longer than the tool's two seconds of patience, far shorter than the
    // library's 45 s.
    const std::string silent = startSilentDevice(4000);
    ::setenv("WREN_SIMULATORS", silent.c_str(), 1);
    Result r = wren("list");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, silent + " does not answer")) << r.err;
    EXPECT_TRUE(contains(r.err, "no camera found; no answer from " + silent)) << r.err;

    // A camera after the silent device is still listed, and the list succeeds.
    startCamera();
    ::setenv("WREN_SIMULATORS", (silent + ":" + camera->socket().string()).c_str(), 1);
    // startCamera has just pointed WREN_SIMULATORS at the camera alone, so the joined list,
    // separated by a colon, had to be set after it. The silent device comes first in it, yet the
    // camera is still row 0: a device without an answer takes no number.
    r = wren("list");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "0  VX-E")) << r.out;
    EXPECT_TRUE(contains(r.err, silent + " does not answer")) << r.err;
}

TEST_F(WrenTool, ListFailsWhenARowShowsAnError)
{
    startCamera({"--refuse", "get:22"}); // the camera ID cannot be read
    const Result r = wren("list");
    // The row is still printed, with the error code in place on stdout, but the exit status tells
    // a script that the list is incomplete.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.out, "0  VX-E")) << r.out;
    EXPECT_TRUE(contains(r.out, "(WREN_ERR_")) << r.out;
}

TEST_F(WrenTool, SetCameraIdPrintsWhatTheCameraKeeps)
{
    startCamera();
    // 45 characters, of which the camera keeps 31: "Inverted scope, bench 3, room 2". The cases
    // are one text over the limit, one exactly at it and one well below.
    const std::string ascii45 = "Inverted scope, bench 3, room 214, west wing.";
    const struct {
        std::string typed;
        std::string kept;
    } cases[] = {
        {ascii45, ascii45.substr(0, 31)},
        {ascii45.substr(0, 31), ascii45.substr(0, 31)},
        {"Bench", "Bench"},
    };
    for (const auto& c : cases) {
        Result r = wren("set camera-id '" + c.typed + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "camera-id set to \"" + c.kept + "\"\n") << c.typed;
        // The warning must appear exactly when something was cut, so the text of 31 characters has
        // to pass without one.
        EXPECT_EQ(contains(r.err, "was left out"), c.kept != c.typed) << r.err;
        r = wren("info");
        EXPECT_TRUE(contains(r.out, "camera-id            \"" + c.kept + "\"\n")) << c.typed << "\n" << r.out;
    }
}

TEST_F(WrenTool, DownloadRefusesAMissingPictureAndChecksTheTargetFirst)
{
    // The first transfer of picture data breaks off: a download that began
    // before its target was checked would fail with the lost connection.
    startCamera({"--preload", "2", "--drop-after-bytes", "1000"});
    const auto missing = folder / "no-such-folder" / "x.jpg";
    Result r = wren("download 1 -o '" + missing.string() + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "there is no folder " + missing.parent_path().string())) << r.err;
    // Here the parent of the target exists but is a plain file, so a check for mere existence
    // would let it through.
    pixmira::writeFileAtomically(folder / "plain.txt", std::string("x"));
    r = wren("download 2 -o '" + (folder / "plain.txt" / "x.jpg").string() + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "there is no folder")) << r.err;

    r = wren("download 9");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "there is no picture 9 (the card holds 2)")) << r.err;
    // Pictures count from 1, so 0 is a wrong argument (status 2), while 9 is a proper number that
    // fails only against the two pictures on the card (status 1).
    EXPECT_EQ(wren("download 0").status, 2);

    // Now the broken transfer, then a folder as the target: the camera's file
    // name inside it.
    EXPECT_EQ(wren("download 1 -o '" + (folder / "cut.jpg").string() + "'").status, 1);
    const auto pictures = folder / "pictures";
    std::filesystem::create_directory(pictures);
    r = wren("download 1 -o '" + pictures.string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::filesystem::path> saved;
    for (const auto& entry : std::filesystem::directory_iterator(pictures))
        saved.push_back(entry.path());
    // Stops the test before saved[0] is used on an empty list, and also shows that the download
    // left no second file beside the picture.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(contains(r.out, "(" + saved[0].filename().string() + ", ")) << r.out;
    EXPECT_TRUE(contains(r.out, "saved as " + saved[0].string())) << r.out;
    EXPECT_EQ(pixmira::readWholeFile(saved[0]).substr(0, 3), "\xFF\xD8\xFF");
}

TEST_F(WrenTool, DownloadToStandardOutputAndKeepingExistingFiles)
{
    startCamera({"--preload", "2"});
    const auto file = folder / "first.jpg";
    Result r = wren("download 1 -o '" + file.string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string first = pixmira::readWholeFile(file);

    // "-o -": the picture's bytes and nothing else on stdout; no file "-".
    r = wren("download 1 -o -");
    ASSERT_EQ(r.status, 0) << r.err;
    // Compared inside EXPECT_TRUE so that a mismatch prints two sizes and not the binary contents
    // of both pictures.
    EXPECT_TRUE(r.out == first) << r.out.size() << " bytes on stdout, " << first.size() << " in the file";
    EXPECT_TRUE(contains(r.err, "picture 1")) << r.err;
    EXPECT_FALSE(std::filesystem::exists("-"));

    // An existing file, named directly or through its folder, is kept and
    // named in the message; --force-overwrite replaces it.
    const auto pictures = folder / "pictures";
    std::filesystem::create_directory(pictures);
    ASSERT_EQ(wren("download 1 -o '" + pictures.string() + "'").status, 0);
    // The folder was new and has received one download, so its first entry is that picture, under
    // the name the tool chose.
    const auto inFolder = std::filesystem::directory_iterator(pictures)->path();
    // What is passed to -o, and the file that must survive: the same path in the first case, a
    // file inside the named folder in the second.
    const struct {
        std::string output;
        std::filesystem::path kept;
    } targets[] = {{file.string(), file}, {pictures.string(), inFolder}};
    for (const auto& t : targets) {
        // A known text replaces the picture, since a second download of the same picture over the
        // first would leave equal bytes and prove nothing.
        pixmira::writeFileAtomically(t.kept, std::string("precious"));
        r = wren("download 1 -o '" + t.output + "'");
        EXPECT_EQ(r.status, 1) << t.output;
        EXPECT_TRUE(contains(r.err, t.kept.string() + ": the file exists and was kept (--force-overwrite")) << r.err;
        EXPECT_EQ(pixmira::readWholeFile(t.kept), "precious");
        r = wren("download 1 --force-overwrite -o '" + t.output + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(pixmira::readWholeFile(t.kept) == first) << t.output;
    }
}
