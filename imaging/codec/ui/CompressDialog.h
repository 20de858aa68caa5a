#pragma once
// TfrmCompress: the modeless JPEG quality dialog shown before a picture is
// saved as JPEG. The user picks a quality and may have the compressed size
// computed; OK leaves the JPEG matching the slider in ResultImage and emits
// OnApply, whose receiver writes it to TargetFileName.

#include "imaging/core/Bitmap24.h"

#include <QDialog>
#include <QImage>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QSlider;

namespace pixmira {

class TfrmCompress : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCompress(QWidget* parent = nullptr);
    ~TfrmCompress() override;

    // The picture to compress, filled by the main window before showing.
    Bitmap24 SourceImage;
    // The JPEG of the last size computation; what the main window saves.
    std::vector<uint8_t> ResultImage;
    // The file name the user chose.
    std::filesystem::path TargetFileName;
    // True when ResultImage matches the slider position.
    bool SizeKnown = false;

    void setSourceImage(const QImage& image);
    void setSourceImage(Bitmap24 image) { SourceImage = std::move(image); }
    // The folder of the second encoder's temporary "tmp.jpg"; by default the
    // program's data folder.
    void setTempFolder(const std::filesystem::path& folder) { tempFolder_ = folder; }

    int quality() const;
    void setQuality(int quality);
    // Compresses SourceImage at the slider position into ResultImage and
    // shows the size; errors are shown in a message box and returned false.
    bool computeSize();

    QSlider* tbCompress = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* lbSize = nullptr;
    QPushButton* btnSize = nullptr;
    QPushButton* Button1 = nullptr; // OK
    QPushButton* Button2 = nullptr; // Cancel

signals:
    // OK was pressed and ResultImage holds the JPEG to save.
    void OnApply(pixmira::TfrmCompress* sender);
    // F1: the receiver opens the help page of the dialog.
    void OnHelp();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void markSizeUnknown();
    void okClicked();

    std::filesystem::path tempFolder_;
};

} // namespace pixmira
