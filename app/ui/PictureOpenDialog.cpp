/*
 * Extends Qt's file dialog with a preview column. Whenever the current entry changes, ShowPreview
 * decodes that file in the calling thread and shows a reduced copy with its pixel size. ChooseFile
 * wraps building the dialog, running it and reading the chosen path.
 */
#include "PictureOpenDialog.h"

#include "imaging/codec/PictureFile.h"
#include "imaging/core/QImageView.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pixmira {

namespace {
constexpr int kPreviewSize = 160;
}

PictureOpenDialog::PictureOpenDialog(QWidget* parent, const QString& caption, const QString& filter)
    : QFileDialog(parent, caption, QString(), filter)
{
    setObjectName(QStringLiteral("OpenDialog"));
    // The preview is our own widget beside Qt's list, so the dialog is Qt's.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    auto* preview = new QWidget;
    auto* column = new QVBoxLayout(preview);
    column->setContentsMargins(6, 0, 0, 0);
    imgPreview = new QLabel;
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->setFixedSize(kPreviewSize, kPreviewSize);
    imgPreview->setAlignment(Qt::AlignCenter);
    imgPreview->setFrameShape(QFrame::StyledPanel);
    lblPreviewSize = new QLabel;
    lblPreviewSize->setObjectName(QStringLiteral("lblPreviewSize"));
    lblPreviewSize->setAlignment(Qt::AlignHCenter);
    column->addWidget(imgPreview);
    column->addWidget(lblPreviewSize);
    column->addStretch(1);
    // Qt's own dialog lays itself out in a grid. The preview takes a new column after the last one
    // and spans from row 1 down: with 4 rows, rows 1 to 3.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(preview, 1, grid->columnCount(), grid->rowCount() - 1, 1);
    connect(this, &QFileDialog::currentChanged, this, &PictureOpenDialog::ShowPreview);
    resize(820, 500);
}

void PictureOpenDialog::ShowPreview(const QString& path)
{
    // Cleared first, so a folder, an empty path or a failed read leaves no preview of the previous
    // file.
    imgPreview->clear();
    lblPreviewSize->clear();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    try {
        const Bitmap24 picture = LoadPictureFile(path.toStdString());
        // The image shares the pixels of `picture`, so both must live until the pixmap has its own
        // scaled copy.
        const QImage image = wrapAsQImage(picture.view());
        // Fits the longer side to 156 pixels, inside the 160 pixel label: 1560 x 780 becomes 156 x
        // 78. Smaller pictures are enlarged.
        imgPreview->setPixmap(QPixmap::fromImage(
            image.scaled(kPreviewSize - 4, kPreviewSize - 4, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        lblPreviewSize->setText(QStringLiteral("%1 x %2").arg(picture.width()).arg(picture.height()));
    } catch (const std::exception&) {
        // Not a picture the program reads: no preview.
    }
}

QString PictureOpenDialog::ChooseFile(QWidget* parent, const QString& caption, const QString& filter)
{
    PictureOpenDialog dialog(parent, caption, filter);
    // constFirst() needs a list that isn't empty, hence the second test.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace pixmira
