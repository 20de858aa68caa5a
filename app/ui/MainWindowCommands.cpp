// The picture commands of the main window: files, clipboard, editing.
#include "InfoDialog.h"
#include "MainWindow.h"
#include "PasteFileDialog.h"
#include "PictureCanvas.h"
#include "PictureOpenDialog.h"
#include "PictureReading.h"
#include "common/ui/AppMessages.h"
#include "common/ui/DialogStandIn.h"
#include "config/NumberText.h"
#include "config/Options.h"
#include "imaging/codec/PictureFile.h"
#include "imaging/codec/ui/CompressDialog.h"
#include "imaging/core/QImageView.h"
#include "measure/ui/frmCalibration.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollArea>
#include <QUrl>
#include <cstring>

namespace pixmira {

namespace {

// QT_TRANSLATE_NOOP leaves the text as it is and marks it for the translation tools. The
// translation is looked up by TfrmTwain::tr when a dialog opens, so the context named here must
// stay that class.
const char* const kOpenFilter = QT_TRANSLATE_NOOP(
    "pixmira::TfrmTwain", "All images (*.jpg *.jpeg *.bmp *.tif *.tiff);;JPEG Images (*.jpg *.jpeg);;TIFF Images "
                          "(*.tif *.tiff);;Bitmaps (*.bmp)");
const QString kJpegFilter = QStringLiteral("Soubor JPEG (*.jpg, *.jpeg) (*.jpg)");
// The order of the entries counts: acFileSaveExecute splits the list at ";;" and preselects entry
// 1, the TIFF one. It also looks for the word "TIFF" in the chosen entry to pick the default
// extension, so that word has to stay in the text.
const QString kJpegAndTiffFilter =
    QStringLiteral("Soubor JPEG (*.jpg, *.jpeg) (*.jpg *.jpeg);;Soubor TIFF (*.tif) (*.tif)");
// Offered for every picture after the entries above.
const char* const kLosslessTiffFilter =
    QT_TRANSLATE_NOOP("pixmira::TfrmTwain", "TIFF (lossless, calibrated) (*.tif *.tiff)");

// Goes by the text after the last dot, upper-cased, so "a.b.jpg" and "A.JPG" both pass. The
// contents are not looked at here; a file that cannot be decoded is reported by LoadReadPicture.
bool isDroppablePicture(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toUpper();
    return extension == QLatin1String("JPG") || extension == QLatin1String("JPEG") ||
           extension == QLatin1String("BMP") || extension == QLatin1String("TIF");
}

// The picture to open or paste: the stand-in's answer, else the user's.
QString chooseFileToOpen(QWidget* parent, const QString& caption)
{
    if (TDialogStandIn* standIn = DialogStandIn())
        if (const auto answer = standIn->OpenFileName())
            return *answer;
    return PictureOpenDialog::ChooseFile(parent, caption, TfrmTwain::tr(kOpenFilter));
}

} // namespace

QString TfrmTwain::sizeText() const
{
    return QString::fromStdString(document_.Options.SizeText(std::string(1, systemDecimalSeparator())));
}

void TfrmTwain::onFileNameChange(const std::string& name)
{
    const QString text = QString::fromStdString(name);
    statusPanels[0]->setText(text);
    const QString caption = tr("Pixmira PRO - Image Editing and Saving");
    setWindowTitle(text.isEmpty() ? caption : caption + QStringLiteral(" - ") + text);
}

// Puts the window in order for an edit: undo becomes available and a selection in progress ends.
void TfrmTwain::beforeEdit()
{
    acEditUndo->setEnabled(true);
    // trigger() unchecks the action and also emits triggered, which setChecked(false) would not
    // do.
    if (acEditSelect->isChecked())
        acEditSelect->trigger();
    ClearSelection();
}

// Tells the canvas about new pixels and takes the undo state from the document. Callers that want
// undo off regardless must disable it after this call, as the loaders and acEditUndoExecute do.
void TfrmTwain::pictureChanged()
{
    pbImage->pictureChanged();
    acEditUndo->setEnabled(document_.canUndo());
}

// ---------------------------------------------------------------- loading

bool TfrmTwain::LoadPictureFile(const QString& path)
{
    // Decoded on another thread, and scaled there for the fitted view it is
    // about to get: the window paints meanwhile.
    PictureReading reading(path.toStdString(), FittedViewBox());
    return LoadReadPicture(reading);
}

// Takes over a finished reading and resets the window around it. Returns false, after showing the
// message, when the reading or the document throws; the view, selection and layout are then left
// alone.
bool TfrmTwain::LoadReadPicture(PictureReading& reading)
{
    QImage shown;
    try {
        // Fetched before any member is touched, so a file that cannot be read leaves the current
        // picture and its camera data in place.
        ReadPicture read = reading.result();
        shown = std::move(read.shown);
        pictureCamera_ = {};
        zoomNotCalibrated_ = false;
        document_.AcceptPictureFile(std::move(read.contents));
    } catch (const std::exception& e) {
        showError(this, QString::fromStdString(e.what()));
        return false;
    }
    pictureChanged();
    acShowZoomAll->setChecked(false);
    // Called directly because setChecked does not emit triggered.
    acShowZoomAllExecute();
    RefreshPictureInfo();
    SetSelection({});
    acEditUndo->setEnabled(false);
    if (acEditSelect->isChecked())
        acEditSelect->trigger();
    SetImagePresent(true);
    Relayout();
    // Offered last, once the fitted view and the layout it was scaled for are in place.
    pbImage->offerScaledPicture(std::move(shown));
    return true;
}

// Shared by a fresh capture and by RestoreOriginal. It leaves pictureCamera_ alone:
// AcceptPanelPicture fills it beforehand, and a restored capture keeps the camera data it had.
void TfrmTwain::AcceptCapturedPicture(Bitmap24 picture, const QString& cameraFileName,
                                      std::shared_ptr<ByteStream> capturedStream)
{
    if (picture.empty())
        return;
    document_.AcceptCapturedPicture(std::move(picture), cameraFileName.toStdString(), std::move(capturedStream));
    lblSizeX->setText(tr("%1 pixels").arg(document_.Options.Width));
    lblSizeY->setText(tr("%1 pixels").arg(document_.Options.Height));
    // Both lines were drawn on the previous picture and mean nothing on this one.
    CalibrationLine = {};
    MeasureLine = {};
    ClearSelection();
    // The calibration tool stays active, since the check at the end relies on it to tell the
    // calibration window that its picture has come.
    if (CurrentToolMode() != ToolCalibrate)
        SetToolMode(ToolNone);
    pictureChanged();
    RefreshPictureInfo();
    SetImagePresent(true);
    acShowZoomAll->setChecked(false);
    acShowZoomAllExecute();
    Relayout();
    acEditUndo->setEnabled(false);
    if (calibrationCapture_ || CurrentToolMode() == ToolCalibrate)
        frmCalibration->PictureReady();
}

void TfrmTwain::acFileOpenExecute()
{
    // The path is asked for first, so cancelling the file dialog never leads to the question about
    // saving.
    const QString path = chooseFileToOpen(this, tr("Open"));
    if (!path.isEmpty() && confirmReplacingPicture())
        LoadPictureFile(path);
}

// Returns true when the current picture may be given up. For a picture from a file, a
// ModificationCounter of 100 passes without a question and 101 asks; a capture or pasted picture
// that is not saved asks whatever the counter says.
bool TfrmTwain::confirmReplacingPicture()
{
    if (document_.empty() || document_.Saved)
        return true;
    // A file counts as changed once edited; a capture or a pasted picture
    // exists nowhere else until it is saved.
    const bool unsaved = document_.HasOriginalFile ? document_.ModificationCounter > 100 : true;
    if (!unsaved)
        return true;
    const auto answer = askQuestion(this, tr("Save the image before exit?"));
    if (answer == QMessageBox::No)
        return true;
    if (answer == QMessageBox::Yes) {
        // Runs the save command before returning. If the user cancels its file dialog, Saved is
        // still false and the current picture stays.
        acFileSave->trigger();
        // An exact copy is saved at once; a JPEG waits for the quality dialog,
        // and the user opens the other picture once it is written.
        return document_.Saved;
    }
    // Any answer other than Yes or No keeps the picture.
    return false;
}

// Lets in anything that carries URLs; the kind of file is checked in dropEvent.
void TfrmTwain::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TfrmTwain::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    // Only the first file counts; other kinds are ignored.
    const QString path = urls.first().toLocalFile();
    // toLocalFile gives an empty path for a URL that is not a local file, such as a web address.
    if (!path.isEmpty() && isDroppablePicture(path)) {
        event->acceptProposedAction();
        if (confirmReplacingPicture())
            LoadPictureFile(path);
    }
}

