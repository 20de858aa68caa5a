// A TIFF of floating-point samples, as scientific cameras write it, opened
// as a document: shown from its lowest to its highest value, measured with
// the pixel size its resolution tags record, and its range in the
// information window.
#include "app/core/PictureDocument.h"
#include "app/ui/InfoDialog.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <tiffio.h>
#include <vector>

using namespace pixmira;

class ScientificTiffTest : public QObject {
    Q_OBJECT
private slots:
    void floatingPointPictureOpensMeasuresAndShowsItsRange()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string path = dir.filePath(QStringLiteral("cells.tif")).toStdString();
        // 4 x 2 pixels from -2.5 to 29.375; 2000 pixels per centimetre,
        // i.e. 5 micrometres a pixel.
        const std::vector<float> rows = {-2.5f, 0.0f, 13.4375f, 29.375f, 1.0f, 2.0f, 3.0f, 4.0f};
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        QVERIFY(tif);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2u);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2u);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 2000.0);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 2000.0);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
        for (uint32_t y = 0; y < 2; ++y)
            TIFFWriteScanline(tif, const_cast<float*>(rows.data() + 4 * y), y, 0);
        TIFFClose(tif);

        PictureDocument document;
        document.AcceptPictureFile(PictureDocument::ReadPictureFile(path));
        const Bitmap24& picture = document.picture();
        QCOMPARE(picture.width(), 4);
        QCOMPARE(int(picture.row(0)[0]), 0);
        QCOMPARE(int(picture.row(0)[3]), 20);  // 2.5 / 31.875 of the way
        QCOMPARE(int(picture.row(0)[6]), 128); // half way
        QCOMPARE(int(picture.row(0)[9]), 255);
        QVERIFY(document.ScaleFromFile);
        QCOMPARE(document.Options.Scale, 5.0);
        QVERIFY(document.Options.ValueRange);

        TfrmInfo info;
        info.fill(document.Options, picture.width(), picture.height(), QStringLiteral("1 KB"));
        QCOMPARE(info.lRange->text(), QStringLiteral("-2.5 to 29.375 (shown from black to white)"));
        QVERIFY(!info.lRange->isHidden());
        QVERIFY(info.lIgnoredPixelSize->isHidden());

        // A pasted picture has no such range; the window hides the row.
        document.PasteClipboard(Bitmap24(2, 2));
        QVERIFY(!document.Options.ValueRange);
        info.fill(document.Options, 2, 2, QStringLiteral("0 KB"));
        QVERIFY(info.lRange->isHidden());
    }
    // A resolution that cannot be right (a pixel of kilometres) is neither
    // measured with nor dropped silently: the information window names it.
    void absurdPixelSizeIsNamedAndNotUsed()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string path = dir.filePath(QStringLiteral("absurd.tif")).toStdString();
        const std::vector<uint8_t> row = {0, 64, 128, 255};
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        QVERIFY(tif);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 1e-9);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 1e-9);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
        TIFFWriteScanline(tif, const_cast<uint8_t*>(row.data()), 0, 0);
        TIFFClose(tif);

        PictureDocument document;
        document.AcceptPictureFile(PictureDocument::ReadPictureFile(path));
        QVERIFY(!document.ScaleFromFile);
        QCOMPARE(document.FilePixelSize, 0.0);

        TfrmInfo info;
        info.fill(document.Options, 4, 1, QStringLiteral("1 KB"));
        QVERIFY(!info.lIgnoredPixelSize->isHidden());
        QVERIFY2(info.lIgnoredPixelSize->text().contains(QStringLiteral("per cm")),
                 qPrintable(info.lIgnoredPixelSize->text()));
        QVERIFY(info.lIgnoredPixelSize->text().contains(QStringLiteral("not used for measuring")));
    }
};

QTEST_MAIN(ScientificTiffTest)
#include "ScientificTiffTest.moc"
