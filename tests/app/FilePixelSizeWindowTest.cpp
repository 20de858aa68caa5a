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

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace pixmira;

namespace {

Bitmap24 gradient(int width, int height)
{
    Bitmap24 b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = b.view().pixel(x, y);
            p[0] = uint8_t(x), p[1] = uint8_t(y * 2), p[2] = uint8_t(x ^ y);
        }
    return b;
}

double recordedIn(const QString& file)
{
    const std::string bytes = readWholeFile(file.toStdString());
    return RecordedPixelSize(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

const QString kLossless = QStringLiteral("TIFF (lossless, calibrated) (*.tif *.tiff)");

} // namespace

class FilePixelSizeWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    std::unique_ptr<TOptions> options_;
    HelpComponent help_;

    QString path(const QString& name) const { return home_.filePath(name); }

    // A calibration whose magnification 10 gives `umPerPixel` for a picture
    // `width` pixels wide.
    std::unique_ptr<TCalibrationList> calibrationFor(const QString& file, double umPerPixel, int width)
    {
        auto list = std::make_unique<TCalibrationList>(path(file).toStdString());
        auto calibration = std::make_unique<TCalibration>("VX-E - Scope");
        calibration->AddMagnification(false, umPerPixel * width / 1000.0, 10.0);
        list->AddCalibration(std::move(calibration));
        list->SelectCalibration("VX-E - Scope");
        return list;
    }

    QLabel* pixelSizeLabel(TfrmTwain& w) { return w.findChild<QLabel*>(QStringLiteral("lblFilePixelSize")); }

    void choose(TfrmTwain& w, int index)
    {
        w.cbMagnifications->setCurrentIndex(index);
        emit w.cbMagnifications->activated(index);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        qputenv("PIXMIRA_HOME", home_.path().toUtf8());
        options_ = std::make_unique<TOptions>(home_.path().toStdString());
        setQuestionAnswerForTests(QMessageBox::No);
    }

    void saveDialogOffersTheLosslessTiffBesideTheOtherEntries()
    {
        auto calibrations = calibrationFor(QStringLiteral("offer.xml"), 0.5, 60);
        TfrmTwain w(options_.get(), &help_, calibrations.get());
        QString offered;
        QString answer;
        w.saveFileNameForTests = [&](const QString& filter, const QString&) {
            offered = filter;
            return answer;
        };
        for (const bool tiff : {false, true}) {
            auto bytes = std::make_shared<ByteStream>(tiff ? EncodeTIFF(gradient(60, 40).view())
                                                           : EncodeJpeg(gradient(60, 40).view(), 90));
            w.AcceptCapturedPicture(DecodePicture(*bytes, tiff ? PictureFormat::Tiff : PictureFormat::Jpeg),
                                    tiff ? QStringLiteral("WREN0002.TIF") : QStringLiteral("WREN0001.JPG"), bytes);
            answer = QString();
            w.acFileSave->trigger();
            QCOMPARE(offered,
                     (tiff ? QStringLiteral("Soubor JPEG (*.jpg, *.jpeg) (*.jpg *.jpeg);;Soubor TIFF (*.tif) (*.tif)")
                           : QStringLiteral("Soubor JPEG (*.jpg, *.jpeg) (*.jpg)")) +
                         QStringLiteral(";;") + kLossless);
        }
        // By its name alone a .tif of the JPEG entry is not written, as before.
        w.acEditFlip->trigger();
        answer = path(QStringLiteral("by-name.tif"));
        w.acFileSave->trigger();
        QVERIFY(!QFile::exists(answer));
        // The lossless entry writes an edited picture with its pixel size.
        w.saveFilterForTests = offered.split(QStringLiteral(";;")).last();
        const QString lossless = path(QStringLiteral("edited.tif"));
        answer = lossless;
        w.acFileSave->trigger();
        QCOMPARE(recordedIn(lossless), 0.5);
        QVERIFY(w.document().Saved);
        QCOMPARE(QString::fromStdString(w.document().Options.FileName), QStringLiteral("edited.tif"));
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
        QCOMPARE(w.document().Options.Scale, 0.5);
        w.acEditResize->trigger();
        w.frmResize->findChild<QSpinBox*>(QStringLiteral("eWidth"))->setValue(100);
        w.frmResize->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        QCOMPARE(w.document().picture().width(), 100);
        QCOMPARE(w.document().Options.Scale, 1.0);

        const QString tiff = path(QStringLiteral("resized.tif"));
        w.SaveTo(tiff, TfrmTwain::SaveFormat::LosslessTiff);
        QCOMPARE(recordedIn(tiff), 1.0);
        const QString jpeg = path(QStringLiteral("resized.jpg"));
        w.SaveTo(jpeg);
        QVERIFY(w.frmCompress->isVisible());
        w.frmCompress->Button1->click();
        QTRY_VERIFY(QFile::exists(jpeg));
        QCOMPARE(recordedIn(jpeg), 1.0);
    }

    // Without any calibration, a file that records its pixel size can be
    // measured at once; one without is as before.
    void openedFileShowsAndMeasuresWithItsPixelSize()
    {
        const QString recorded = path(QStringLiteral("recorded.tif"));
        SaveTIFF(recorded.toStdString(), gradient(300, 200).view(), {TiffCompression::Deflate, 0.5});
        const QString plain = path(QStringLiteral("plain.tif"));
        SaveTIFF(plain.toStdString(), gradient(300, 200).view());

        TCalibrationList none(path(QStringLiteral("none.xml")).toStdString());
        TfrmTwain w(options_.get(), &help_, &none);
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

        QVERIFY(w.LoadPictureFile(plain));
        QVERIFY(!pixelSizeLabel(w)->isVisible());
        QVERIFY(!w.cbMagnifications->isEnabled());
        QVERIFY(!w.acMeasure->isEnabled());
        QCOMPARE(w.document().Options.Scale, 0.0);
    }

    // "From file" and the magnifications take turns like magnifications do:
    // the original picture comes back, after a question when it was edited.
    void fromFileAndMagnificationsTakeTurns()
    {
        const QString recorded = path(QStringLiteral("turns.tif"));
        SaveTIFF(recorded.toStdString(), gradient(300, 200).view(), {TiffCompression::None, 0.5});
        auto calibrations = calibrationFor(QStringLiteral("turns.xml"), 2.0, 300);
        TfrmTwain w(options_.get(), &help_, calibrations.get());
        w.show();
        QVERIFY(w.LoadPictureFile(recorded));
        QCOMPARE(w.cbMagnifications->count(), 2);
        QCOMPARE(w.cbMagnifications->currentText(), QStringLiteral("From file"));
        QCOMPARE(w.document().Options.Scale, 0.5);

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
        QVERIFY(w.document().Options.Modified && w.document().ModificationCounter != 100);

        setQuestionAnswerForTests(QMessageBox::Yes);
        choose(w, 1);
        QCOMPARE(w.cbMagnifications->currentText(), QStringLiteral("From file"));
        QCOMPARE(w.document().Options.Scale, 0.5);
        QCOMPARE(w.document().ModificationCounter, 100); // the original picture again
        setQuestionAnswerForTests(QMessageBox::No);
    }
};

QTEST_MAIN(FilePixelSizeWindowTest)
#include "FilePixelSizeWindowTest.moc"
