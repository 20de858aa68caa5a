/*
 * Plans the focus positions of a series, takes one picture at each through the camera panel and
 * passes it to a sink. One sink writes a file per slice from the camera's bytes, the other adds
 * the decoded pictures as pages of one TIFF stack. The planners return positions within the focus
 * range and without neighbouring repeats. The run lends the panel's focus controls to the series
 * and puts them back at the end, however the series ended. Sinks report failures as FileError,
 * which the run turns into an outcome.
 */
#include "capture/FocusSeries.h"

#include "capture/AutofocusSequence.h"
#include "common/AtomicFile.h"
#include "imaging/codec/PictureError.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace pixmira {

namespace {

int clampPosition(long position)
{
    return static_cast<int>(std::clamp<long>(position, 1, kFocusPositionMax));
}

QString seriesText(const char* text)
{
    return QCoreApplication::translate("pixmira::FocusSeries", text);
}

} // namespace

// Spreads count positions evenly, both ends included: 10 to 20 in 5 gives 10, 13, 15, 18, 20. A
// near value above the far one gives a falling list.
std::vector<int> PlanFocusRange(int nearPosition, int farPosition, int count)
{
    std::vector<int> positions;
    if (count <= 0)
        return positions;
    const double nearAt = clampPosition(nearPosition), farAt = clampPosition(farPosition);
    for (int k = 0; k < count; ++k) {
        // A single picture is taken at the near end; the general formula would divide by zero.
        const double at = count == 1 ? nearAt : nearAt + (farAt - nearAt) * k / (count - 1);
        const int position = clampPosition(std::lround(at));
        // The positions run in one direction, so comparing with the last one finds every repeat:
        // 10 to 12 in 5 leaves 10, 11, 12.
        if (positions.empty() || positions.back() != position)
            positions.push_back(position);
    }
    return positions;
}

std::vector<int> PlanAroundFocus(int centre, int stepsEachSide, int step)
{
    std::vector<int> positions;
    stepsEachSide = std::max(stepsEachSide, 0);
    step = std::max(step, 1);
    for (int k = -stepsEachSide; k <= stepsEachSide; ++k) {
        // Steps beyond the range collapse onto its end: centre 2 with three steps of 2 gives 1, 2,
        // 4, 6, 8.
        const int position = clampPosition(static_cast<long>(centre) + static_cast<long>(k) * step);
        if (positions.empty() || positions.back() != position)
            positions.push_back(position);
    }
    return positions;
}

int AutomaticSliceCount(int nearPosition, int farPosition, double depthOfFieldPositions)
{
    const int span = std::abs(clampPosition(farPosition) - clampPosition(nearPosition));
    // Without a measured width, every position in the range gets a slice.
    if (depthOfFieldPositions <= 0.0)
        return span + 1;
    // Rounding up keeps the spacing within one width: a span of 30 with width 4 gives 8 intervals
    // and 9 slices. More than span + 1 would only repeat positions. A span of 0 gives 2, which
    // PlanFocusRange reduces to one.
    return std::clamp(static_cast<int>(std::ceil(span / depthOfFieldPositions)) + 1, 2, span + 1 < 2 ? 2 : span + 1);
}

std::string SlicePageName(int focusPosition)
{
    return "focus " + std::to_string(focusPosition);
}

FolderSliceSink::FolderSliceSink(std::filesystem::path folder) : folder_(std::move(folder))
{
    std::error_code error;
    // A folder that already exists is not an error here.
    std::filesystem::create_directories(folder_, error);
    if (error)
        throw FileError("Cannot create " + folder_.string() + ": " + error.message());
}

void FolderSliceSink::Add(const PictureBytes& bytes, bool tiff, const Bitmap24&, int focusPosition)
{
    char name[64];
    // The number comes from the files written so far, so names sort in capture order: the third
    // slice at position 87 is slice_003_focus_087.jpg.
    std::snprintf(name, sizeof name, "slice_%03zu_focus_%03d.%s", files_.size() + 1, focusPosition,
                  tiff ? "tif" : "jpg");
    const std::filesystem::path file = folder_ / name;
    writeFileAtomically(file, std::span<const uint8_t>(bytes.data(), bytes.size()));
    // Added after the write, so a failed slice isn't counted.
    files_.push_back(file);
}

StackSliceSink::StackSliceSink(std::filesystem::path file, TiffStackOptions options)
    : file_(std::move(file)), options_(std::move(options))
{
}

