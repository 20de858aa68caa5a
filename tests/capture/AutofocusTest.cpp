// Autofocus: the search against a scripted focus whose frames lag behind its
// moves, and the panel's sequence against the simulated camera with a slide
// that has depth, watched through the camera's analogue video output.

#include "capture/AutofocusSequence.h"
#include "tests/capture/CameraTestSupport.h"
#include "tests/capture/PanelWithLiveVideo.h"
#include "wrendll/sim/SlideRelief.h"
#include "wrendll/sim/SlideRenderer.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using namespace pixmira;
using namespace pixmira::test;

namespace {

// ------------------------------------------------------------ the mailbox

TEST(LiveFrameMailbox, OnlyAFrameCapturedAfterTheGivenTimeIsTaken)
{
    LiveFrameMailbox box;
    LiveFrame out;
    box.Post({{1}, 1, 1, 500}); // nobody wants frames: dropped
    box.Want(true);
    EXPECT_EQ(box.WaitCapturedAfter(0, std::chrono::milliseconds(1), out), LiveFrameMailbox::Wait::TimedOut);
    box.Post({{2}, 1, 1, 1000});
    EXPECT_EQ(box.WaitCapturedAfter(1000, std::chrono::milliseconds(1), out), LiveFrameMailbox::Wait::TimedOut);
    EXPECT_EQ(box.WaitCapturedAfter(999, std::chrono::milliseconds(1), out), LiveFrameMailbox::Wait::Frame);
    EXPECT_EQ(out.grey, std::vector<uint8_t>{2});
    // A frame is judged once: the same one is not handed out again.
    EXPECT_EQ(box.WaitCapturedAfter(999, std::chrono::milliseconds(1), out), LiveFrameMailbox::Wait::TimedOut);
    EXPECT_EQ(box.FramesReceived(), 1);

    std::thread canceller([&box] { box.Cancel(); });
    EXPECT_EQ(box.WaitCapturedAfter(0, std::chrono::minutes(5), out), LiveFrameMailbox::Wait::Cancelled);
    canceller.join();
    box.Reset();
    EXPECT_FALSE(box.Cancelled());
    EXPECT_EQ(box.FramesReceived(), 0);
}

// ------------------------------------------------------ a scripted focus

// A focus whose picture is a pattern of stripes with a contrast that falls
// off away from `peak`. Each move leaves a frame of the old position in
// flight, captured just before the camera answered; fresh frames come from
// a thread of their own, as a grabber's do.
class LaggingFocus final : public FocusDrive {
public:
    LaggingFocus(LiveFrameMailbox& box, int peak) : box_(box), peak_(peak)
    {
        pump_ = std::thread([this] {
            while (!stop_) {
                box_.Post(frameAt(position_, MonotonicNanoseconds()));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~LaggingFocus() override
    {
        stop_ = true;
        pump_.join();
    }
    void SetFocusMode(int mode) override { modes.push_back(mode); }
    void SetFocusPosition(int position) override
    {
        const uint64_t before = MonotonicNanoseconds();
        box_.Post(frameAt(position_, before)); // the old picture, still on its way
        position_ = position;
        positions.push_back(position);
    }
    int position() const { return position_; }

    std::vector<int> modes, positions;

private:
    LiveFrame frameAt(int position, uint64_t time) const
    {
        LiveFrame f;
        f.width = 60;
        f.height = 60;
        f.captureTimeNs = time;
        const int contrast = std::max(0, 100 - 4 * std::abs(position - peak_));
        f.grey.resize(60 * 60);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x)
                f.grey[y * 60 + x] = static_cast<uint8_t>(120 + ((x / 2 + y / 3) % 2 ? contrast : -contrast));
        return f;
    }

    LiveFrameMailbox& box_;
    int peak_;
    std::atomic<int> position_{121};
    std::atomic<bool> stop_{false};
    std::thread pump_;
};

TEST(Autofocus, FindsThePeakExactlyFromFreshFramesOnly)
{
    for (int peak : {1, 7, 60, 121, 199, 240}) {
        LiveFrameMailbox box;
        LaggingFocus focus(box, peak);
        Autofocus autofocus(focus, box);
        const AutofocusResult r = autofocus.Run(2, 121);
        EXPECT_EQ(r.outcome, AutofocusResult::Outcome::Focused) << peak;
        EXPECT_EQ(r.position, peak);
        EXPECT_EQ(focus.position(), peak);
        EXPECT_EQ(focus.modes, std::vector<int>{kManualFocusMode}) << peak;
        EXPECT_LE(r.framesScored, 30) << peak;
        EXPECT_EQ(r.moves, static_cast<int>(focus.positions.size()));
        EXPECT_FALSE(box.Wanted());
    }
}

TEST(Autofocus, RegionStaysInsideTheFrame)
{
    struct Case {
        FrameRegion region;
        int width, height;
        FocusRegion expected;
    } cases[] = {
        {{}, 720, 576, {240, 192, 240, 192}},
        {{0.9, 0.95, 0.5, 0.5}, 100, 100, {90, 92, 10, 8}},
        {{0.5, 0.5, 0.0, 0.0}, 100, 100, {46, 46, 8, 8}},
        {{-1, -1, 3, 3}, 64, 48, {0, 0, 64, 48}},
        {{0.2, 0.2, 0.5, 0.5}, 4, 4, {0, 0, 4, 4}},
    };
    for (const Case& c : cases) {
        const FocusRegion r = Autofocus::RegionIn(c.region, c.width, c.height);
        EXPECT_EQ(std::tie(r.x, r.y, r.width, r.height),
                  std::tie(c.expected.x, c.expected.y, c.expected.width, c.expected.height))
            << c.region.left << " " << c.region.top << " " << c.width;
    }
}

// ------------------------------------------- the simulated camera's video

class PanelAutofocus : public PanelWithLiveVideo {};

TEST_F(PanelAutofocus, EndsWithinTwoPositionsOfARandomFocusOffset)
{
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 2; ++round) {
        const int offset = std::uniform_int_distribution<int>(20, 220)(random);
        SCOPED_TRACE("--focus-offset " + std::to_string(offset));
        ut.reset();
        pump.reset();
        rig.camera.reset();
        connect(
            {"--specimen-relief", "30", "--focus-offset", std::to_string(offset), "--seed", std::to_string(offset)});
        const auto start = std::chrono::steady_clock::now();
        AutofocusSettings settings;
        settings.frameTimeout = kPatient;
        const std::optional<AutofocusResult> r = RunPanelAutofocus(panel(), ut->host, frames, settings);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->outcome, AutofocusResult::Outcome::Focused);
        EXPECT_LE(std::abs(r->position - offset), 2) << r->position;
        EXPECT_EQ(panel().tbFocus.Position, r->position);
        EXPECT_EQ(panel().cbCameraMode.ItemIndex, kFocusModeManual);
        const std::vector<std::string> commands = rig.newCommands();
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands.front(), "set 33 3");
        EXPECT_EQ(commands.back(), "set 103 " + std::to_string(r->position));
        EXPECT_TRUE(ut->host.saw("close progress"));
        std::printf("autofocus to %d (offset %d): %d frames scored, %d arrived while waiting, %d moves, %.2f s\n",
                    r->position, offset, r->framesScored, r->framesWaited, r->moves, seconds);
    }
}

// The mean height (um) and the spread of heights over a region of the live
// frame, as the simulator's analogue output shows the stage at `zoom`: a 4:3
// field of square pixels, 576 rows high.
struct RegionHeights {
    double mean = 0, spread = 0;
};
RegionHeights heightsIn(const wren::sim::Relief& relief, int zoom, const FrameRegion& region)
{
    constexpr int kWidth = 768, kHeight = 576;
    const wren::sim::SpecimenGeometry geo = wren::sim::specimenGeometry(zoom, kWidth, kHeight);
    double lo = HUGE_VAL, hi = -HUGE_VAL, sum = 0;
    int n = 0;
    for (int j = 0; j <= 16; ++j)
        for (int i = 0; i <= 16; ++i) {
            const double x = (region.left + region.width * i / 16) * kWidth - 0.5;
            const double y = (region.top + region.height * j / 16) * kHeight - 0.5;
            const double h = relief.heightAt(wren::sim::kScaleCentreUm + (x - geo.centreX) * geo.umPerPixel,
                                             (y - geo.centreY) * geo.umPerPixel);
            lo = std::min(lo, h);
            hi = std::max(hi, h);
            sum += h;
            ++n;
        }
    return {sum / n, hi - lo};
}

// A slide whose top left corner lies some 25 um below the field's centre at
// the panel's zoom (seed 17): with the region there, the corner ends sharp,
// not the centre.
TEST_F(PanelAutofocus, TheRegionDecidesWhatEndsSharp)
{
    constexpr int kOffset = 100;
    constexpr double kReliefUm = 150;
    connect({"--specimen-relief", "150", "--focus-offset", std::to_string(kOffset), "--seed", "17"});
    const FrameRegion corner{0, 0, 0.25, 0.25};
    const RegionHeights heights = heightsIn(wren::sim::Relief(kReliefUm, 17), panel().tbZoom.Position, corner);
    // Sharp where the focal plane, (position - offset) x 2 um, meets the heights.
    const double cornerFocus = kOffset + heights.mean / wren::sim::kFocusStepUm;
    ASSERT_GT(std::abs(cornerFocus - kOffset), 8) << "zoom " << panel().tbZoom.Position;

    AutofocusSettings settings;
    settings.frameTimeout = kPatient;
    settings.region = corner;
    const std::optional<AutofocusResult> inCorner = RunPanelAutofocus(panel(), ut->host, frames, settings);
    ASSERT_TRUE(inCorner);
    ASSERT_EQ(inCorner->outcome, AutofocusResult::Outcome::Focused);
    EXPECT_LE(std::abs(inCorner->position - cornerFocus), heights.spread / wren::sim::kFocusStepUm / 2 + 2)
        << "corner heights " << heights.mean << " um, spread " << heights.spread << " um";

    settings.region = FrameRegion{};
    const std::optional<AutofocusResult> inCentre = RunPanelAutofocus(panel(), ut->host, frames, settings);
    ASSERT_TRUE(inCentre);
    ASSERT_EQ(inCentre->outcome, AutofocusResult::Outcome::Focused);
    EXPECT_GT(std::abs(inCentre->position - inCorner->position), 6) << inCentre->position;
    EXPECT_LT(std::abs(inCentre->position - kOffset), std::abs(inCorner->position - kOffset));
    std::printf("corner sharp at %.1f: autofocus to %d there, to %d in the centre (offset %d)\n", cornerFocus,
                inCorner->position, inCentre->position, kOffset);
}

// Whatever ends the search without a focus, the camera gets back the mode
// and position it had.
TEST_F(PanelAutofocus, WithoutAFocusTheCameraKeepsItsFocus)
{
    enum class How { FlatSlide, OutputOff, Cancel, NoFrames };
    struct Case {
        How how;
        AutofocusResult::Outcome outcome;
        const char* message; // empty: none
    } cases[] = {
        {How::FlatSlide, AutofocusResult::Outcome::NothingToFocus, kNothingToFocusText},
        {How::OutputOff, AutofocusResult::Outcome::NothingToFocus, kNothingToFocusText},
        {How::Cancel, AutofocusResult::Outcome::Cancelled, ""},
        {How::NoFrames, AutofocusResult::Outcome::NoVideo, kAutofocusNoVideoText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.how));
        ut.reset();
        pump.reset();
        rig.camera.reset();
        frames.Reset();
        connect(c.how == How::FlatSlide ? std::vector<std::string>{}
                                        : std::vector<std::string>{"--specimen-relief", "30"});
        if (c.how == How::OutputOff)
            panel().acLCDExecute();
        if (c.how == How::NoFrames)
            pump.reset();
        rig.newCommands();
        const int before = panel().tbFocus.Position;
        AutofocusSettings settings;
        settings.frameTimeout = c.how == How::NoFrames ? std::chrono::milliseconds(300) : kPatient;
        ut->host.messages.clear();
        std::optional<AutofocusResult> r;
        if (c.how == How::Cancel) {
            // Esc once a few frames came, from another thread as the window's would be.
            std::thread esc([this] {
                while (frames.FramesReceived() < 6)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                frames.Cancel();
            });
            r = RunPanelAutofocus(panel(), ut->host, frames, settings);
            esc.join();
        } else {
            r = RunPanelAutofocus(panel(), ut->host, frames, settings);
        }
        ASSERT_TRUE(r);
        EXPECT_EQ(r->outcome, c.outcome);
        EXPECT_EQ(r->position, before);
        const std::vector<std::string> commands = rig.newCommands();
        ASSERT_GE(commands.size(), 2u);
        EXPECT_EQ(commands.front(), "set 33 3");
        // Back at the position and in auto focus, the panel's mode.
        EXPECT_EQ(commands[commands.size() - 2], "set 103 " + std::to_string(before));
        EXPECT_EQ(commands.back(), "set 33 2");
        EXPECT_EQ(panel().tbFocus.Position, before);
        EXPECT_NE(panel().cbCameraMode.ItemIndex, kFocusModeManual);
        EXPECT_EQ(ut->host.messages, *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        if (c.how == How::Cancel) {
            EXPECT_GE(commands.size(), 4u); // it had moved before Esc
        }
        EXPECT_TRUE(panel().Connected);
    }
}

} // namespace
