#pragma once
// A focus series: pictures of one field at a row of focus positions, taken
// as one of the camera panel's sequences (request "focus series"). Each
// slice is the panel's own capture and download with manual focus at the
// slice's position, so the camera gets exactly the commands of a capture;
// the series only chooses the positions between them. At the end the panel
// and the camera get back the focus mode and position they had.
//
// The slices go to a SliceSink as they arrive (a folder of numbered files,
// or one TIFF stack), so a series cut short by a lost camera keeps what it
// took, and a write that fails stops the series with nothing half-written
// left behind.

#include "capture/CameraPanel.h"
#include "imaging/codec/TIFFStackWriter.h"
#include "imaging/core/Bitmap24.h"

#include <QtGlobal>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pixmira {

// ---- Planning.

// `count` positions from `nearPosition` to `farPosition`, both included,
// evenly spread and rounded; duplicates (more slices than positions) are
// dropped. Positions are clamped to 1..kFocusPositionMax.
std::vector<int> PlanFocusRange(int nearPosition, int farPosition, int count);
// The current focus and `stepsEachSide` positions `step` apart on either
// side, clamped as above.
std::vector<int> PlanAroundFocus(int centre, int stepsEachSide, int step);
// "Automatic": enough slices that neighbours lie no more than one depth of
// field apart (`depthOfFieldPositions`, in focus positions), at least 2.
int AutomaticSliceCount(int nearPosition, int farPosition, double depthOfFieldPositions);

inline constexpr int kFocusPositionMax = 240;

// ---- Where the slices go.

class SliceSink {
public:
    virtual ~SliceSink() = default;
    // One slice: the camera's file bytes, its decoded picture and its focus
    // position. Throws FileError when it cannot be kept.
    virtual void Add(const PictureBytes& bytes, bool tiff, const Bitmap24& picture, int focusPosition) = 0;
    // Completes what was added. Throws FileError.
    virtual void Finish() = 0;
    // Where the slices are (a folder or the stack file).
    virtual std::filesystem::path Location() const = 0;
};

// Numbered files as downloaded ("slice_001_focus_120.jpg"), each written
// whole or not at all.
class FolderSliceSink final : public SliceSink {
public:
    // Creates the folder. Throws FileError when it cannot.
    explicit FolderSliceSink(std::filesystem::path folder);
    void Add(const PictureBytes& bytes, bool tiff, const Bitmap24& picture, int focusPosition) override;
    void Finish() override {}
    std::filesystem::path Location() const override { return folder_; }
    const std::vector<std::filesystem::path>& Files() const { return files_; }

private:
    std::filesystem::path folder_;
    std::vector<std::filesystem::path> files_;
};

// One multi-page TIFF with the pixel size and each slice's focus position
// as its page name ("focus 120"); it appears only when finished.
class StackSliceSink final : public SliceSink {
public:
    StackSliceSink(std::filesystem::path file, TiffStackOptions options);
    void Add(const PictureBytes& bytes, bool tiff, const Bitmap24& picture, int focusPosition) override;
    void Finish() override;
    std::filesystem::path Location() const override { return file_; }

private:
    std::filesystem::path file_;
    TiffStackOptions options_;
    std::unique_ptr<TIFFStackWriter> writer_;
};

// The page name of a slice in a stack.
std::string SlicePageName(int focusPosition);

// ---- The sequence.

inline constexpr const char* kSeriesCameraLostText = QT_TRANSLATE_NOOP(
    "pixmira::FocusSeries", "The camera was lost during the focus series. The %1 slices taken were saved to %2.");
inline constexpr const char* kSeriesWriteFailedText =
    QT_TRANSLATE_NOOP("pixmira::FocusSeries", "The focus series could not be saved: %1");

struct FocusSeriesResult {
    enum class Outcome { Completed, Cancelled, CameraLost, CaptureFailed, WriteFailed, NotConnected };
    Outcome outcome = Outcome::NotConnected;
    std::vector<int> positions; // of the slices kept
    std::filesystem::path location;
    std::string error; // a write that failed
};

struct FocusSeriesControl {
    std::atomic<bool> cancel{false};
    // After each slice: slices done, slices planned. On the sequence's thread.
    std::function<void(int, int)> onSlice;
};

// Runs the series over `positions` into `sink`. Cancelled between slices,
// the slices taken are kept.
FocusSeriesResult RunPanelFocusSeries(TCameraPanel& panel, TCameraPanelHost& host, const std::vector<int>& positions,
                                      SliceSink& sink, FocusSeriesControl& control);

} // namespace pixmira
