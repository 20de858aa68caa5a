// Printing onto PDF pages: the picture's place and size for every mode and
// orientation, the header lines, copies, and failures that must not leave a
// file behind. Pages are rendered with pdftoppm and measured.
#include "PdfPage.h"
#include "imaging/core/Bitmap24.h"
#include "print/PicturePrinter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace pixmira;
using namespace pixmira::test;

namespace {

// Each colour has a channel well above darkBox's default threshold of 110, so the picture never
// counts as text, and the two are too far apart for colourBox to confuse them.
const QColor kTop(40, 160, 220);
const QColor kBottom(230, 120, 30);
constexpr int kRenderDpi = 100;
// The factor is 1/6: 240 device pixels become 40 rendered ones.
constexpr double kScale = kRenderDpi / 600.0; // device pixels at 600 dpi to rendered pixels

// Top half one colour, bottom half another, so a turned or mirrored picture
// shows.
Bitmap24 twoColourPicture(int width, int height)
{
    Bitmap24 b(width, height);
    for (int y = 0; y < height; ++y) {
        const QColor c = y < height / 2 ? kTop : kBottom;
        for (int x = 0; x < width; ++x) {
            uint8_t* p = b.view().pixel(x, y);
            // The bitmap stores its channels in the order blue, green, red.
            p[0] = uint8_t(c.blue());
            p[1] = uint8_t(c.green());
            p[2] = uint8_t(c.red());
        }
    }
    return b;
}

// Position and size are rounded separately, so a width of 1000 device pixels becomes 167 rendered
// ones.
QRect scaled(const PrintRect& r)
{
    return QRect(qRound(r.left * kScale), qRound(r.top * kScale), qRound(r.width * kScale), qRound(r.height * kScale));
}

// Compares all four edges, so a wrong size is caught as well as a wrong place; the tolerance
// absorbs rounding and soft edges from rendering.
bool near(const QRect& a, const QRect& b, int tolerance = 2)
{
    return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance &&
           std::abs(a.right() - b.right()) <= tolerance && std::abs(a.bottom() - b.bottom()) <= tolerance;
}

QString describe(const QRect& r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// All four margins differ, so mixed-up sides would show. They take 30 mm from the width and 40 mm
// from the height.
PrintLayoutSettings margins(PrintMode mode)
{
    PrintLayoutSettings s;
    s.mode = mode;
    s.marginLeft = 10;
    s.marginTop = 15;
    s.marginRight = 20;
    s.marginBottom = 25;
    return s;
}

} // namespace

class PdfPrintTest : public QObject {
    Q_OBJECT

private:
    // Shared by all tests, each of which uses its own file name in it.
    QTemporaryDir dir_;

private slots:
    void placement_data();
    void placement();
    void originalSizeAtTheMarginCorner();
    void headerLinesAndCopies();
    void noRoomWritesNothing();
    void unwritableFileFails();
};

// Five cases in both orientations. fillsWidth tells which limit decides the size: inside the
// margins an A4 page leaves 180 x 257 mm upright and 267 x 170 mm turned, so 1600 x 600 is wider
// than either shape and 600 x 1600 is narrower than either.
void PdfPrintTest::placement_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<int>("pictureWidth");
    QTest::addColumn<int>("pictureHeight");
    QTest::addColumn<bool>("fillsWidth");

    for (bool landscape : {false, true}) {
        const char* o = landscape ? "landscape" : "portrait";
        QTest::addRow("fit wide %s", o) << int(PrintMode::FitToPage) << landscape << 1600 << 600 << true;
        QTest::addRow("fit tall %s", o) << int(PrintMode::FitToPage) << landscape << 600 << 1600 << false;
        QTest::addRow("original %s", o) << int(PrintMode::OriginalSize) << landscape << 1000 << 800 << false;
        // 9000 pixels at 600 dpi are 381 mm, more than even the turned page offers, so the picture
        // has to shrink to the width.
        QTest::addRow("original too large %s", o) << int(PrintMode::OriginalSize) << landscape << 9000 << 3000 << true;
        QTest::addRow("custom %s", o) << int(PrintMode::CustomSize) << landscape << 640 << 480 << false;
    }
}