void TfrmTwain::acRestoreOriginalExecute()
{
    RestoreOriginal(true);
}

// Goes back to the source of the picture: a file is read again from disk under its original name,
// a capture is decoded again from the camera's bytes held in memory. With askUser false it goes
// ahead without the question.
void TfrmTwain::RestoreOriginal(bool askUser)
{
    if (askUser && askQuestion(this, tr("Restoring the original image will erase all drawings and "
                                        "measurements.\n\rRestore the original image?")) != QMessageBox::Yes)
        return;
    if (document_.HasOriginalFile) {
        LoadPictureFile(QString::fromStdString(document_.Options.OriginalFileName));
        return;
    }
    Bitmap24 decoded = document_.DecodeCapturedStream();
    // Nothing to decode, so the edited picture stays as it is.
    if (decoded.empty())
        return;
    // The stream is handed back along with the picture, so the document still has it for another
    // restore or for saving as captured.
    AcceptCapturedPicture(std::move(decoded), QString::fromStdString(document_.Options.FileName),
                          document_.CapturedStream);
}

// ---------------------------------------------------------------- saving

void TfrmTwain::acFileSaveExecute()
{
    if (document_.empty())
        return;
    const bool offersTiff = document_.SaveOffersTiff();
    const QString lossless = tr(kLosslessTiffFilter);
    // With the camera's TIFF on offer the entries are 0 JPEG, 1 TIFF, 2 lossless TIFF; otherwise 0
    // JPEG, 1 lossless TIFF.
    const QString filter = (offersTiff ? kJpegAndTiffFilter : kJpegFilter) + QStringLiteral(";;") + lossless;
    // Drops just the last extension, so "a.b.jpg" is proposed as "a.b" and the dialog's default
    // suffix supplies the new one.
    const QString proposed = QFileInfo(QString::fromStdString(document_.Options.FileName)).completeBaseName();
    QString target;
    QString chosenFilter;
    const auto standIn = DialogStandIn() ? DialogStandIn()->SaveFileName(filter, proposed) : std::nullopt;
    if (standIn) {
        target = standIn->File;
        chosenFilter = standIn->Filter;
    } else {
        // An unchanged capture saved as JPEG (or as the camera's TIFF) is
        // the camera's own file; the title says so.
        const bool asCaptured =
            !document_.Options.Modified && document_.CapturedStream && !document_.CapturedStream->empty();
        QFileDialog dialog(this, asCaptured ? tr("Save image as captured: the camera's picture data unchanged, "
                                                 "the pixel size added to its EXIF data")
                                            : tr("Save image"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(filter);
        dialog.setDefaultSuffix(QStringLiteral("jpg"));
        if (offersTiff) {
            const QStringList filters = filter.split(QStringLiteral(";;"));
            // The filterSelected handler is connected further down, so the suffix for this
            // preselected entry is set by hand.
            dialog.selectNameFilter(filters.at(1));
            dialog.setDefaultSuffix(QStringLiteral("tif"));
        }
        // Keeps the extension added to a bare name in step with the chosen entry. The test is
        // case-sensitive and also covers the lossless entry, whose translations must therefore
        // keep the word "TIFF".
        connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& chosen) {
            dialog.setDefaultSuffix(chosen.contains(QLatin1String("TIFF")) ? QStringLiteral("tif")
                                                                           : QStringLiteral("jpg"));
        });
        if (options_)
            dialog.setDirectory(QString::fromStdString(options_->SaveFolder));
        dialog.selectFile(proposed);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            target = dialog.selectedFiles().first();
        chosenFilter = dialog.selectedNameFilter();
    }
    // A cancelled dialog leaves target empty and nothing is saved. The lossless entry is
    // recognised by its whole text, so the list and this test must use the same translated string.
    if (!target.isEmpty())
        SaveTo(target, chosenFilter == lossless ? SaveFormat::LosslessTiff : SaveFormat::ByName);
}

