#pragma once
// The first-start set-up wizard: camera model, then the folders for pictures,
// timed sequences and measurement results, then a last page; Finish writes
// config.xml in the data folder through the options and creates the folders.

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWizard>
#include <QWizardPage>
#include <filesystem>

namespace pixmira {

class TCameraPage : public QWizardPage {
    Q_OBJECT
public:
    explicit TCameraPage(QWidget* parent = nullptr);
    QComboBox* cbCameraModel;
    // The program's language; the item's data is "en", "cs" or empty (the
    // desktop's).
    QComboBox* cbLanguage;
};

class TFoldersPage : public QWizardPage {
    Q_OBJECT
public:
    explicit TFoldersPage(QWidget* parent = nullptr);
    QLineEdit* eSaveFolder;
    QLineEdit* eSaveTimerFolder;
    QLineEdit* eSaveResultFolder;
    QPushButton* btnBrowseSaveFolder;
    QPushButton* btnBrowseSaveTimerFolder;
    QPushButton* btnBrowseSaveResultFolder;

private:
    QPushButton* addFolderRow(QGridLayout* grid, int row, const QString& label, QLineEdit* edit);
};

class TFinishPage : public QWizardPage {
    Q_OBJECT
public:
    explicit TFinishPage(const QString& configFile, QWidget* parent = nullptr);
    QCheckBox* cbStartProgram;
};

class TfrmSetupWizard : public QWizard {
    Q_OBJECT
public:
    enum PageId { CameraPageId, FoldersPageId, FinishPageId };

    // folder: the data folder. startedByProgram: started from the running
    // program's settings dialog, which is asked to reload the options at the
    // end (instead of offering to start the program). programPath: the
    // program to start or to ask; empty or missing disables both.
    TfrmSetupWizard(std::filesystem::path folder, bool startedByProgram, QString programPath,
                    QWidget* parent = nullptr);

    TCameraPage* cameraPage() const { return camera_; }
    TFoldersPage* foldersPage() const { return folders_; }
    TFinishPage* finishPage() const { return finish_; }
    // The message of the last failed save, empty after a successful one.
    const QString& lastError() const { return lastError_; }

    void accept() override;

signals:
    // The settings were written; emitted before the wizard closes.
    void OnSaved();

private:
    std::filesystem::path folder_;
    bool startedByProgram_;
    QString programPath_;
    TCameraPage* camera_;
    TFoldersPage* folders_;
    TFinishPage* finish_;
    QString lastError_;
};

} // namespace pixmira