// Prints one row's case, renders the page and compares the coloured area with both the rectangle
// the printer reports and positions worked out here from the margins.
void PdfPrintTest::placement()
{
    QFETCH(int, mode);
    QFETCH(bool, landscape);
    QFETCH(int, pictureWidth);
    QFETCH(int, pictureHeight);
    QFETCH(bool, fillsWidth);

    PrintLayoutSettings settings = margins(PrintMode(mode));
    settings.printWidth = 120;
    settings.printHeight = 50;
    PdfPrintOptions options;
    options.orientation = landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    const Bitmap24 picture = twoColourPicture(pictureWidth, pictureHeight);
    // Every row overwrites the same file, which is read back before the next row runs.
    const QString pdf = dir_.filePath(QStringLiteral("placement.pdf"));
    const PrintOutcome outcome =
        printPictureToPdf(pdf, {picture.view(), QStringLiteral("x.jpg"), {}}, settings, options);
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    QCOMPARE(outcome.pages, 1);

    const QImage page = renderPdfPage(pdf, 1, kRenderDpi);
    QVERIFY(!page.isNull());
    // A4 at 100 dpi, turned for landscape.
    QCOMPARE(page.width() > page.height(), landscape);

    const QRect top = colourBox(page, kTop);
    const QRect bottom = colourBox(page, kBottom);
    QVERIFY(!top.isEmpty() && !bottom.isEmpty());
    // The two halves touch, so their union is the whole picture.
    const QRect found = top | bottom;
    QVERIFY2(near(found, scaled(outcome.rect)), qPrintable(describe(found) + " vs " + describe(scaled(outcome.rect))));
    QVERIFY(top.bottom() < bottom.top()); // the first rows are on top

    // Everything starts at the left and top margins (10 mm, 15 mm).
    QVERIFY(std::abs(found.left() - qRound(10 * 24 * kScale)) <= 1);
    // The layout counts 24 device pixels per mm, 600 / 25.4 = 23.6 rounded up, so 15 mm are 360
    // device pixels or 60 rendered ones.
    QVERIFY(std::abs(found.top() - qRound(15 * 24 * kScale)) <= 1);
    // Left and right margins together are 30 mm, or 120 rendered pixels; an upright page about 827
    // pixels wide leaves some 707.
    const int availWidth = page.width() - qRound(30 * 24 * kScale);
    if (fillsWidth)
        QVERIFY(std::abs(found.width() - availWidth) <= 2);
    // Top and bottom margins together are 40 mm, or 160 rendered pixels.
    if (PrintMode(mode) == PrintMode::FitToPage && !fillsWidth) // fills the height inside the margins
        QVERIFY(std::abs(found.height() - (page.height() - qRound(40 * 24 * kScale))) <= 2);
    // 120 x 50 mm whatever the picture's proportions, at 24 device pixels per mm
    if (PrintMode(mode) == PrintMode::CustomSize)
        QVERIFY(near(found, QRect(40, 60, 480, 200)));
}

void PdfPrintTest::originalSizeAtTheMarginCorner()
{
    // 1000 x 800 pixels at 600 dpi are about 42 x 34 mm: at 100 dpi 167 x 133
    // pixels from (10 mm, 15 mm) = (40, 60).
    const Bitmap24 picture = twoColourPicture(1000, 800);
    const QString pdf = dir_.filePath(QStringLiteral("original.pdf"));
    const PrintOutcome outcome =
        printPictureToPdf(pdf, {picture.view(), QStringLiteral("x.jpg"), {}}, margins(PrintMode::OriginalSize));
    QVERIFY(outcome.ok());
    // The reported rectangle is compared exactly, as it is in device pixels before any rendering:
    // 10 * 24 = 240 and 15 * 24 = 360, with one device pixel for each picture pixel.
    QCOMPARE(outcome.rect, (PrintRect{240, 360, 1000, 800}));
    const QImage page = renderPdfPage(pdf, 1, kRenderDpi);
    const QRect found = colourBox(page, kTop) | colourBox(page, kBottom);
    QVERIFY2(near(found, QRect(40, 60, 167, 133)), qPrintable(describe(found)));
}