// Picks the way of writing, and the order of the tests matters. An unchanged picture goes out as a
// copy where the document allows it; after an edit, "x.tif" becomes a lossless TIFF, "x.jpg" goes
// to the quality dialog and "x.png" is refused.
void TfrmTwain::SaveTo(const QString& target, SaveFormat format)
{
    const std::filesystem::path path = target.toStdString();
    const int kind = FileKindOf(path.filename().string());
    // Tested before the copy, or an unchanged picture would be copied although the lossless TIFF
    // was asked for. With a JPEG name the choice of that entry has no effect and the name decides
    // below.
    if (format == SaveFormat::LosslessTiff && kind == 1) {
        saveLosslessTiff(path);
        return;
    }
    if (!document_.Options.Modified && document_.SaveCopiesOriginal(path)) {
        try {
            // A returned text means that the picture was written but its pixel size was not.
            const std::string problem = document_.SaveCopy(path);
            if (!problem.empty())
                showError(this, tr("The image was saved as captured, but without its pixel size: %1")
                                    .arg(QString::fromStdString(problem)));
        } catch (const std::exception& e) {
            showError(this, QString::fromStdString(e.what()));
        }
        if (document_.ClosingAfterSave)
            close();
        return;
    }
    // The name decides over the chosen entry: a TIFF name is written as the
    // lossless TIFF, and a name that is neither TIFF nor JPEG is refused
    // aloud rather than left unwritten without a word.
    if (kind == 1) {
        saveLosslessTiff(path);
        return;
    }
    if (kind != 0) {
        showError(this, tr("The image was not saved: \"%1\" is neither a JPEG (.jpg, .jpeg) nor a TIFF (.tif, "
                           ".tiff) file name.")
                            .arg(QFileInfo(target).fileName()));
        return;
    }
    // Nothing is written yet. The quality dialog is shown without waiting for it, and
    // WriteJpegResult does the writing later with the path stored here, so SaveTo returns with the
    // JPEG still unsaved.
    frmCompress->setSourceImage(document_.picture());
    frmCompress->TargetFileName = path;
    frmCompress->show();
    frmCompress->raise();
}

