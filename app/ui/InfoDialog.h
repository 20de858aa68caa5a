#pragma once
// TfrmInfo: the picture information window — name, file size and pixel size
// on the first tab, the EXIF tags on the second (shown only when the picture
// has EXIF data).

#include <QDialog>

class QFormLayout;
class QLabel;
class QTabWidget;
class QTreeWidget;

namespace pixmira {

class TPictureOptions;
struct SampleValueRange;

class TfrmInfo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInfo(QWidget* parent = nullptr);

    // "low to high" of a picture's range of values.
    static QString ValueRangeText(const SampleValueRange& range);

    // Fills the window from the document record and the picture size.
    void fill(const TPictureOptions& options, int width, int height, const QString& sizeText);

    QLabel* lName;
    QLabel* lSize;
    QLabel* lWidth;
    QLabel* lHeight;
    // The lowest and highest value of a TIFF of wide samples; its row is
    // shown only for such a picture.
    QLabel* lRange;
    // Why the file's own pixel size is not used; shown only then.
    QLabel* lIgnoredPixelSize;
    QTabWidget* pages;
    QWidget* tbPicture;
    QWidget* tbExif;
    QTreeWidget* lvExif;

signals:
    void helpRequested();

private:
    QFormLayout* pictureForm_;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace pixmira
