// The main window under the offscreen platform: enabling rules at start, the
// view's zoom, opening, saving and closing.
#include "app/ui/MainWindow.h"

#include "app/core/DisplayScaling.h"
#include "app/ui/HelpComponent.h"
#include "app/ui/InfoDialog.h"
#include "app/ui/PictureCanvas.h"
#include "app/ui/PictureOpenDialog.h"
#include "app/ui/PictureReading.h"
#include "common/AtomicFile.h"
#include "common/ui/AppMessages.h"
#include "config/Options.h"
#include "imaging/codec/JpegCodec.h"
#include "imaging/codec/ui/CompressDialog.h"
#include "measure/MeasureValues.h"
#include "tests/common/AppMessageHooks.h"
#include "tests/common/ScriptedDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QWidget>

using namespace pixmira;

namespace {

// Draws a smooth picture: the first channel rises from 0 to 255 across, the second from 0 to 255
// down, and the third is constant. Neither direction wraps, whatever the size.
Bitmap24 gradient(int width, int height)
{
    Bitmap24 b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = b.view().pixel(x, y);
            // The last column reaches exactly 255: with a width of 400, x = 399 gives 399 * 255 /
            // 399. The lower limit of 1 avoids a division by zero for a picture one pixel wide or
            // high.
            p[0] = static_cast<uint8_t>(x * 255 / std::max(1, width - 1));
            p[1] = static_cast<uint8_t>(y * 255 / std::max(1, height - 1));
            p[2] = 128;
        }
    return b;
}

} // namespace