// A failed write returns before the close below, so a window that was closing stays open with its
// picture.
void TfrmTwain::saveLosslessTiff(const std::filesystem::path& target)
{
    try {
        document_.SaveTiff(target);
    } catch (const std::exception& e) {
        showError(this, QString::fromStdString(e.what()));
        return;
    }
    if (document_.ClosingAfterSave)
        close();
}

// Second half of saving a JPEG: writes the dialog's result to the path SaveTo left in it. SaveJpeg
// reports failure as a text, empty on success, and a failure keeps the window open.
void TfrmTwain::WriteJpegResult()
{
    const std::string error = document_.SaveJpeg(frmCompress->TargetFileName, frmCompress->ResultImage);
    if (!error.empty()) {
        showError(this, QString::fromStdString(error));
        return;
    }
    if (document_.ClosingAfterSave)
        close();
}

// ---------------------------------------------------------------- clipboard

void TfrmTwain::acEditPasteExecute()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (CurrentToolMode() == ToolCalibrate || !data || !data->hasImage())
        return;
    if (askQuestion(this, tr("Paste clipboard content?")) != QMessageBox::Yes)
        return;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    // The clipboard can announce an image and still deliver none that converts.
    if (image.isNull())
        return;
    // A pasted picture comes from no known camera, so the data of the previous one must not stay
    // attached to it.
    pictureCamera_ = {};
    zoomNotCalibrated_ = false;
    document_.PasteClipboard(bitmapFromQImage(image));
    pictureChanged();
    RefreshPictureInfo();
    SetImagePresent(true);
    Relayout();
}

