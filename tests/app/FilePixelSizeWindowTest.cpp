// Pictures that carry their pixel size, through the main window: the save
// dialog offers the lossless TIFF for every picture, saved files record the
// scale measuring uses (resized pictures too), and an opened file's recorded
// pixel size shows in the status bar and measures as "From file".
#include "app/ui/HelpComponent.h"
#include "app/ui/MainWindow.h"
#include "common/AtomicFile.h"
#include "common/ui/AppMessages.h"
#include "config/Options.h"
#include "imaging/codec/BmpCodec.h"
#include "imaging/codec/JpegCodec.h"
#include "imaging/codec/PictureFile.h"
#include "imaging/codec/PixelSizeMetadata.h"
#include "imaging/codec/TIFFWriter.h"
#include "imaging/codec/ui/CompressDialog.h"
#include "imaging/ui/frmResize.h"
#include "measure/CalibrationList.h"
#include "tests/common/AppMessageHooks.h"
#include "tests/common/ScriptedDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace pixmira;

namespace {

// Draws a test picture whose three channels follow x, twice y, and x XOR y, so a flip, a turn or a
// lost row changes the pixels. The pixels depend on nothing but the position, so two calls with
// the same size give equal pictures.
Bitmap24 gradient(int width, int height)
{
    Bitmap24 b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = b.view().pixel(x, y);
            // The casts keep the low eight bits, so wide pictures repeat: in a 300 pixel wide
            // picture, column 256 starts again at 0 in the first channel, and the second channel
            // wraps from row 128.
            p[0] = uint8_t(x), p[1] = uint8_t(y * 2), p[2] = uint8_t(x ^ y);
        }
    return b;
}

