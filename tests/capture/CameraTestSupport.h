#pragma once
// A simulated camera for the camera panel's tests: wren-camsim as its own
// process with a command log, the camera library pointed at it, and a host
// that records what the panel asks its window to show.

#include "capture/CameraPanel.h"
#include "capture/SupportedCameras.h"
#include "config/Options.h"
#include "tests/config/TempFolder.h"
#include "tests/wrendll/SimulatorProcess.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace pixmira::test {

class RecordingHost : public TCameraPanelHost {
public:
    std::vector<std::string> events;   // in order: "message ...", "progress ...", "step", ...
    std::vector<std::string> messages; // the texts of messages and questions
    bool answerYes = true;
    bool progressVisible = false;
    bool fullscreen = false;
    int controlsChanged = 0;

    void ShowMessage(const std::string& text, MessageKind kind) override
    {
        messages.push_back(text);
        events.push_back("message " + std::to_string(static_cast<int>(kind)) + " " + text);
    }
    bool AskQuestion(const std::string& text) override
    {
        messages.push_back(text);
        events.push_back("question " + text);
        return answerYes;
    }
    void ShowProgressWindow(const std::string& text, int maximum) override
    {
        progressVisible = true;
        events.push_back("progress " + text + " " + std::to_string(maximum));
    }
    void CloseProgressWindow() override
    {
        progressVisible = false;
        events.push_back("close progress");
    }
    bool ProgressWindowVisible() const override { return progressVisible; }
    void SetProgressText(const std::string& text) override { events.push_back("text " + text); }
    bool Fullscreen() const override { return fullscreen; }
    void ShowFullscreenProgress(int maximum) override
    {
        events.push_back("fullscreen progress " + std::to_string(maximum));
    }
    void HideFullscreenProgress() override { events.push_back("hide fullscreen progress"); }
    void StepProgress() override { events.push_back("step"); }
    void SetLiveVideoVisible(bool visible) override { events.push_back(visible ? "video shown" : "video hidden"); }
    void LeaveFullscreen() override
    {
        fullscreen = false;
        events.push_back("leave fullscreen");
    }
    void EnableLiveImageControls(bool on) override { liveImageEnabled = on; }
    void ControlsChanged() override { ++controlsChanged; }
    bool liveImageEnabled = true;

    bool saw(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
    int count(const std::string& prefix) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.rfind(prefix, 0) == 0;
        return n;
    }
};

inline const std::string kDisconnectedMessage =
    "Camera has been disconnected.\n\rCheck, whether the memory card is full if so free some space";
inline const std::string kNotFoundMessage =
    "Camera not found.\n\r1. Make sure that the camera is on, connected to your PC and switched to Camera "
    "Control Mode.\n\r2. Press Connect button to continue.";
inline const std::string kCardFullMessage = "Memory card is full.\n\rMake room for further capturing.";

// One simulated camera of a model with its command log, and the program's
// options in a fresh data folder.
class CameraRig {
public:
    CameraRig()
    {
        ::setenv("XDG_CONFIG_HOME", (folder / "xdg").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (folder / "xdg-machine").c_str(), 1);
        ::unsetenv("WREN_SIMULATORS");
        ::unsetenv("WREN_VIDEO_SIMULATORS"); // no live video unless a test starts it
        RegisterSupportedCameras();
        options = std::make_unique<TOptions>(folder.path());
    }
    ~CameraRig() { ::unsetenv("WREN_SIMULATORS"); }

    // Starts the camera (model, then simulator options), with its analogue
    // video output when `video`; false when it did not start.
    bool start(const std::string& model, std::vector<std::string> extra = {}, bool video = false)
    {
        std::vector<std::string> args{"--model", model, "--command-log", commandLogPath().string()};
        if (video)
            args.insert(args.end(), {"--video-socket", (folder / "video.sock").string()});
        args.insert(args.end(), extra.begin(), extra.end());
        camera = std::make_unique<wren::test::SimulatorProcess>(folder / "camera.sock", args);
        if (!camera->start())
            return false;
        ::setenv("WREN_SIMULATORS", camera->socket().c_str(), 1);
        if (video)
            ::setenv("WREN_VIDEO_SIMULATORS", (folder / "video.sock").c_str(), 1);
        return true;
    }

    std::filesystem::path commandLogPath() const { return folder / "commands.log"; }
    std::filesystem::path configFile() const { return folder / "config.xml"; }

    // Every command the camera took since the last call of this.
    std::vector<std::string> newCommands()
    {
        std::vector<std::string> all;
        std::ifstream in(commandLogPath());
        for (std::string line; std::getline(in, line);)
            all.push_back(line);
        std::vector<std::string> fresh(all.begin() + std::min(seen_, all.size()), all.end());
        seen_ = all.size();
        return fresh;
    }

    TempFolder folder;
    std::unique_ptr<TOptions> options;
    std::unique_ptr<wren::test::SimulatorProcess> camera;

private:
    std::size_t seen_ = 0;
};

// The panel over a rig, with its recording host.
struct PanelUnderTest {
    explicit PanelUnderTest(CameraRig& rig)
        : panel(*rig.options, host, rig.configFile(), rig.folder / "RUDazi.log", false)
    {
    }
    RecordingHost host;
    TCameraPanel panel;
};

inline std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

} // namespace pixmira::test
