// The JPEG quality dialog through its real window under the offscreen
// platform.
#include "imaging/codec/ui/CompressDialog.h"

#include "imaging/codec/JpegCodec.h"
#include "imaging/codec/JpegQuality.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

using namespace pixmira;

// Drives the JPEG quality dialog by clicks, key presses and slider moves, then checks its labels,
// its visibility and the bytes it produces. Qt Test runs the private slots in declaration order on
// one object, so they share the temporary folder, but each builds its own dialog. Most tests fill
// the dialog through a common helper before showing it. The expected bytes come from encoding the
// same generated picture directly at the quality the slider shows, and a signal spy tells whether
// the dialog handed over a result.
class CompressDialogTest : public QObject {
    Q_OBJECT

private:
    // Depends on nothing but the coordinates, so separate calls give equal pictures and a test can
    // encode a fresh one to compare with the dialog's result. Each row has 97 * 3 = 291 colour
    // bytes, and the cast keeps the low eight bits: x = 10, y = 20 gives 330 ^ 200 = 386, stored
    // as 130.
    static Bitmap24 picture()
    {
        Bitmap24 b(97, 61);
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width() * 3; ++x)
                b.row(y)[x] = uint8_t((x * 7 + y * 13) ^ (x * y));
        return b;
    }

    QTemporaryDir temp;

    void prepare(TfrmCompress& dialog)
    {
        dialog.setTempFolder(temp.path().toStdString());
        dialog.SourceImage = picture();
        dialog.TargetFileName = "/nowhere/picture.jpg";
    }

private slots:
    void startsAtQuality95WithTheSizeUnknown()
    {
        TfrmCompress dialog;
        QCOMPARE(dialog.tbCompress->minimum(), 10);
        QCOMPARE(dialog.tbCompress->maximum(), 100);
        QCOMPARE(dialog.tbCompress->singleStep(), 10);
        QCOMPARE(dialog.tbCompress->value(), 95);
        QCOMPARE(dialog.Label4->text(), QString("95"));
        QCOMPARE(dialog.lbSize->text(), QString("unknown"));
        QVERIFY(dialog.Button1->isDefault());
        QVERIFY(!dialog.isModal());
        QCOMPARE(dialog.windowTitle(), QString("Image quality"));
    }

    void okWithoutCalculateCompressesAtTheSliderPosition()
    {
        TfrmCompress dialog;
        prepare(dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A spy counts only signals emitted after its construction, so it has to exist before the
        // click.
        QSignalSpy applied(&dialog, &TfrmCompress::OnApply);
        dialog.tbCompress->setValue(60);
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
        QCOMPARE(applied.count(), 1);
        QCOMPARE(applied.at(0).at(0).value<TfrmCompress*>(), &dialog);
        QVERIFY(dialog.SizeKnown);
        QVERIFY(dialog.ResultImage == EncodeJpeg(picture().view(), 60));
        QVERIFY(!dialog.isVisible());
    }

    void calculateShowsTheSizeAndTheSliderForgetsIt()
    {
        TfrmCompress dialog;
        prepare(dialog);
        dialog.show();
        QTest::mouseClick(dialog.btnSize, Qt::LeftButton);
        QVERIFY(dialog.SizeKnown);
        QVERIFY(dialog.isVisible());
        const auto at95 = EncodeJpeg(picture().view(), 95);
        QVERIFY(dialog.ResultImage == at95);
        const QString separator = QLocale().decimalPoint();
        // The expected text uses the locale's own decimal point, so the comparison holds whatever
        // locale the test runs under.
        QCOMPARE(dialog.lbSize->text(), QString::fromStdString(JpegSizeText(at95.size(), separator.toStdString())));

        // Moving the slider (here with the arrow key, one step of 10).
        dialog.tbCompress->setFocus();
        // One step down from 95 gives 85: the value is not rounded to a multiple of 10.
        QTest::keyClick(dialog.tbCompress, Qt::Key_Left);
        QCOMPARE(dialog.tbCompress->value(), 85);
        QCOMPARE(dialog.Label4->text(), QString("85"));
        QVERIFY(!dialog.SizeKnown);
        QCOMPARE(dialog.lbSize->text(), QString("unknown"));

        QSignalSpy applied(&dialog, &TfrmCompress::OnApply);
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
        QCOMPARE(applied.count(), 1);
        QVERIFY(dialog.ResultImage == EncodeJpeg(picture().view(), 85));
    }

    void showingAgainForgetsTheSizeAndCancelSavesNothing()
    {
        TfrmCompress dialog;
        prepare(dialog);
        dialog.show();
        QTest::mouseClick(dialog.btnSize, Qt::LeftButton);
        QVERIFY(dialog.SizeKnown);
        QSignalSpy applied(&dialog, &TfrmCompress::OnApply);
        QTest::mouseClick(dialog.Button2, Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(applied.count(), 0);
        // The slider has not moved since the size was calculated, so showing the dialog must
        // itself clear it.
        dialog.show();
        QVERIFY(!dialog.SizeKnown);
        QCOMPARE(dialog.lbSize->text(), QString("unknown"));
    }

    void failedCompressionSavesNothing()
    {
        TfrmCompress dialog;
        prepare(dialog);
        // Has to follow prepare(), which sets a usable picture.
        dialog.SourceImage = Bitmap24(); // nothing to compress: both encoders refuse
        dialog.show();
        QSignalSpy applied(&dialog, &TfrmCompress::OnApply);
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
        QCOMPARE(applied.count(), 0);
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.SizeKnown);
        QVERIFY(!QFile::exists(temp.filePath("tmp.jpg")));
    }

    void czechTexts()
    {
        QTranslator czech;
        QVERIFY(czech.load(":/i18n/codec_cs.qm"));
        // Installed before the dialog is built, so that texts translated during construction come
        // out in Czech.
        QApplication::installTranslator(&czech);
        TfrmCompress dialog;
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8("Kvalita obrázku"));
        QCOMPARE(dialog.btnSize->text(), QString::fromUtf8("S&počítat"));
        QCOMPARE(dialog.Button2->text(), QString("&Storno"));
        QCOMPARE(dialog.findChild<QLabel*>("Label5")->text(), QString::fromUtf8("Výsledná velikost:"));
        QApplication::removeTranslator(&czech);
    }
};

QTEST_MAIN(CompressDialogTest)
#include "CompressDialogTest.moc"