// Reads a saved file back from disk and asks the codec for its single pixel size. No format is
// passed in, so one helper serves both the TIFF and the JPEG files. The tests use it where a pixel
// is as wide as it is high.
double recordedIn(const QString& file)
{
    // The span below only views these bytes, so the string has to stay alive until the codec has
    // returned.
    const std::string bytes = readWholeFile(file.toStdString());
    return RecordedPixelSize(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// The filter entry is compared as a whole string, and the first test also picks it as the last
// entry offered, so both its wording and its place at the end of the filter matter.
const QString kLossless = QStringLiteral("TIFF (lossless, calibrated) (*.tif *.tiff)");

// The counterpart of recordedIn for pixels that are not square: x is the size across and y the
// size down.
PixelSize recordedSizesIn(const QString& file)
{
    const std::string bytes = readWholeFile(file.toStdString());
    return RecordedPixelSizes(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// The standard output of a program, or a null string when it cannot run.
QString programOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A program that does not start, runs longer than a minute, crashes or returns a code other
    // than 0 gives the same null string. A caller can therefore not tell an absent tool from one
    // that failed.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// Each test builds its own window on the shared options and help, and works on files of its own
// name in one temporary folder. The answer to questions is set for the whole program, so a test
// that changes it puts No back at its end.
class FilePixelSizeWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    // Created in initTestCase, because it needs the path of the temporary folder. The windows get
    // a plain pointer to it, so it has to outlive them.
    std::unique_ptr<TOptions> options_;
    HelpComponent help_;

    QString path(const QString& name) const { return home_.filePath(name); }

    // A calibration whose magnification 10 gives `umPerPixel` for a picture
    // `width` pixels wide.
    std::unique_ptr<TCalibrationList> calibrationFor(const QString& file, double umPerPixel, int width)
    {
        // AddMagnification is given the width of the whole picture in thousandths of umPerPixel's
        // unit: 0.5 µm times 60 pixels is 30 µm, passed as 0.03. The same calibration gives
        // another pixel size for a picture of another width, so the width passed here has to match
        // the test picture.
        auto list = std::make_unique<TCalibrationList>(path(file).toStdString());
        auto calibration = std::make_unique<TCalibration>("VX-E - Scope");
        calibration->AddMagnification(false, umPerPixel * width / 1000.0, 10.0);
        list->AddCalibration(std::move(calibration));
        // The calibration is selected before a window sees the list. The caller owns the list and
        // declares it before the window, so that the window, which holds a plain pointer, is
        // destroyed first.
        list->SelectCalibration("VX-E - Scope");
        return list;
    }

    // Finds the label by its object name. A changed name gives a null pointer here, which the
    // callers use without checking.
    QLabel* pixelSizeLabel(TfrmTwain& w) { return w.findChild<QLabel*>(QStringLiteral("lblFilePixelSize")); }

    // Chooses an entry as a user would. Setting the index from code does not make a combo box emit
    // activated, so the signal is sent by hand after the index has changed.
    void choose(TfrmTwain& w, int index)
    {
        w.cbMagnifications->setCurrentIndex(index);
        emit w.cbMagnifications->activated(index);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        // Set before the options and the first window are created, so that code reading the
        // variable finds the temporary folder.
        qputenv("PIXMIRA_HOME", home_.path().toUtf8());
        options_ = std::make_unique<TOptions>(home_.path().toStdString());
        // No is the standing answer for all the tests here. A test can rely on it to show that no
        // question came, since a question would have been answered No.
        setQuestionAnswerForTests(QMessageBox::No);
    }

    void saveDialogOffersTheLosslessTiffBesideTheOtherEntries()
    {
        auto calibrations = calibrationFor(QStringLiteral("offer.xml"), 0.5, 60);
        test::TScriptedDialogs dialogs;
        TfrmTwain w(options_.get(), &help_, calibrations.get());
        QString offered;
        QString answer;
        // The handler captures by reference: each save reads the value that answer has at that
        // moment, and leaves the filter it was offered in offered.
        dialogs.saveFileName = [&](const QString& filter, const QString&) {
            offered = filter;
            return answer;
        };
        // The captured format decides the first entries: a JPEG is offered as JPEG, a TIFF as JPEG
        // and TIFF, and both get the lossless TIFF last. After the loop the TIFF picture is the
        // open one and offered holds its three entries.
        for (const bool tiff : {false, true}) {
            auto bytes = std::make_shared<ByteStream>(tiff ? EncodeTIFF(gradient(60, 40).view())
                                                           : EncodeJpeg(gradient(60, 40).view(), 90));
            w.AcceptCapturedPicture(DecodePicture(*bytes, tiff ? PictureFormat::Tiff : PictureFormat::Jpeg),
                                    tiff ? QStringLiteral("WREN0002.TIF") : QStringLiteral("WREN0001.JPG"), bytes);
            // The dialog returns no name in this pass, as if cancelled, because only the offered
            // filter is of interest.
            answer = QString();
            w.acFileSave->trigger();
            QCOMPARE(offered,
                     (tiff ? QStringLiteral("Soubor JPEG (*.jpg, *.jpeg) (*.jpg *.jpeg);;Soubor TIFF (*.tif) (*.tif)")
                           : QStringLiteral("Soubor JPEG (*.jpg, *.jpeg) (*.jpg)")) +
                         QStringLiteral(";;") + kLossless);
        }
        // The name decides over the chosen entry: a .tif typed with the JPEG
        // entry is the lossless TIFF, with the pixel size; a name that is
        // neither is refused aloud, and nothing is written.
        w.acEditFlip->trigger();
        // The upper-case ending checks that the case of the extension does not matter.
        for (const char* name : {"by-name.tif", "by-name.TIFF"}) {
            answer = path(QString::fromLatin1(name));
            w.acFileSave->trigger();
            QVERIFY2(QFile::exists(answer), name);
            // The captured bytes were encoded without a pixel size being given, so finding 0.5
            // shows that the picture was encoded anew with the scale of the calibration.
            QCOMPARE(recordedIn(answer), 0.5);
            QVERIFY(!w.frmCompress->isVisible());
        }
        // Edits the picture again, so that the check that Saved is false after the refused name
        // does not depend on the saves before it.
        w.acEditFlip->trigger();
        answer = path(QStringLiteral("by-name.png"));
        w.acFileSave->trigger();
        QVERIFY(!QFile::exists(answer));
        QVERIFY(!w.frmCompress->isVisible());
        QVERIFY(!w.document().Saved);
        QCOMPARE(lastMessageTextForTests(),
                 QStringLiteral("The image was not saved: \"by-name.png\" is neither a JPEG (.jpg, .jpeg) nor a "
                                "TIFF (.tif, .tiff) file name."));
        // The lossless entry writes an edited picture with its pixel size.
        dialogs.saveFilter = offered.split(QStringLiteral(";;")).last();
        const QString lossless = path(QStringLiteral("edited.tif"));
        answer = lossless;
        w.acFileSave->trigger();
        QCOMPARE(recordedIn(lossless), 0.5);
        QVERIFY(w.document().Saved);
        QCOMPARE(QString::fromStdString(w.document().Options.FileName), QStringLiteral("edited.tif"));
        // The file has to decode to exactly the pixels of the document, which only a lossless
        // encoding can promise.
        const std::string saved = readWholeFile(lossless.toStdString());
        QVERIFY(DecodePicture(std::span(reinterpret_cast<const uint8_t*>(saved.data()), saved.size()),
                              PictureFormat::Tiff) == w.document().picture());
    }

    // Resized to half its width, a picture of 0.5 µm pixels has 1 µm ones;
    // both kinds of file say so.
    void resizedPictureRecordsTheScaledPixelSize()
    {
        const QString source = path(QStringLiteral("resize.bmp"));
        writeFileAtomically(source.toStdString(), EncodeBmp(gradient(200, 100).view()));
        auto calibrations = calibrationFor(QStringLiteral("resize.xml"), 0.5, 200);
        TfrmTwain w(options_.get(), &help_, calibrations.get());
        w.show();
        QVERIFY(w.LoadPictureFile(source));
        // The scale comes from the calibration: 0.1 for the whole width, spread over 200 pixels,
        // is 0.5 µm each.
        QCOMPARE(w.document().Options.Scale, 0.5);
        w.acEditResize->trigger();
        w.frmResize->findChild<QSpinBox*>(QStringLiteral("eWidth"))->setValue(100);
        w.frmResize->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        QCOMPARE(w.document().picture().width(), 100);
        // The 200 pixels covered 100 µm. The 100 pixels left cover the same 100 µm, so each is now
        // 1 µm wide.
        QCOMPARE(w.document().Options.Scale, 1.0);

        const QString tiff = path(QStringLiteral("resized.tif"));
        // With the format given, the file is there when SaveTo returns. The JPEG below takes a
        // longer way: SaveTo opens the quality dialog and the file follows after its button is
        // clicked, hence the wait.
        w.SaveTo(tiff, TfrmTwain::SaveFormat::LosslessTiff);
        QCOMPARE(recordedIn(tiff), 1.0);
        const QString jpeg = path(QStringLiteral("resized.jpg"));
        w.SaveTo(jpeg);
        QVERIFY(w.frmCompress->isVisible());
        w.frmCompress->Button1->click();
        QTRY_VERIFY(QFile::exists(jpeg));
        QCOMPARE(recordedIn(jpeg), 1.0);
    }

    // Every command of the window that changes the picture, saved as the
    // lossless TIFF, as a TIFF by name and as a JPEG: the file records the
    // pixel size of the saved grid, across and down. A 200 x 100 picture of
    // 0.5 um pixels resized to 100 x 100 has pixels 1 um wide and 0.5 um
    // high; turned a quarter, 0.5 um wide (Scale) and 1 um high.
    void everyCommandSavesThePixelSizeOfItsGrid()
    {
        const QString source = path(QStringLiteral("table.bmp"));
        writeFileAtomically(source.toStdString(), EncodeBmp(gradient(200, 100).view()));
        auto calibrations = calibrationFor(QStringLiteral("table.xml"), 0.5, 200);
        TfrmTwain w(options_.get(), &help_, calibrations.get());
        w.show();
        // The aspect ratio box is cleared before the numbers are set, so that width and height can
        // be chosen independently and the pixels can become oblong.
        const auto resize = [&w](int width, int height) {
            w.acEditResize->trigger();
            w.frmResize->findChild<QCheckBox*>(QStringLiteral("cbAspectRatio"))->setChecked(false);
            w.frmResize->findChild<QSpinBox*>(QStringLiteral("eWidth"))->setValue(width);
            w.frmResize->findChild<QSpinBox*>(QStringLiteral("eHeight"))->setValue(height);
            w.frmResize->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        };
        // Each row gives a command, the pixel size expected across and down, and the expected
        // picture size. The covered area stays the same when resizing: 100 rows of 0.5 µm squeezed
        // into 25 rows give 50 / 25 = 2 µm down, while the width stays at 0.5.
        const struct {
            const char* what;
            std::function<void()> run;
            PixelSize expected;
            int width, height;
        } cases[] = {
            {"resize to half", [&] { resize(100, 50); }, {1.0, 1.0}, 100, 50},
            {"resize across only", [&] { resize(100, 100); }, {1.0, 0.5}, 100, 100},
            {"resize down only", [&] { resize(200, 25); }, {0.5, 2.0}, 200, 25},
            {"resize across, turn left",
             [&] {
                 // The picture is square after the resize, so the turn does not show in its width
                 // and height. Only the pixel size tells, going from 1.0 by 0.5 to 0.5 by 1.0.
                 resize(100, 100);
                 w.acEditRotate90->trigger();
             },
             {0.5, 1.0},
             100,
             100},
            {"crop",
             [&] {
                 // At zoom 1 the selection has the same coordinates as the picture, so 10 to 110
                 // and 10 to 60 cut out 100 x 50 pixels. Cropping leaves the size of a pixel
                 // alone.
                 w.SetZoom(1.0);
                 w.SetSelection(TRect{10, 10, 110, 60});
                 w.acEditCrop->trigger();
             },
             {0.5, 0.5},
             100,
             50},
            {"flip", [&] { w.acEditFlip->trigger(); }, {0.5, 0.5}, 200, 100},
            {"mirror", [&] { w.acEditMirror->trigger(); }, {0.5, 0.5}, 200, 100},
            {"turn left", [&] { w.acEditRotate90->trigger(); }, {0.5, 0.5}, 100, 200},
            {"turn right", [&] { w.acEditRotate270->trigger(); }, {0.5, 0.5}, 100, 200},
            {"blur", [&] { w.acEffectBlur->trigger(); }, {0.5, 0.5}, 200, 100},
            {"sharpen", [&] { w.acEffectSharpen->trigger(); }, {0.5, 0.5}, 200, 100},
            {"negative", [&] { w.acEffectNegative->trigger(); }, {0.5, 0.5}, 200, 100},
            {"greyscale", [&] { w.acEffectGrayscale->trigger(); }, {0.5, 0.5}, 200, 100},
        };
        for (const auto& c : cases) {
            // Loading the source again gives each row the unedited 200 x 100 picture with 0.5 µm
            // pixels, whatever the row before did to it.
            QVERIFY(w.LoadPictureFile(source));
            c.run();
            QCOMPARE(w.document().picture().width(), c.width);
            QCOMPARE(w.document().picture().height(), c.height);
            // Measuring goes on with the width of a pixel.
            QVERIFY2(qFuzzyCompare(w.document().Options.Scale, c.expected.x), c.what);
            const QString lossless = path(QStringLiteral("table-lossless.tif"));
            w.SaveTo(lossless, TfrmTwain::SaveFormat::LosslessTiff);
            const QString byName = path(QStringLiteral("table-by-name.tiff"));
            w.SaveTo(byName);
            const QString jpeg = path(QStringLiteral("table.jpg"));
            // The rows share one file name. A JPEG left by the row before would satisfy the wait
            // below at once, and its pixel size would be checked instead of the new one.
            QFile::remove(jpeg);
            w.SaveTo(jpeg);
            QVERIFY2(w.frmCompress->isVisible(), c.what);
            w.frmCompress->Button1->click();
            QTRY_VERIFY(QFile::exists(jpeg));
            for (const QString& file : {lossless, byName, jpeg}) {
                const PixelSize recorded = recordedSizesIn(file);
                const QByteArray what = QByteArray(c.what) + " -> " + QFileInfo(file).fileName().toUtf8();
                // The tolerance leaves room for rounding on the way into the file and back, and
                // for nothing larger. The message names both the command and the file.
                QVERIFY2(std::abs(recorded.x - c.expected.x) < 1e-12, what);
                QVERIFY2(std::abs(recorded.y - c.expected.y) < 1e-12, what);
            }
        }

        // Undo gives back the square pixels; the files other programs open
        // say what the saved grid is.
        QVERIFY(w.LoadPictureFile(source));
        resize(100, 100);
        w.acEditUndo->trigger();
        QCOMPARE(w.document().SavedPixelSize(), PixelSize::Square(0.5));
        // Repeats the resize after the undo, so that the files for the other programs hold oblong
        // pixels of 1 by 0.5 µm and a swap of the two directions would show.
        resize(100, 100);
        const QString tiff = path(QStringLiteral("others.tif"));
        w.SaveTo(tiff);
        const QString jpeg = path(QStringLiteral("others.jpg"));
        w.SaveTo(jpeg);
        w.frmCompress->Button1->click();
        QTRY_VERIFY(QFile::exists(jpeg));
        const QString exiftool =
            programOutput(QStringLiteral("exiftool"),
                          {QStringLiteral("-n"), QStringLiteral("-s3"), QStringLiteral("-EXIF:XResolution"),
                           QStringLiteral("-EXIF:YResolution"), QStringLiteral("-EXIF:ResolutionUnit"), jpeg});
        // Exif counts pixels per unit, and unit 3 is the centimetre. A pixel 1 µm wide gives 10000
        // to the centimetre, and one 0.5 µm high gives 20000.
        if (!exiftool.isNull())
            QCOMPARE(exiftool, QStringLiteral("10000\n20000\n3\n"));
        // A TIFF resolution is a fraction of pixels per unit, so the script divides the
        // denominator by the numerator to get the size of a pixel, here 1 and 0.5 in the unit
        // micron.
        const QString tifffile = programOutput(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, tifffile\nt = tifffile.TiffFile(sys.argv[1]); p = t.pages[0].tags\n"
                            "r = lambda n: p[n].value[1] / p[n].value[0]\n"
                            "print('%g %g %s' % (r('XResolution'), r('YResolution'), t.imagej_metadata['unit']))"),
             tiff});
        if (!tifffile.isNull())
            QCOMPARE(tifffile, QStringLiteral("1 0.5 micron\n"));
        // Opened again, the file measures with its width and keeps both.
        TCalibrationList none(path(QStringLiteral("none-table.xml")).toStdString());
        // This window has an empty calibration list, so the scale it reports can only come from
        // the file.
        TfrmTwain reader(options_.get(), &help_, &none);
        QVERIFY(reader.LoadPictureFile(tiff));
        QCOMPARE(reader.document().Options.Scale, 1.0);
        QCOMPARE(reader.document().SavedPixelSize(), (PixelSize{1.0, 0.5}));
        // The skip stands last on purpose: the checks that need no outside program have all run by
        // then, and the output of a tool that is installed has been compared.
        if (exiftool.isNull() || tifffile.isNull())
            QSKIP("exiftool or tifffile is not installed (libimage-exiftool-perl, python3-tifffile)");
    }

    // Without any calibration, a file that records its pixel size can be
    // measured at once; one without is as before.
    void openedFileShowsAndMeasuresWithItsPixelSize()
    {
        const QString recorded = path(QStringLiteral("recorded.tif"));
        // The two files hold the same pixels and differ in the recorded size, so what the window
        // shows differently for them comes from that record.
        SaveTIFF(recorded.toStdString(), gradient(300, 200).view(), {TiffCompression::Deflate, 0.5});
        const QString plain = path(QStringLiteral("plain.tif"));
        SaveTIFF(plain.toStdString(), gradient(300, 200).view());

        TCalibrationList none(path(QStringLiteral("none.xml")).toStdString());
        TfrmTwain w(options_.get(), &help_, &none);
        // The window has to be shown, because isVisible is false for a label inside a hidden
        // window.
        w.show();
        QVERIFY(w.LoadPictureFile(recorded));
        QVERIFY(pixelSizeLabel(w)->isVisible());
        QCOMPARE(pixelSizeLabel(w)->text(), QStringLiteral("Pixel size from file: 0.5 µm"));
        QVERIFY(w.cbMagnifications->isEnabled());
        QCOMPARE(w.cbMagnifications->count(), 1);
        QCOMPARE(w.cbMagnifications->currentText(), QStringLiteral("From file"));
        QCOMPARE(w.document().Options.Scale, 0.5);
        QVERIFY(w.acMeasure->isEnabled());
        QVERIFY(w.acAddMeasure->isEnabled());

        // The second file is opened in the same window, so this also checks that the label, the
        // list entry and the measuring commands of the first file go away again.
        QVERIFY(w.LoadPictureFile(plain));
        QVERIFY(!pixelSizeLabel(w)->isVisible());
        QVERIFY(!w.cbMagnifications->isEnabled());
        QVERIFY(!w.acMeasure->isEnabled());
        // A scale of 0 stands for no known pixel size, and the measuring commands are disabled
        // with it.
        QCOMPARE(w.document().Options.Scale, 0.0);
    }

    // "From file" and the magnifications take turns like magnifications do:
    // the original picture comes back, after a question when it was edited.
    void fromFileAndMagnificationsTakeTurns()
    {
        const QString recorded = path(QStringLiteral("turns.tif"));
        SaveTIFF(recorded.toStdString(), gradient(300, 200).view(), {TiffCompression::None, 0.5});
        // The calibration gives 2.0 and the file records 0.5, so Scale tells which of the two is
        // in force.
        auto calibrations = calibrationFor(QStringLiteral("turns.xml"), 2.0, 300);
        TfrmTwain w(options_.get(), &help_, calibrations.get());
        w.show();
        QVERIFY(w.LoadPictureFile(recorded));
        QCOMPARE(w.cbMagnifications->count(), 2);
        QCOMPARE(w.cbMagnifications->currentText(), QStringLiteral("From file"));
        QCOMPARE(w.document().Options.Scale, 0.5);

        // Entry 0 is the magnification and entry 1 is "From file". The picture is unedited, so the
        // change goes through without a question; the standing answer No would have kept "From
        // file".
        choose(w, 0);
        QCOMPARE(w.cbMagnifications->currentText(), QStringLiteral("10.00"));
        QCOMPARE(w.document().Options.Scale, 2.0);
        QVERIFY(!w.document().ScaleFromFile);

        // Edited: the question comes, and No keeps everything.
        w.acEditFlip->trigger();
        setQuestionAnswerForTests(QMessageBox::No);
        choose(w, 1);
        QCOMPARE(lastMessageTextForTests(),
                 QStringLiteral("Changing the magnification will restore the original image.\n\rChange active "
                                "magnification?"));
        QCOMPARE(w.document().Options.Scale, 2.0);
        QCOMPARE(w.cbMagnifications->currentText(), QStringLiteral("10.00"));
        // The counter is 100 for the unedited picture, as the check after the restore shows.
        // Another value here means that the flip survived the refused change.
        QVERIFY(w.document().Options.Modified && w.document().ModificationCounter != 100);

        setQuestionAnswerForTests(QMessageBox::Yes);
        choose(w, 1);
        QCOMPARE(w.cbMagnifications->currentText(), QStringLiteral("From file"));
        QCOMPARE(w.document().Options.Scale, 0.5);
        QCOMPARE(w.document().ModificationCounter, 100); // the original picture again
        // Puts the standing answer back, as it is shared by the whole program.
        setQuestionAnswerForTests(QMessageBox::No);
    }
};

// Runs initTestCase first and then the slots in the order they are declared.
QTEST_MAIN(FilePixelSizeWindowTest)
#include "FilePixelSizeWindowTest.moc"