void PdfPrintTest::headerLinesAndCopies()
{
    PrintLayoutSettings settings = margins(PrintMode::FitToPage);
    settings.imageName = true;
    settings.dateTime = true;
    PdfPrintOptions options;
    options.copies = 2;
    const Bitmap24 picture = twoColourPicture(600, 1600);
    const QString pdf = dir_.filePath(QStringLiteral("copies.pdf"));
    // A fixed time makes the header text predictable, and the folder in the path is there to check
    // that it is not printed.
    const PrintContent content{picture.view(), QStringLiteral("/data/specimens/PICT0042.JPG"),
                               QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))};
    const PrintOutcome outcome = printPictureToPdf(pdf, content, settings, options);
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    QCOMPARE(outcome.pages, 2);
    QCOMPARE(pdfPageCount(pdf), 2);

    // Two lines of 8 point text at 600 dpi, each plus 5 device pixels.
    QVERIFY(outcome.header > 2 * 60 && outcome.header < 2 * 90);
    // The picture moves down by exactly the header's height, below the top margin of 360 device
    // pixels.
    QCOMPARE(outcome.rect.top, 15 * 24 + outcome.header);

    const QImage first = renderPdfPage(pdf, 1, kRenderDpi);
    const QImage second = renderPdfPage(pdf, 2, kRenderDpi);
    const QRect picture1 = colourBox(first, kTop) | colourBox(first, kBottom);
    const QRect picture2 = colourBox(second, kTop) | colourBox(second, kBottom);
    QVERIFY(near(picture1, scaled(outcome.rect)));
    QCOMPARE(picture2, picture1); // same place on every copy

    // The header: dark text between the top margin and the picture, centred.
    const QRect text = darkBox(first, picture1);
    QVERIFY(!text.isEmpty());
    // The top margin lies at 60 rendered pixels; one pixel of leeway allows for the soft edges of
    // the letters.
    QVERIFY2(text.top() >= 60 - 1 && text.bottom() < picture1.top(), qPrintable(describe(text)));
    // Centred on the page, not between the margins: with 10 mm on the left and 20 mm on the right,
    // the middle of the printable area lies 20 rendered pixels further left, far beyond the
    // tolerance.
    QVERIFY(std::abs(text.center().x() - first.width() / 2) <= 3);
    // 8 points at 100 dpi are about 11 pixels, so one line alone cannot reach this height.
    QVERIFY(text.height() > 20);                  // two lines, not one
    QVERIFY(darkBox(second, picture2).isEmpty()); // no header on the second copy

    // The name without its folder, then the date and time, on the first page.
    const QString text1 = pdfPageText(pdf, 1);
    QVERIFY2(text1.contains(QStringLiteral("PICT0042.JPG")), qPrintable(text1));
    QVERIFY(!text1.contains(QStringLiteral("specimens")));
    // A missing date text would give -1 here and fail the comparison as well.
    QVERIFY(text1.indexOf(QStringLiteral("PICT0042.JPG")) < text1.indexOf(printDateTimeText(content.printedAt)));
    QVERIFY(printDateTimeText(content.printedAt).contains(QStringLiteral("14:07:09")));
    QVERIFY(pdfPageText(pdf, 2).trimmed().isEmpty());
}

// Each refusal must come before the target file is touched: the old content has to survive all
// three attempts.
void PdfPrintTest::noRoomWritesNothing()
{
    const QString pdf = dir_.filePath(QStringLiteral("existing.pdf"));
    {
        // The inner scope closes the file, so its content is on disk before printing starts.
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    const Bitmap24 picture = twoColourPicture(100, 100);
    PrintLayoutSettings wide = margins(PrintMode::FitToPage);
    // Side margins of 220 mm exceed the 210 mm width of an upright A4 page.
    wide.marginLeft = 110;
    wide.marginRight = 110;
    PrintOutcome outcome = printPictureToPdf(pdf, {picture.view(), QStringLiteral("x.jpg"), {}}, wide);
    QCOMPARE(outcome.status, PrintStatus::NoRoom);
    QVERIFY(!outcome.message.isEmpty());

    PrintLayoutSettings custom = margins(PrintMode::CustomSize);
    custom.printWidth = 100; // height left 0
    outcome = printPictureToPdf(pdf, {picture.view(), QStringLiteral("x.jpg"), {}}, custom);
    QCOMPARE(outcome.status, PrintStatus::NoRoom);

    // A default view holds no picture, which is reported with a status of its own rather than as a
    // lack of room.
    outcome = printPictureToPdf(pdf, {ConstPixelView(), QStringLiteral("x.jpg"), {}}, margins(PrintMode::FitToPage));
    QCOMPARE(outcome.status, PrintStatus::NothingToPrint);

    QFile f(pdf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("old"));
}

void PdfPrintTest::unwritableFileFails()
{
    const Bitmap24 picture = twoColourPicture(100, 100);
    // The parent folder does not exist, so the file cannot be created; the message must name the
    // file, and none may appear.
    const QString pdf = dir_.filePath(QStringLiteral("missing-folder/out.pdf"));
    const PrintOutcome outcome =
        printPictureToPdf(pdf, {picture.view(), QStringLiteral("x.jpg"), {}}, margins(PrintMode::FitToPage));
    QCOMPARE(outcome.status, PrintStatus::Failed);
    QVERIFY(outcome.message.contains(QStringLiteral("out.pdf")));
    QVERIFY(!QFile::exists(pdf));
}

// The class with Q_OBJECT sits in a .cpp file, so its moc output is included here, after the class
// definition it needs.
QTEST_MAIN(PdfPrintTest)
#include "PdfPrintTest.moc"
