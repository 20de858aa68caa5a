#pragma once
// TfrmGraphConfig: the advanced capture settings. A small modeless dialog
// that lists the configuration dialogs the live-video device offers and
// opens the chosen one; OK and Cancel start the preview again and close.
// The opener sets the capture control before showing it; whoever needs to
// know (the camera panel) connects to Closed.

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace pixmira {

class TVideoCapture;
enum class TGraphDialog;

class TfrmGraphConfig : public QDialog {
    Q_OBJECT

public:
    explicit TfrmGraphConfig(QWidget* parent = nullptr);
    ~TfrmGraphConfig() override;

    // The capture control the dialog works on (not owned; null for none).
    void SetCapture(TVideoCapture* capture) { capture_ = capture; }
    TVideoCapture* Capture() const { return capture_; }

    // Shows the selected dialog (double-click and "Show dialog").
    void btnSetupClick();
    // A dialog kind's name (GraphDialogNames) in the user's language.
    static QString DialogTitle(TGraphDialog kind);

    QLabel* Label3;
    QListWidget* lbDialogs;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnSetup;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label4;
    QLabel* Label6;
    QLabel* Label5;

signals:
    // The dialog closed (by OK, Cancel or its window).
    void Closed();
    // F1 in the dialog.
    void HelpRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void retranslateUi();
    void fillList();
    void updateShowButton();
    void finish();

    TVideoCapture* capture_ = nullptr;
    bool closing_ = false;
};

} // namespace pixmira
