#pragma once
// TfrmInfo: the picture information window — name, file size and pixel size
// on the first tab, the EXIF tags on the second (shown only when the picture
// has EXIF data).

#include <QDialog>

class QLabel;
class QTabWidget;
class QTreeWidget;

namespace pixmira {

class TPictureOptions;

class TfrmInfo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInfo(QWidget* parent = nullptr);

    // Fills the window from the document record and the picture size.
    void fill(const TPictureOptions& options, int width, int height, const QString& sizeText);

    QLabel* lName;
    QLabel* lSize;
    QLabel* lWidth;
    QLabel* lHeight;
    QTabWidget* pages;
    QWidget* tbPicture;
    QWidget* tbExif;
    QTreeWidget* lvExif;

signals:
    void helpRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace pixmira
