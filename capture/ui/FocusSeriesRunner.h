#pragma once
// The camera panel's "Focus series" command: the dialog, then the request
// "focus series" on the panel's sequencer, which takes the slices (the
// panel's own capture per slice, FocusSeries.h), fuses them on the same
// sequence thread with the progress window showing the fusion, and hands
// the fused picture over as the panel hands over a capture, so that it
// arrives in the main window calibrated like a capture at that zoom. The
// height map is saved beside the slices and offered to open.
//
// Esc and the progress window's Cancel end the series after the slice being
// taken (the slices so far are kept), or the fusion between two slices.
// Cancelling goes through the live-frames mailbox the panel window cancels
// at program end, so a series then stops too.

#include "capture/FocusSeriesSettings.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace pixmira {

class LiveFrameMailbox;
class TCameraPanel;
class TCameraPanelHost;
class TPanelSequencer;
class TfrmFocusSeries;
class TfrmProgress;

inline constexpr const char* kFocusSeriesRequest = "focus series";

class TFocusSeriesRunner : public QObject {
    Q_OBJECT
public:
    struct Parts {
        QWidget* window;        // the panel window: the dialog's parent, Esc
        TCameraPanel& panel;    // read at rest, changed only in the sequence
        TCameraPanelHost& host; // the sequence's host
        TPanelSequencer& sequencer;
        LiveFrameMailbox& frames; // its Cancel() cancels the series
        TfrmProgress* progress;
        std::filesystem::path configFile;
    };
    explicit TFocusSeriesRunner(const Parts& parts);
    ~TFocusSeriesRunner() override;

    // The command: the dialog with the remembered choices, once no sequence
    // runs; its Start runs the series.
    void Execute();
    // Remembers the choices and queues the series.
    void Start(const FocusSeriesSettings& settings);
    // Esc or Cancel: ends a running series or its fusion.
    void Cancel();
    bool Running() const;

    TfrmFocusSeries* dialog() const { return dialog_; }
    // The offer to open the last height map, while it is shown.
    QMessageBox* heightMapOffer() const { return heightMapOffer_; }
    // Opens a picture file in the main window (the height map).
    std::function<void(const QString&)> OnOpenPicture;
    // The calibrated pixel size (micrometres) of a picture `width` pixels
    // wide taken with this camera model, zoom code and resolution code, as
    // the main window measures a capture; 0 without one. Asked on the
    // window thread; the stack and the height map record it.
    std::function<double(const std::string& model, int zoom, int resolution, int width)> PixelSizeFor;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void run(const FocusSeriesSettings& settings, const std::string& stamp);
    std::optional<double> measureDepthOfField();
    void offerHeightMap(const std::filesystem::path& file);

    QWidget* window_;
    TCameraPanel& panel_;
    TCameraPanelHost& host_;
    TPanelSequencer& sequencer_;
    LiveFrameMailbox& frames_;
    TfrmProgress* progress_;
    std::filesystem::path configFile_;
    TfrmFocusSeries* dialog_ = nullptr;
    QPointer<QMessageBox> heightMapOffer_;
};

} // namespace pixmira
