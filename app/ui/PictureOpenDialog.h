#pragma once
// The picture open dialog: a file dialog with a preview of the chosen
// picture and its size beside the list.

#include <QFileDialog>

class QLabel;

namespace pixmira {

class PictureOpenDialog : public QFileDialog {
    Q_OBJECT
public:
    PictureOpenDialog(QWidget* parent, const QString& caption, const QString& filter);

    // Shows `path` in the preview (an empty text for a file that is not a
    // readable picture).
    void ShowPreview(const QString& path);

    QLabel* imgPreview = nullptr;
    QLabel* lblPreviewSize = nullptr;

    // Runs the dialog; the chosen file or an empty text.
    static QString ChooseFile(QWidget* parent, const QString& caption, const QString& filter);
};

} // namespace pixmira
