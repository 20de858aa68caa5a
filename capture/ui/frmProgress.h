#pragma once
// TfrmProgress: the camera panel's progress window ("Progress"): a text, a
// bar, and a line that appears when the camera keeps the program waiting.
// It has no border, stays centred over the panel, and comes back to the
// front when another window takes the focus while it is shown.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace pixmira {

class TfrmProgress : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProgress(QWidget* parent = nullptr);
    ~TfrmProgress() override;

    // Shows the window with `text` and the bar at 0 of `maximum`.
    void ShowProgress(const QString& text, int maximum);
    // The text, painted at once.
    void SetText(const QString& text);
    // One step of the bar, painted at once.
    void Step();
    // While the camera has been silent for `seconds` during the library's
    // call `call` (0: it answered).
    void SetWaiting(int seconds, const QString& call = QString());
    // A run of several pictures (a focus series): which one is being taken,
    // and a Cancel button that rejects the window as Esc does; an empty line
    // hides both. The line stays while the window is shown and hidden
    // between the pictures.
    void SetSeriesLine(const QString& line);
    // What the user is told the program waits for, by the library's call.
    static QString WaitedFor(const QString& call);

    QLabel* lblText = nullptr;
    QProgressBar* pbScan = nullptr;
    QLabel* lblWaiting = nullptr;
    QLabel* lblSeries = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void changeEvent(QEvent* event) override;
};

} // namespace pixmira