void StackSliceSink::Add(const PictureBytes&, bool, const Bitmap24& picture, int focusPosition)
{
    // The writer is created with the first slice, so a series without one never opens the stack.
    if (!writer_)
        writer_ = std::make_unique<TIFFStackWriter>(file_, options_);
    try {
        writer_->addPage(picture.view(), SlicePageName(focusPosition));
    } catch (const FileError&) {
        // Dropping the writer makes a later Finish do nothing.
        writer_.reset();
        throw;
    } catch (const std::exception& error) {
        // A slice of another size: the stack cannot take it.
        writer_.reset();
        throw FileError("Cannot add a slice to " + file_.string() + ": " + error.what());
    }
}

void StackSliceSink::Finish()
{
    if (!writer_)
        return;
    try {
        writer_->finish();
    } catch (const FileError&) {
        writer_.reset();
        throw;
    }
    writer_.reset();
}

FocusSeriesResult RunPanelFocusSeries(TCameraPanel& panel, TCameraPanelHost& host, const std::vector<int>& positions,
                                      SliceSink& sink, FocusSeriesControl& control)
{
    FocusSeriesResult result;
    result.location = sink.Location();
    if (!panel.Connected || positions.empty())
        return result;
    const int startMode = panel.cbCameraMode.ItemIndex;
    const int startPosition = panel.tbFocus.Position;
    panel.LogLine("Focus series");

    result.outcome = FocusSeriesResult::Outcome::Completed;
    const int total = static_cast<int>(positions.size());
    // Only the controls are set here, without their handlers.
    panel.cbCameraMode.ItemIndex = kFocusModeManual;
    for (int position : positions) {
        // Checked between pictures, so a capture under way is completed and stored.
        if (control.cancel.load()) {
            result.outcome = FocusSeriesResult::Outcome::Cancelled;
            break;
        }
        // The capture sends the manual mode and this position before it
        // shoots, as it does for any manual-focus capture.
        panel.tbFocus.SetPosition(position);
        const std::optional<TCameraPanel::CaptureResult> slice = panel.CapturePicture(false);
        if (!slice) {
            // An empty result doesn't say why, so Connected tells a lost camera from a failed
            // capture.
            result.outcome =
                panel.Connected ? FocusSeriesResult::Outcome::CaptureFailed : FocusSeriesResult::Outcome::CameraLost;
            break;
        }
        try {
            // The sink must use the stream before the next capture overwrites it.
            sink.Add(*slice->stream, slice->kind == 1, panel.CapturedGraphic, position);
        } catch (const FileError& error) {
            result.outcome = FocusSeriesResult::Outcome::WriteFailed;
            result.error = error.what();
            break;
        }
        // Counts stored slices only, so the progress and the lost-camera message give the number
        // really saved.
        result.positions.push_back(position);
        if (control.onSlice)
            control.onSlice(static_cast<int>(result.positions.size()), total);
    }
    // Releases the last decoded slice, which the sink has already taken.
    panel.CapturedGraphic = Bitmap24();

    // A cancelled or interrupted series still finishes the slices it has. After a write error
    // there is nothing to finish.
    if (result.outcome != FocusSeriesResult::Outcome::WriteFailed && !result.positions.empty()) {
        try {
            sink.Finish();
        } catch (const FileError& error) {
            result.outcome = FocusSeriesResult::Outcome::WriteFailed;
            result.error = error.what();
        }
    }

    // The focus the user had, in the panel and in the camera.
    panel.cbCameraMode.ItemIndex = startMode;
    panel.tbFocus.SetPosition(startPosition);
    if (panel.Connected) {
        PanelFocusDrive drive(panel);
        try {
            // The camera's mode is the list index + 1; -1 means that nothing was selected and no
            // mode is sent.
            if (startMode >= 0)
                drive.SetFocusMode(startMode + 1);
            if (startMode == kFocusModeManual)
                drive.SetFocusPosition(startPosition);
        } catch (const std::exception&) {
            panel.HandleCameraLost();
        }
    }
    host.ControlsChanged();

    // Only these two outcomes are shown here; the others reach the caller through the result.
    if (result.outcome == FocusSeriesResult::Outcome::WriteFailed)
        host.ShowMessage(seriesText(kSeriesWriteFailedText).arg(QString::fromStdString(result.error)).toStdString(),
                         TCameraPanelHost::MessageKind::Error);
    else if (result.outcome == FocusSeriesResult::Outcome::CameraLost)
        host.ShowMessage(seriesText(kSeriesCameraLostText)
                             .arg(result.positions.size())
                             .arg(QString::fromStdString(result.location.string()))
                             .toStdString(),
                         TCameraPanelHost::MessageKind::Warning);
    return result;
}

} // namespace pixmira
