/*
 * Carries a focus series from the dialog to the fused picture in the main window. The window
 * thread saves the settings and queues a request; the sequencer then calls run on the sequence
 * thread, which measures the depth of field if asked, plans the positions, takes the slices into a
 * CalibratedSink, fuses what the sink stored and hands the result over as a capture. Everything
 * that touches a widget goes back through the host. Cancelling has one shared state, the
 * live-frames mailbox: Start resets it before queueing, and the slices and the fusion poll it.
 */
#include "capture/ui/FocusSeriesRunner.h"

#include "capture/AutofocusSequence.h" // PanelFocusDrive
#include "capture/DepthOfField.h"
#include "capture/FocusSeries.h"
#include "capture/FocusSeriesFusion.h"
#include "capture/LiveFrames.h"
#include "capture/PanelSequencer.h"
#include "capture/ui/frmFocusSeries.h"
#include "capture/ui/frmProgress.h"
#include "common/AtomicFile.h"
#include "common/ui/AppMessages.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <optional>

namespace pixmira {

namespace {

// Shown through the panel window's translation of progress texts.
const char* const kFusingText =
    QT_TRANSLATE_NOOP("pixmira::TfrmVistalControl", "Fusing the focus series (Esc cancels)");
const char* const kMeasuringText =
    QT_TRANSLATE_NOOP("pixmira::TfrmVistalControl", "Measuring the depth of field (Esc cancels)");
const char* const kNotMeasuredText =
    QT_TRANSLATE_NOOP("pixmira::TFocusSeriesRunner",
                      "The depth of field could not be measured in the live video around the current focus. "
                      "Focus on the subject first (Autofocus), or choose the number of pictures.");
const char* const kNoVideoText =
    QT_TRANSLATE_NOOP("pixmira::TFocusSeriesRunner",
                      "The automatic number of pictures needs the live video, and none came from the capture device.");
const char* const kSliceText = QT_TRANSLATE_NOOP("pixmira::TFocusSeriesRunner", "Focus series: picture %1 of %2");
const char* const kCancelledText = QT_TRANSLATE_NOOP(
    "pixmira::TFocusSeriesRunner", "The focus series was cancelled. The %1 pictures taken were saved to %2.");
const char* const kNotFusedText =
    QT_TRANSLATE_NOOP("pixmira::TFocusSeriesRunner", "The focus series could not be fused: %1");

// The context here must equal the one in the QT_TRANSLATE_NOOP entries above, or the lookup finds
// nothing and the English text is shown.
QString runnerText(const char* text)
{
    return QCoreApplication::translate("pixmira::TFocusSeriesRunner", text);
}

// Where the slices go, told the calibrated pixel size once the first slice
// shows its width: a stack records it on its pages (its writer starts with
// the first slice), and the fusion gives it to the height map.
class CalibratedSink final : public SliceSink {
public:
    // Creates the folder at once; throws FileError when it cannot.
    CalibratedSink(bool stack, std::filesystem::path location, int pages, std::function<PixelSize(int)> pixelSizeFor)
        : location_(std::move(location)), pixelSizeFor_(std::move(pixelSizeFor))
    {
        // Known from the plan before the first picture, so a stack is told its planned page count
        // even if the series ends early.
        options_.pageCount = pages;
        // The folder is made here so that an unusable location is reported before the camera takes
        // a picture. A stack waits for Add, because its writer needs the pixel size from the
        // start.
        if (!stack) {
            auto folder = std::make_unique<FolderSliceSink>(location_);
            // The pointer is taken before the move, which leaves the local variable empty. It
            // stays valid as long as inner_ does.
            folder_ = folder.get();
            inner_ = std::move(folder);
        }
    }
    void Add(const PictureBytes& bytes, bool tiff, const Bitmap24& picture, int focusPosition) override
    {
        // Asked once, on the first slice; later slices share the answer. The flag is separate from
        // the size because an uncalibrated camera gives an empty size, which must not cause a new
        // question for each slice.
        if (!measured_) {
            options_.pixelSize = pixelSizeFor_(picture.width());
            measured_ = true;
        }
        // True only for a stack's first slice. An error in opening the stack therefore comes out
        // of Add, not out of the constructor.
        if (!inner_)
            inner_ = std::make_unique<StackSliceSink>(location_, options_);
        inner_->Add(bytes, tiff, picture, focusPosition);
    }
    void Finish() override
    {
        // A stack that received no slice has no writer, so there is nothing to finish.
        if (inner_)
            inner_->Finish();
    }
    std::filesystem::path Location() const override { return location_; }
    PixelSize pixelSize() const { return options_.pixelSize; }
    // The slices' files; none for a stack.
    const FolderSliceSink* folder() const { return folder_; }

private:
    std::filesystem::path location_;
    std::function<PixelSize(int)> pixelSizeFor_;
    TiffStackOptions options_;
    bool measured_ = false;
    std::unique_ptr<SliceSink> inner_;
    // Points into inner_ and is not owned; null for a stack.
    FolderSliceSink* folder_ = nullptr;
};

} // namespace

TFocusSeriesRunner::TFocusSeriesRunner(const Parts& parts)
    : QObject(parts.window), window_(parts.window), panel_(parts.panel), host_(parts.host), sequencer_(parts.sequencer),
      frames_(parts.frames), progress_(parts.progress), configFile_(parts.configFile)
{
    dialog_ = new TfrmFocusSeries(window_);
    connect(dialog_, &QDialog::accepted, this, [this] { Start(dialog_->Settings()); });
    // The progress window can also be rejected while another request is current, and that must not
    // cancel the mailbox.
    connect(progress_, &QDialog::rejected, this, [this] {
        if (Running())
            Cancel();
    });
    // Lets eventFilter see the panel window's key presses, so Esc works there without the window
    // knowing about the series.
    window_->installEventFilter(this);
}

TFocusSeriesRunner::~TFocusSeriesRunner()
{
    // The message box has no parent, so nothing else would delete it if it is still open. The
    // QPointer is null once the box has been closed.
    if (heightMapOffer_)
        delete heightMapOffer_.data();
}

bool TFocusSeriesRunner::Running() const
{
    // Compares the request name, so it is false while the sequencer's current request is another
    // one, including the one that opens the dialog.
    return sequencer_.Current() == QLatin1String(kFocusSeriesRequest);
}

void TFocusSeriesRunner::Execute()
{
    // The dialog shows the panel's focus: it opens once no sequence runs.
    sequencer_.Request(QStringLiteral("focus series dialog"), TPanelSequencer::Where::Window, [this] {
        // Read from the file at each opening, so the dialog shows what the last Start saved,
        // together with the focus of this moment.
        dialog_->SetSettings(ReadFocusSeriesSettings(configFile_), panel_.tbFocus.Position);
        dialog_->open();
    });
}

void TFocusSeriesRunner::Start(const FocusSeriesSettings& settings)
{
    try {
        WriteFocusSeriesSettings(configFile_, settings);
    } catch (const FileError& error) {
        // Failing to remember the choices does not stop the series; it runs with the settings
        // passed in.
        ShowNotSavedMessage(tr("The focus series settings"), configFile_, error, window_);
    }
    // Clears the cancel left by an earlier series. It happens before queueing, not in run, so that
    // a cancel arriving while the request waits is still seen.
    frames_.Reset();
    // The time of the Start command, not of the first picture. The lambda below copies it and the
    // settings, since it runs after this method has returned.
    const std::string stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")).toStdString();
    sequencer_.Request(QLatin1String(kFocusSeriesRequest), TPanelSequencer::Where::Camera,
                       [this, settings, stamp] { run(settings, stamp); });
}

void TFocusSeriesRunner::Cancel()
{
    frames_.Cancel();
}

bool TFocusSeriesRunner::eventFilter(QObject* watched, QEvent* event)
{
    // Esc is swallowed only while a series runs; otherwise the window handles it as usual.
    if (watched == window_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && Running()) {
        Cancel();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// On the sequence thread.
void TFocusSeriesRunner::run(const FocusSeriesSettings& settings, const std::string& stamp)
{
    TCameraPanel& panel = panel_;
    if (!panel.Connected)
        return;
    // Stays 0 when the user chose the number of pictures; only an automatic count measures it.
    double depthOfField = 0.0;
    if (settings.automaticCount) {
        const std::optional<double> measured = measureDepthOfField();
        if (!measured)
            return;
        depthOfField = *measured;
    }
    const std::vector<int> positions = PlanSeries(settings, panel.tbFocus.Position, depthOfField);
    const std::filesystem::path location = SeriesLocation(settings, stamp);
    const bool stack = settings.keep == FocusSeriesSettings::Keep::Stack;
    // The calibration of the camera's model, zoom and resolution, as the
    // main window would apply it to a capture of that width.
    auto pixelSizeFor = [&](int width) {
        double size = 0.0;
        // Copied here on the sequence thread, before the call crosses to the window thread. If
        // PixelSizeFor is unset or the host call does not run, size stays 0 and the slices are
        // recorded without a calibration.
        const std::string model = panel.CapturedModel;
        const int zoom = panel.CapturedZoom, resolution = panel.CapturedResolution;
        if (PixelSizeFor)
            host_.RunOnWindowThread([&] { size = PixelSizeFor(model, zoom, resolution, width); });
        return size > 0 ? PixelSize::Square(size) : PixelSize{};
    };
    std::unique_ptr<CalibratedSink> sink;
    try {
        sink = std::make_unique<CalibratedSink>(stack, location, static_cast<int>(positions.size()), pixelSizeFor);
    } catch (const FileError& error) {
        host_.ShowMessage(QCoreApplication::translate("pixmira::FocusSeries", kSeriesWriteFailedText)
                              .arg(QString::fromLocal8Bit(error.what()))
                              .toStdString(),
                          TCameraPanelHost::MessageKind::Error);
        return;
    }

    const int total = static_cast<int>(positions.size());
    // Shows the number of the slice about to be taken; 0 clears the line.
    auto showSlice = [&](int next) {
        const QString line = next > 0 ? runnerText(kSliceText).arg(next).arg(total) : QString();
        host_.RunOnWindowThread([&] { progress_->SetSeriesLine(line); });
    };
    FocusSeriesControl control;
    // Picks up a cancel that came before the first slice.
    control.cancel = frames_.Cancelled();
    // Called with the number of slices done. With 5 planned, done = 2 shows picture 3 of 5, while
    // done = 5 leaves the line alone until showSlice(0) clears it.
    control.onSlice = [&](int done, int) {
        if (frames_.Cancelled())
            control.cancel = true;
        else if (done < total)
            showSlice(done + 1);
    };
    showSlice(1);
    // The lambda limits the private stream to the slices: it has ended before the fused picture
    // sets the panel's stream further down.
    const FocusSeriesResult series = [&] {
        const PrivateCapturedStream slicesOwnStream(panel);
        return RunPanelFocusSeries(panel, host_, positions, *sink, control);
    }();
    showSlice(0);

    // With no slice taken there is nothing to point the user to, so a cancel that early ends
    // silently.
    if (series.outcome == FocusSeriesResult::Outcome::Cancelled && !series.positions.empty())
        host_.ShowMessage(runnerText(kCancelledText)
                              .arg(series.positions.size())
                              .arg(QString::fromStdString(series.location.string()))
                              .toStdString(),
                          TCameraPanelHost::MessageKind::Information);
    if (series.outcome != FocusSeriesResult::Outcome::Completed)
        return;

    // The fusion runs here, off the window thread, with the progress window
    // showing it; Esc ends it between slices.
    host_.ShowProgressWindow(kFusingText, 100);
    // Turns percentages into single steps of the progress window. A report of 43 after 40 makes
    // three steps, a repeated or lower one makes none, and the cap keeps the total at the 100
    // announced above.
    int shown = 0;
    FusionOptions options;
    options.progress.onPercent = [&](int percent) {
        for (; shown < std::min(percent, 100); ++shown)
            host_.StepProgress();
    };
    options.cancelled = [&] { return frames_.Cancelled(); };
    const std::filesystem::path heightMap = SeriesHeightMapFile(settings, location);
    std::optional<SeriesFusion> fusion;
    try {
        // folder() is null for a stack, so the file branch may be taken only when stack is false.
        // Both read the slices back from disk, not from memory.
        fusion = stack ? FuseSeriesStack(location, sink->pixelSize(), heightMap, options)
                       : FuseSeriesFiles(sink->folder()->Files(), sink->pixelSize(), heightMap, options);
    } catch (const FusionCancelled&) {
    } catch (const std::exception& error) {
        host_.CloseProgressWindow();
        host_.ShowMessage(runnerText(kNotFusedText).arg(QString::fromLocal8Bit(error.what())).toStdString(),
                          TCameraPanelHost::MessageKind::Error);
        return;
    }
    host_.CloseProgressWindow();
    // Empty when the user cancelled the fusion. That needs no message, and the slices stay on
    // disk.
    if (!fusion)
        return;

    // Handed over as a capture: the camera's model, zoom and resolution
    // recorded for the slices stand for the fused picture too. It has no
    // camera file of its own.
    panel.CapturedGraphic = std::move(fusion->result.picture);
    // stem() drops the last extension: a location ending in focus.tif gives focus_fused.jpg. A
    // folder name containing a dot is also cut at its last dot.
    panel.CapturedFileName = location.stem().string() + "_fused.jpg";
    // A new empty stream replaces the pointer instead of clearing the bytes, which another holder
    // of the old pointer may still use.
    panel.CapturedStream = std::make_shared<PictureBytes>();
    if (panel.OnPictureCaptured)
        host_.RunOnWindowThread(panel.OnPictureCaptured);
    // The panel holds the fused picture only during the call above, so the handler has to take
    // what it needs before returning.
    panel.CapturedGraphic = Bitmap24();
    host_.RunOnWindowThread([&] { offerHeightMap(heightMap); });
}

// On the sequence thread: the width of the live video's sharpness peak
// around the current focus, in focus positions. Nothing (the user told why)
// when there is none, without video, cancelled or with the camera lost.
std::optional<double> TFocusSeriesRunner::measureDepthOfField()
{
    TCameraPanel& panel = panel_;
    // The list index counts from 0 and the mode from 1, so index 0 gives mode 1. Without a
    // selection mode 2 is used.
    const int startMode = panel.cbCameraMode.HasSelection() ? panel.cbCameraMode.ItemIndex + 1 : 2;
    PanelFocusDrive drive(panel);
    panel.LogLine("Depth of field");
    DepthOfFieldResult result;
    int shown = 0;
    try {
        result = MeasureDepthOfField(drive, frames_, panel.tbFocus.Position, startMode, panel.tbFocus.Position, {},
                                     [&](int done, int total) {
                                         if (shown == 0)
                                             host_.ShowProgressWindow(kMeasuringText, total);
                                         for (; shown < done; ++shown)
                                             host_.StepProgress();
                                     });
    } catch (const std::exception&) {
        if (shown)
            host_.CloseProgressWindow();
        // Any exception from the measurement is handled as a lost camera, after the progress
        // window is closed. The empty result then ends run before a folder or stack is created.
        panel.HandleCameraLost();
        return std::nullopt;
    }
    if (shown)
        host_.CloseProgressWindow();
    switch (result.outcome) {
    case DepthOfFieldResult::Outcome::Measured:
        return result.positions;
    case DepthOfFieldResult::Outcome::NoPeak:
        host_.ShowMessage(runnerText(kNotMeasuredText).toStdString(), TCameraPanelHost::MessageKind::Information);
        break;
    case DepthOfFieldResult::Outcome::NoVideo:
        host_.ShowMessage(runnerText(kNoVideoText).toStdString(), TCameraPanelHost::MessageKind::Warning);
        break;
    // The user asked for this, so no message follows.
    case DepthOfFieldResult::Outcome::Cancelled:
        break;
    }
    return std::nullopt;
}

void TFocusSeriesRunner::offerHeightMap(const std::filesystem::path& file)
{
    // At most one offer is open: a new series replaces the one for the previous height map.
    if (heightMapOffer_)
        delete heightMapOffer_.data();
    // Not modal, and over whichever window has the picture now.
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Pixmira PRO"),
                                tr("The fused picture is in the main window. Its height map was saved as %1.")
                                    .arg(QString::fromStdString(file.string())),
                                QMessageBox::Close);
    box->setObjectName(QStringLiteral("HeightMapOffer"));
    // Closing the box deletes it, which sets heightMapOffer_ to null by itself.
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* open = box->addButton(tr("Open height map"), QMessageBox::AcceptRole);
    open->setObjectName(QStringLiteral("btnOpenHeightMap"));
    const QString path = QString::fromStdString(file.string());
    // The path is captured by value because the button is clicked long after this method has
    // returned. With the runner as context, the connection ends when the runner is destroyed.
    connect(open, &QPushButton::clicked, this, [this, path] {
        if (OnOpenPicture)
            OnOpenPicture(path);
    });
    heightMapOffer_ = box;
    box->show();
}

} // namespace pixmira