void TfrmTwain::acPasteFromImageExecute()
{
    const QString path = chooseFileToOpen(this, tr("Paste from file"));
    if (path.isEmpty())
        return;
    // With no picture to paste into, the file is simply opened, without the placement dialog.
    if (document_.empty()) {
        LoadPictureFile(path);
        return;
    }
    if (frmPasteFile->exec() != QDialog::Accepted)
        return;
    // The qualifier selects the free function that just decodes a file; the member of the same
    // name would replace the document.
    const Bitmap24 filePicture = pixmira::LoadPictureFile(path.toStdString()); // errors leave the document as it is
    // The bar is set to halfway by hand and cleared afterwards, as PasteFromFile is given no
    // progress callback.
    pbAction->setValue(50);
    document_.PasteFromFile(filePicture, frmPasteFile->pasteToTheRight());
    pbAction->setValue(0);
    pictureChanged();
    RefreshPictureInfo();
    SetImagePresent(true);
    Relayout();
}

void TfrmTwain::acEditCopyExecute()
{
    const Bitmap24 area = document_.CopyArea(selectionInPicture());
    if (area.empty())
        return;
    // copy() gives the clipboard an image with its own pixels, because area is destroyed when this
    // method returns.
    QApplication::clipboard()->setImage(wrapAsQImage(area.view()).copy());
}

// ---------------------------------------------------------------- editing

void TfrmTwain::acEditUndoExecute()
{
    if (!document_.canUndo())
        return;
    // Lets pending events, such as repaints, be handled before the work starts.
    QApplication::processEvents();
    runWithProgress([this](const Progress& progress) { document_.Undo(progress); });
    pictureChanged();
    // Has to follow pictureChanged, which sets the action from canUndo. After one undo the action
    // stays off until something enables it again.
    acEditUndo->setEnabled(false);
    RefreshPictureInfo();
    Relayout();
    RefreshMagnifications();
}

// Flipping and mirroring keep width and height, so neither needs the Relayout that the rotations
// and the crop call.
void TfrmTwain::acEditFlipExecute()
{
    runWithProgress([this](const Progress& progress) { document_.Flip(progress); });
    pictureChanged();
    RefreshPictureInfo();
}

void TfrmTwain::acEditMirrorExecute()
{
    runWithProgress([this](const Progress& progress) { document_.Mirror(progress); });
    pictureChanged();
    RefreshPictureInfo();
}

// The 90 in the name counts counterclockwise and the 270 below is the clockwise turn. Either one
// swaps the sides, 640 x 480 becoming 480 x 640, hence the Relayout.
void TfrmTwain::acEditRotate90Execute()
{
    runWithProgress([this](const Progress& progress) { document_.RotateCounterClockwise(progress); });
    pictureChanged();
    RefreshPictureInfo();
    Relayout();
}

void TfrmTwain::acEditRotate270Execute()
{
    runWithProgress([this](const Progress& progress) { document_.RotateClockwise(progress); });
    pictureChanged();
    RefreshPictureInfo();
    Relayout();
}

void TfrmTwain::acEditCropExecute()
{
    const PictureRect area = selectionInPicture();
    if (area.width() == 0 || area.height() == 0)
        return;
    // A refused crop leaves the selection standing; after a successful one it is cleared, since
    // its coordinates belong to the larger picture.
    if (!document_.Crop(area))
        return;
    ClearSelection();
    pictureChanged();
    RefreshPictureInfo();
    Relayout();
}

void TfrmTwain::acFileInfoExecute()
{
    // Filled anew at each call, so choosing the command again updates a window that is already
    // open.
    frmInfo->fill(document_.Options, document_.picture().width(), document_.picture().height(), sizeText());
    frmInfo->show();
    frmInfo->raise();
}

} // namespace pixmira
