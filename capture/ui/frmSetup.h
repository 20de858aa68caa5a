#pragma once
// TfrmSetup: the camera panel's settings dialog ("Settings"). It saves the
// panel's current camera settings into a profile or restores the built-in
// profiles, chooses the camera model and whether pictures stay on the card,
// sets the picture and result folders, and starts the set-up wizard. It is
// modeless, created once and reused.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace pixmira {

class TfrmVistalControl;
class TLiveVideoSettingsPage;
class TOptions;

class TfrmSetup : public QDialog {
    Q_OBJECT
public:
    TfrmSetup(TfrmVistalControl& panel, TOptions& options, QWidget* parent = nullptr);
    ~TfrmSetup() override;

    // Shows the options and the panel's state in the controls.
    void Refresh();
    void OkClicked();
    void CancelClicked();
    // The four "save to profile" buttons (Tag 0..3).
    void SaveToProfile(int tag);
    void RestoreProfiles();
    void StartWizard();
    // The live-image page and its button are offered only with live video.
    void ShowLiveVideoPage(bool shown);

    QTabWidget* pages = nullptr;
    QWidget* tbSetup = nullptr;
    QWidget* tbCamera = nullptr;
    QWidget* tbFolders = nullptr;
    QWidget* tsLiveImage = nullptr;
    QToolBar* SaveProfileToolBar = nullptr;
    QToolButton* btnStandard = nullptr;
    QToolButton* btnMicro = nullptr;
    QToolButton* btnMacro = nullptr;
    QToolButton* btnUser = nullptr;
    QPushButton* btnRestore = nullptr;
    QWidget* pnlLiveImage = nullptr;
    QPushButton* btnSetupTV = nullptr;
    TLiveVideoSettingsPage* livePage = nullptr;
    QListWidget* clbCameras = nullptr;
    QCheckBox* cbPicOnCard = nullptr;
    QLineEdit* eFolder = nullptr;
    QPushButton* btnSelectFolder = nullptr;
    QLineEdit* eResultFolder = nullptr;
    QPushButton* btnSelectResultFolder = nullptr;
    QLineEdit* eTimerFolder = nullptr;
    QLabel* lblRestartNote = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnWizard = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void cameraItemChanged(QListWidgetItem* item);
    QString chooseFolder(const QString& start);

    TfrmVistalControl& panel_;
    TOptions& options_;
    bool checking_ = false;
};

} // namespace pixmira