// The tests share the options, the help and a temporary folder, and each makes its own windows.
// Files are written by writeJpeg, dialogs are answered by scripted handlers, and questions by one
// answer that holds for the whole program until it is set again.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir home_;
    std::unique_ptr<TOptions> options_;
    HelpComponent help_;

    // Returns a shown window whose view has a known size. The zoom percentages and rectangles
    // expected in the tests rest on the default of 800 x 600.
    std::unique_ptr<TfrmTwain> makeWindow(QSize viewSize = QSize(800, 600))
    {
        auto window = std::make_unique<TfrmTwain>(options_.get(), &help_);
        window->show();
        // Give the view a known size.
        window->scrollBox()->setFixedSize(viewSize);
        // The pending events let the new size of the scroll box take effect. Relayout comes after
        // them, as it would otherwise place the picture by the old size.
        QCoreApplication::processEvents();
        window->Relayout();
        return window;
    }

    // Writes a gradient as a JPEG into the temporary folder and returns its path. A name used
    // twice replaces the file, which the tests with several rows rely on.
    QString writeJpeg(const QString& name, int width, int height)
    {
        const QString path = home_.filePath(name);
        writeFileAtomically(path.toStdString(), EncodeJpeg(gradient(width, height).view(), 90));
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        // The variable is set before the options and the windows are created, so that code reading
        // it finds the temporary folder.
        qputenv("PIXMIRA_HOME", home_.path().toUtf8());
        options_ = std::make_unique<TOptions>(home_.path().toStdString());
        // The standing answer No lets windows with unsaved pictures close without waiting for a
        // user.
        setQuestionAnswerForTests(QMessageBox::No);
    }

    void startsWithPictureCommandsDisabled()
    {
        // The clipboard belongs to the whole desktop session, so it gets a known content without a
        // picture before the window decides whether Paste is enabled.
        QApplication::clipboard()->setText(QStringLiteral("only text"));
        auto w = makeWindow();
        // Actions that need a picture are recognised by the value 1 in their Tag property. A
        // failure prints the name of the action.
        for (QAction* action : w->findChildren<QAction*>())
            if (action->property("Tag").toInt() == 1)
                QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
        QVERIFY(!w->acEditUndo->isEnabled());
        QVERIFY(!w->acEditPaste->isEnabled());
        QVERIFY(!w->pnlPreview->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("Pixmira PRO - Image Editing and Saving"));

        // The window learns of the new content through events, so the check is repeated for a
        // while instead of being made once.
        QApplication::clipboard()->setImage(QImage(4, 4, QImage::Format_RGB32));
        QTRY_VERIFY(w->acEditPaste->isEnabled());
    }

    // The zoom is the smaller of the two ratios, and at most 1. For 2000 x 1000 in 800 x 600 these
    // are 0.4 and 0.6, so the picture is shown at 800 x 400, with (600 - 400) / 2 = 100 pixels
    // above it. The 400 x 300 picture is not enlarged, only centred at (200, 150).
    void zoomAllFitsAndCentres_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QRect>("displayed");
        QTest::addColumn<QString>("zoomText");
        QTest::newRow("smaller") << 400 << 300 << QRect(200, 150, 400, 300) << "Zoom: 100%";
        QTest::newRow("wide") << 2000 << 1000 << QRect(0, 100, 800, 400) << "Zoom: 40%";
        QTest::newRow("tall") << 1000 << 2000 << QRect(250, 0, 300, 600) << "Zoom: 30%";
    }

    void zoomAllFitsAndCentres()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QRect, displayed);
        QFETCH(QString, zoomText);
        // File > Open, and the file given at start, read before the window
        // knows its view and scaled here while it is decoded.
        for (const bool givenAtStart : {false, true}) {
            // Each way of opening gets a fresh window, so the second cannot pass on the strength
            // of the layout left by the first.
            auto w = makeWindow();
            const QString file = writeJpeg(QStringLiteral("fit.jpg"), width, height);
            if (givenAtStart) {
                PictureReading reading(file.toStdString());
                // The window's box is handed to the reading here, and the wait covers both
                // decoding and scaling. Only a finished reading is then passed to the window.
                QVERIFY(reading.finishesScalingWithin(w->FittedViewBox(), std::chrono::seconds(20)));
                QVERIFY(w->LoadReadPicture(reading));
            } else {
                QVERIFY(w->LoadPictureFile(file));
            }
            QCOMPARE(w->displayedRect(), displayed);
            QCOMPARE(w->statusPanels[3]->text(), zoomText);
            QVERIFY(w->zoomAll());
            // A shrunk picture is scaled while it is read; what the canvas
            // paints is the area average of the picture at the displayed size.
            if (displayed.width() < width) {
                // The grabbed image is converted to the format ScaleForDisplay delivers, since
                // images of different formats can compare unequal even with the same colours. The
                // comparison is exact, pixel by pixel.
                const QImage painted = w->canvas()->grab().toImage().convertToFormat(kDisplayFormat);
                QCOMPARE(painted,
                         ScaleForDisplay(w->document().picture().view(), displayed.width(), displayed.height()));
            }
        }
    }

    // The view of a picture given at start is scaled by the reading thread
    // when it knows the view's size at the end of the decoding, else by the
    // window thread; either way it is the area average at the fitted size.
    void fittedViewOfAPictureReadAtStart_data()
    {
        // The columns say whether the reading is told to wait for a size, which size is offered,
        // whether decoding is finished before the window asks, and the size of the scaled picture
        // expected in the result. An empty size means that none was made.
        QTest::addColumn<bool>("sizeToCome");
        QTest::addColumn<QSize>("offered");
        QTest::addColumn<bool>("decodedFirst");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("asked at once") << false << QSize() << false << QSize(800, 400);
        QTest::newRow("asked after the decoding") << false << QSize() << true << QSize(800, 400);
        QTest::newRow("offered before the decoding ended") << false << QSize(800, 600) << true << QSize(800, 400);
        QTest::newRow("offered, then asked at once") << false << QSize(800, 600) << false << QSize(800, 400);
        // Scaled for the offered size; the canvas scales again for its own.
        QTest::newRow("offered a size the view then lost") << false << QSize(500, 500) << true << QSize(500, 250);
        // The 2000 x 1000 picture fits into this view without shrinking, so the reading makes no
        // scaled picture.
        QTest::newRow("offered a view larger than the picture") << false << QSize(4000, 3000) << true << QSize();
        // The reading thread waits for the size after the decoding.
        QTest::newRow("size to come, offered late") << true << QSize(800, 600) << true << QSize(800, 400);
        // Nothing is offered in this row: the size the reading waits for comes with the call to
        // finishesScalingWithin.
        QTest::newRow("size to come, asked at once") << true << QSize() << false << QSize(800, 400);
    }

    void fittedViewOfAPictureReadAtStart()
    {
        QFETCH(bool, sizeToCome);
        QFETCH(QSize, offered);
        QFETCH(bool, decodedFirst);
        QFETCH(QSize, shown);
        const QString file = writeJpeg(QStringLiteral("start.jpg"), 2000, 1000);
        auto reading = sizeToCome
                           ? std::make_unique<PictureReading>(file.toStdString(), PictureReading::ViewSizeToCome{})
                           : std::make_unique<PictureReading>(file.toStdString());
        // A reading told that a size will come must not finish without it, so the first wait has
        // to fail. Once the size is offered, the second wait has to succeed.
        if (sizeToCome && decodedFirst) {
            // Long enough to decode; the reading then waits for the size.
            QVERIFY(!reading->finishesWithin(std::chrono::milliseconds(500)));
            reading->offerFittedBox(offered);
            QVERIFY(reading->finishesWithin(std::chrono::seconds(20)));
        } else if (!offered.isEmpty()) {
            reading->offerFittedBox(offered);
        }
        // Waiting here lets the reading end before the window names its size. For the row with a
        // late offer the reading has already finished, so the call returns at once.
        if (decodedFirst)
            QVERIFY(reading->finishesWithin(std::chrono::seconds(20)));
        // Every row asks for 800 x 600, including those offered another size. The call succeeds
        // there too, while the result keeps what was made for the earlier offer: 500 x 250 for a
        // box of 500 x 500.
        QVERIFY(reading->finishesScalingWithin(QSize(800, 600), std::chrono::seconds(20)));
        const ReadPicture read = reading->result();
        // The size of a null image is 0 x 0, but a default QSize is -1 x -1, so a null image is
        // mapped to the empty size that the rows use.
        QCOMPARE(read.shown.isNull() ? QSize() : read.shown.size(), shown);
        if (!shown.isEmpty())
            QCOMPARE(read.shown, ScaleForDisplay(read.contents.picture.view(), shown.width(), shown.height()));
    }

    // A window that fails before it can tell its view's size, or before it
    // asks for the picture, must not leave the program waiting.
    void readingWaitingForItsViewSizeEnds()
    {
        const QString file = writeJpeg(QStringLiteral("waits.jpg"), 300, 200);
        {
            // The inner block destroys the reading while it still has no size. Its destructor has
            // to release the waiting thread, or the test would hang here.
            PictureReading dropped(file.toStdString(), PictureReading::ViewSizeToCome{});
        }
        PictureReading asked(file.toStdString(), PictureReading::ViewSizeToCome{});
        // Asking for the result without having offered a size must end the wait as well. The
        // picture is complete, but there is no scaled one.
        const ReadPicture read = asked.result();
        QCOMPARE(read.contents.picture.width(), 300);
        QVERIFY(read.shown.isNull());
    }

    void hiddenWindowTellsTheFittedViewItWillShow()
    {
        // makeWindow is not used, because it shows the window, and the size has to be computed
        // while the window is still hidden.
        TfrmTwain window(options_.get(), &help_);
        window.setGeometry(QRect(0, 0, 1000, 700));
        const QSize laidOut = window.LaidOutFittedViewBox();
        window.show();
        // The real view size is only known once the window is on the screen and laid out, so the
        // comparison waits for that.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(laidOut, window.FittedViewBox());
    }

    void openedFileEnablesCommandsAndNamesTheWindow()
    {
        auto w = makeWindow();
        QVERIFY(w->LoadPictureFile(writeJpeg(QStringLiteral("cells.jpg"), 64, 48)));
        QVERIFY(w->acFileSave->isEnabled());
        QVERIFY(w->acEditFlip->isEnabled());
        QVERIFY(!w->acEditUndo->isEnabled());
        QCOMPARE(w->windowTitle(), QStringLiteral("Pixmira PRO - Image Editing and Saving - cells.jpg"));
        QCOMPARE(w->statusPanels[2]->text(), QStringLiteral("64 x 48"));

        // A quarter turn swaps 64 x 48 to 48 x 64. It is the only edit, so a single undo restores
        // the size and leaves nothing more to undo.
        w->acEditRotate90->trigger();
        QCOMPARE(w->statusPanels[2]->text(), QStringLiteral("48 x 64"));
        QVERIFY(w->acEditUndo->isEnabled());
        w->acEditUndo->trigger();
        QVERIFY(!w->acEditUndo->isEnabled());
        QCOMPARE(w->statusPanels[2]->text(), QStringLiteral("64 x 48"));
    }

    void damagedFileKeepsThePicture()
    {
        auto w = makeWindow();
        QVERIFY(w->LoadPictureFile(writeJpeg(QStringLiteral("good.jpg"), 32, 32)));
        const QString broken = home_.filePath(QStringLiteral("broken.jpg"));
        // The content begins like a JPEG and then turns into plain text, so the file has the right
        // name and start but cannot be decoded.
        writeFileAtomically(broken.toStdString(), std::string("\xFF\xD8\xFF\xE0garbage"));
        QVERIFY(!w->LoadPictureFile(broken));
        // The user has to be told of the failure, and the checks after this one make sure that the
        // name and the picture of the good file are both still in place.
        QVERIFY(!lastMessageTextForTests().isEmpty());
        QCOMPARE(QString::fromStdString(w->document().Options.FileName), QStringLiteral("good.jpg"));
        QCOMPARE(w->document().picture().width(), 32);
    }

    void zoomInStepsAndLimit()
    {
        auto w = makeWindow();
        QVERIFY(w->LoadPictureFile(writeJpeg(QStringLiteral("zoom.jpg"), 100, 80)));
        w->acShowZoom->trigger();
        QCOMPARE(w->zoom(), 1.0);
        // Each step multiplies the zoom by 1.2, and 1.2 to the seventh power is 3.5831808. An
        // eighth step would give about 4.3, and the check after it shows that the zoom stays where
        // it was.
        for (int i = 0; i < 7; ++i)
            w->acShowZoomPlus->trigger();
        QVERIFY(qAbs(w->zoom() - 3.5831808) < 1e-9);
        w->acShowZoomPlus->trigger();
        QVERIFY(qAbs(w->zoom() - 3.5831808) < 1e-9);
        QCOMPARE(w->displayedRect().width(), qRound(100 * 3.5831808));
    }

    void previewShowsThumbnailAndSizes()
    {
        auto w = makeWindow();
        QVERIFY(w->LoadPictureFile(writeJpeg(QStringLiteral("thumb.jpg"), 400, 300)));
        // The size labels stay empty until the preview is opened.
        QVERIFY(w->lblSizeX->text().isEmpty());
        w->acShowPreview->trigger();
        QVERIFY(w->pnlPreview->isVisible());
        QCOMPARE(w->lblSizeX->text(), QStringLiteral("400 pixels"));
        // The thumbnail is 90 pixels wide, and 300 * 90 / 400 = 67.5 rows are rounded up to 68.
        QCOMPARE(w->imgPreview->pixmap().size(), QSize(90, 68));
    }

    void selectAllAndCropAtAnyZoomKeepsTheWholePicture()
    {
        auto w = makeWindow();
        QVERIFY(w->LoadPictureFile(writeJpeg(QStringLiteral("crop.jpg"), 1000, 700)));
        // At 0.37 the picture covers 370 x 259 screen pixels, and the selection has to be
        // converted back to 1000 x 700. Rounding on that way must not cost a row or a column at
        // the edge.
        w->SetZoom(0.37);
        w->acEditSelectAll->trigger();
        QVERIFY(w->acEditCrop->isEnabled());
        w->acEditCrop->trigger();
        QCOMPARE(w->document().picture().width(), 1000);
        QCOMPARE(w->document().picture().height(), 700);
    }

    void capturedPictureIsSavedAsTheCamerasBytes()
    {
        test::TScriptedDialogs dialogs;
        auto w = makeWindow();
        auto bytes = std::make_shared<ByteStream>(EncodeJpeg(gradient(40, 30).view(), 85));
        // The window gets both the decoded picture and the bytes it came from. As long as the
        // picture is unedited, saving can write those bytes instead of encoding again.
        w->AcceptCapturedPicture(DecodeJpeg(*bytes), QStringLiteral("DSC0001.JPG"), bytes);
        QString offeredFilter;
        const QString target = home_.filePath(QStringLiteral("saved.jpg"));
        dialogs.saveFileName = [&](const QString& filter, const QString& proposed) {
            offeredFilter = filter;
            // QCOMPARE returns without a value when it fails, which a handler returning a QString
            // does not allow, so it sits in a small function of its own. The name proposed has
            // lost its extension.
            [&] { QCOMPARE(proposed, QStringLiteral("DSC0001")); }();
            return target;
        };
        w->acFileSave->trigger();
        // No copy as TIFF: besides JPEG only the lossless TIFF, which encodes.
        QVERIFY(offeredFilter.startsWith(QLatin1String("Soubor JPEG (*.jpg, *.jpeg) (*.jpg);;")));
        QVERIFY(!offeredFilter.contains(QLatin1String("Soubor TIFF")));
        // Equal to the last byte: decoding and encoding the JPEG again would not promise that.
        QCOMPARE(readWholeFile(target.toStdString()), std::string(bytes->begin(), bytes->end()));
        QCOMPARE(QString::fromStdString(w->document().Options.FileName), QStringLiteral("saved.jpg"));
    }

    void editedPictureGoesThroughTheQualityDialog()
    {
        test::TScriptedDialogs dialogs;
        auto w = makeWindow();
        // The picture is only opened, not changed. Coming from a file and not from
        // AcceptCapturedPicture, it already takes the way through the quality dialog.
        QVERIFY(w->LoadPictureFile(writeJpeg(QStringLiteral("edit.jpg"), 40, 30)));
        const QString target = home_.filePath(QStringLiteral("edited.jpg"));
        dialogs.saveFileName = [&](const QString&, const QString&) { return target; };
        w->acFileSave->trigger();
        QVERIFY(w->frmCompress->isVisible());
        w->frmCompress->Button1->click();
        // The file may appear after the click has returned, so the test keeps processing events
        // until it exists.
        QTRY_VERIFY(QFile::exists(target));
        QVERIFY(w->document().Saved);
        const auto saved = readWholeFile(target.toStdString());
        // Decoding the file shows that it is a whole JPEG and not merely present.
        const Bitmap24 decoded =
            DecodeJpeg(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(saved.data()), saved.size()));
        QCOMPARE(decoded.width(), 40);
    }

    // PIXMIRA_SHOTS=<folder>: pictures of the main window, the information
    // window and the quality dialog for a look by eye (run under xvfb-run).
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("PIXMIRA_SHOTS");
        if (folder.isEmpty())
            QSKIP("PIXMIRA_SHOTS not set");
        // Names a picture to use instead of the generated one, so that the windows can be looked
        // at with real content.
        const QString source = qEnvironmentVariable("PIXMIRA_SHOTS_PICTURE");
        test::TScriptedDialogs dialogs;
        auto w = std::make_unique<TfrmTwain>(options_.get(), &help_);
        w->resize(1280, 800);
        w->show();
        QVERIFY(w->LoadPictureFile(source.isEmpty() ? writeJpeg(QStringLiteral("shot.jpg"), 1600, 1200) : source));
        w->acShowPreview->trigger();
        // The waits give the windows time to lay out and paint before they are grabbed.
        QTest::qWait(300);
        w->grab().save(folder + QStringLiteral("/main-window.png"));
        w->acFileInfo->trigger();
        QTest::qWait(200);
        w->frmInfo->grab().save(folder + QStringLiteral("/info-image.png"));
        w->frmInfo->pages->setCurrentIndex(1);
        QTest::qWait(100);
        w->frmInfo->grab().save(folder + QStringLiteral("/info-exif.png"));
        w->frmInfo->close();
        // The save dialog needs a name to return, or the quality dialog to be photographed would
        // not open.
        dialogs.saveFileName = [&](const QString&, const QString&) { return home_.filePath(QStringLiteral("s.jpg")); };
        w->acEditFlip->trigger();
        w->acFileSave->trigger();
        w->frmCompress->btnSize->click();
        QTest::qWait(200);
        w->frmCompress->grab().save(folder + QStringLiteral("/quality.png"));
        w->frmCompress->close();
        setQuestionAnswerForTests(QMessageBox::No);
    }

    void closingAsksBeforeLosingWork()
    {
        auto w = makeWindow();
        QVERIFY(w->LoadPictureFile(writeJpeg(QStringLiteral("unsaved.jpg"), 20, 20)));
        // Cancel has to keep the window open, so close returns false. The picture counts as
        // unsaved although it was only opened.
        setQuestionAnswerForTests(QMessageBox::Cancel);
        QVERIFY(!w->close());
        QCOMPARE(lastMessageTextForTests(), QStringLiteral("Save the image before exit?"));
        setQuestionAnswerForTests(QMessageBox::No);
        QVERIFY(w->close());
    }

    // Another picture replacing unsaved work asks first, as closing does;
    // an unedited file is replaced without a question.
    void openingAnotherPictureAsksBeforeLosingEdits()
    {
        test::TScriptedDialogs dialogs;
        auto w = makeWindow();
        const QString first = writeJpeg(QStringLiteral("first.jpg"), 30, 20);
        const QString second = writeJpeg(QStringLiteral("second.jpg"), 40, 10);
        dialogs.openFileName = [&] { return first; };
        w->acFileOpen->trigger();
        dialogs.openFileName = [&] { return second; };
        // With Cancel as the answer, a question at the next opening would keep the first picture.
        // The width of 40 therefore shows that none came, and the unchanged last message confirms
        // it.
        setQuestionAnswerForTests(QMessageBox::Cancel);
        const QString before = lastMessageTextForTests();
        w->acFileOpen->trigger();
        QCOMPARE(w->document().picture().width(), 40); // unedited: no question
        QCOMPARE(lastMessageTextForTests(), before);
        w->acEditFlip->trigger();
        dialogs.openFileName = [&] { return first; };
        w->acFileOpen->trigger();
        QCOMPARE(lastMessageTextForTests(), QStringLiteral("Save the image before exit?"));
        QCOMPARE(w->document().picture().width(), 40); // Cancel keeps the edited picture
        setQuestionAnswerForTests(QMessageBox::No);
        // The same command is given again with the answer No, which drops the flip and lets the
        // first picture, 30 pixels wide, replace it.
        w->acFileOpen->trigger();
        QCOMPARE(w->document().picture().width(), 30);
    }

    void theOpenDialogPreviewsThePicture()
    {
        PictureOpenDialog dialog(nullptr, QStringLiteral("Open"), QStringLiteral("All images (*.jpg *.bmp *.tif)"));
        dialog.ShowPreview(writeJpeg(QStringLiteral("preview.jpg"), 64, 32));
        QVERIFY(!dialog.imgPreview->pixmap().isNull());
        // The 64 pixel wide picture is enlarged to the 156 pixels of the preview, while the label
        // gives the size of the picture itself.
        QCOMPARE(dialog.imgPreview->pixmap().width(), 156);
        QCOMPARE(dialog.lblPreviewSize->text(), QStringLiteral("64 x 32"));
        // The name ends in .jpg but the content is text. The preview and the size of the picture
        // shown before have to be cleared, or they would seem to belong to this file.
        const QString text = home_.filePath(QStringLiteral("notes.jpg"));
        writeFileAtomically(text.toStdString(), std::string("not a picture"));
        dialog.ShowPreview(text);
        QVERIFY(dialog.imgPreview->pixmap().isNull());
        QVERIFY(dialog.lblPreviewSize->text().isEmpty());
        if (qEnvironmentVariableIsSet("PIXMIRA_SHOTS")) {
            dialog.setDirectory(home_.path());
            dialog.show();
            dialog.ShowPreview(home_.filePath(QStringLiteral("preview.jpg")));
            QTest::qWait(200);
            dialog.grab().save(qEnvironmentVariable("PIXMIRA_SHOTS") + QStringLiteral("/open-dialog.png"));
        }
    }

    void helpOpensOnItsFirstPage()
    {
        HelpComponent help;
        help.ShowHelpContents();
        // The help window is known only as a general widget here. The cast gives null if it is not
        // a text browser, which the next check catches.
        auto* browser = qobject_cast<QTextBrowser*>(help.window());
        QVERIFY(browser);
        QVERIFY(browser->isVisible());
        QVERIFY2(browser->document()->toPlainText().contains(QLatin1String("Pixmira")),
                 qPrintable(browser->document()->toPlainText().left(200)));
        help.ShowHelpContext(4);
        QVERIFY(browser->source().toString().endsWith(QLatin1String("measuring.html")));
        // The address alone does not prove that the page was found, so its text is checked too.
        QVERIFY(!browser->document()->toPlainText().isEmpty());
        help.CloseAll();
    }

    // Closing the main window ends the program whatever else was opened
    // before: here the docked results (saved on the way), the help, and a
    // second top-level window, with the results question answered Yes and
    // the picture question first Cancel, then No.
    void closingTheMainWindowEndsTheProgramWhateverWasOpen()
    {
        auto w = makeWindow();
        // Without this, the second window opened below would keep the event loop running after the
        // main window has closed.
        w->SetEndsProgramOnClose(true);
        QVERIFY(w->LoadPictureFile(writeJpeg(QStringLiteral("exit.jpg"), 30, 20)));
        w->acEditFlip->trigger();
        // A measured value gives the closing window results to ask about, besides the flipped
        // picture.
        w->MeasureValues().Add(42.0, TMyColor{255});
        w->acDock->trigger();
        help_.ShowHelpContents();
        help_.CloseAll();
        QWidget other;
        other.show();
        const QString exported = home_.filePath(QStringLiteral("results"));
        bool refusedAfterExport = false;
        // The export's file dialog is answered by a timer of its own: a timer
        // does not fire again while its own handler waits in the dialog.
        QTimer dialogs;
        // Runs inside the event loop of the modal file dialog, while the step that called close is
        // still waiting for it. accept is protected in QFileDialog, so it is invoked by name.
        QObject::connect(&dialogs, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                dialog->selectFile(exported);
                QMetaObject::invokeMethod(dialog, "accept");
            }
        });
        dialogs.start(20);
        QTimer steps;
        int step = 0;
        // Plays the closing in two steps and does nothing while a modal dialog is open. The step
        // number is advanced before anything else, so a step is not repeated, even when one of its
        // checks fails.
        QObject::connect(&steps, &QTimer::timeout, [&] {
            if (QApplication::activeModalWidget())
                return;
            if (step == 0) {
                step = 1;
                setQuestionAnswerForTests(QMessageBox::Yes); // export the results
                // The result is kept and checked after the event loop has ended. This first close
                // exports the results and is still expected to be refused.
                refusedAfterExport = !w->close();
            } else if (step == 1) {
                step = 2;
                setQuestionAnswerForTests(QMessageBox::Cancel); // the picture question
                // A failed check leaves only this handler and not the test. The exit command is
                // then not reached, and the timer set up below ends the event loop.
                QVERIFY(!w->close());
                QCOMPARE(lastMessageTextForTests(), QStringLiteral("Save the image before exit?"));
                setQuestionAnswerForTests(QMessageBox::No);
                w->acFileExit->trigger();
            }
        });
        steps.start(20);
        // Ends the event loop with code 1 after 20 seconds, so that a program that does not quit
        // fails the comparison with 0 instead of hanging.
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        giveUp.start(20000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(refusedAfterExport);
        // The export wrote its file (under the name the dialog settled on).
        QVERIFY(!QDir(home_.path()).entryList({QStringLiteral("*.xlsx"), QStringLiteral("*.txt")}).isEmpty());
        QVERIFY(!w->isVisible());
        QVERIFY(other.isVisible()); // it did not keep the program running
        // Puts the standing answer back, as it outlives this test.
        setQuestionAnswerForTests(QMessageBox::No);
    }
};

// The widgets, the clipboard and the event loop used here need the QApplication that this macro
// creates before it runs the tests.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
