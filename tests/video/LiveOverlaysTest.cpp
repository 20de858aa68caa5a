// The calibrated overlays over the live video: their geometry at a given
// pixel size and widget scale, the measuring line dragged with the mouse,
// and that they appear on the screen but never in the frames.
#include "tests/video/VideoTestSupport.h"
#include "video/LiveOverlayGeometry.h"
#include "video/gst/SimVideoSource.h"
#include "video/ui/VideoCapture.h"

#include <QSignalSpy>
#include <QTest>
#include <cstdlib>

using namespace pixmira;
using namespace pixmira::test;

namespace {

// Pixels of the column x that are the crosshair's pure red.
int redPixelsInColumn(const QImage& image, int x)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y)
        if (rgb.pixel(x, y) == qRgb(255, 0, 0))
            ++count;
    return count;
}

} // namespace

class LiveOverlaysTest : public QObject {
    Q_OBJECT

private slots:
    void pixelSizes()
    {
        // A capture 2000 wide at 0.5 µm/px seen as a live frame 720 wide.
        QCOMPARE(LivePixelSize(0.5, 2000, 720), 0.5 * 2000 / 720);
        QCOMPARE(LivePixelSize(0.5, 0, 720), 0.0);
        QCOMPARE(LivePixelSize(-1, 2000, 720), 0.0); // "no calibration" from ScaleFor
        QCOMPARE(LivePixelSize(std::numeric_limits<double>::infinity(), 2000, 720), 0.0);
        // A frame 320 wide at 2 µm/px stretched over 640 widget pixels.
        QCOMPARE(WidgetPixelSize(2, 320, 640), 1.0);
        QCOMPARE(WidgetPixelSize(2, 320, 0), 0.0);
        QCOMPARE(WidgetPixelSize(0, 320, 640), 0.0);
    }

    void scaleBar_data()
    {
        QTest::addColumn<double>("frameUmPerPixel");
        QTest::addColumn<int>("frameWidth");
        QTest::addColumn<int>("widgetWidth");
        QTest::addColumn<int>("lengthPixels");
        QTest::addColumn<double>("lengthUm");
        QTest::addColumn<QString>("text");
        QTest::newRow("frame stretched twice") << 2.0 << 320 << 640 << 100 << 100.0 << "  100 µm";
        QTest::newRow("frame shrunk to half") << 0.5 << 720 << 360 << 70 << 70.0 << "   70 µm";
        QTest::newRow("unscaled") << 2.5 << 800 << 800 << 160 << 400.0 << "  400 µm";
        QTest::newRow("millimetres") << 25.0 << 1000 << 1000 << 200 << 5000.0 << "5.00 mm";
        QTest::newRow("uncalibrated") << 0.0 << 720 << 640 << 0 << 0.0 << "";
    }

    void scaleBar()
    {
        QFETCH(double, frameUmPerPixel);
        QFETCH(int, frameWidth);
        QFETCH(int, widgetWidth);
        QFETCH(int, lengthPixels);
        QFETCH(double, lengthUm);
        QFETCH(QString, text);
        const double umPerPixel = WidgetPixelSize(frameUmPerPixel, frameWidth, widgetWidth);
        const TOverlayScaleBar bar = OverlayScaleBar(widgetWidth, 480, umPerPixel);
        QCOMPARE(bar.LengthPixels, lengthPixels);
        QCOMPARE(bar.LengthUm, lengthUm);
        if (bar.Valid()) // the text carries the system's decimal separator
            QCOMPARE(QString::fromStdString(bar.Text).replace(QLatin1Char(','), QLatin1Char('.')), text);
        // The bar says what it measures.
        if (bar.Valid())
            QVERIFY(std::abs(bar.LengthPixels * umPerPixel - bar.LengthUm) <= umPerPixel * 2.5);
    }

    void gridLines_data()
    {
        QTest::addColumn<int>("extent");
        QTest::addColumn<double>("spacingUm");
        QTest::addColumn<double>("umPerPixel");
        QTest::addColumn<QList<double>>("lines");
        QTest::newRow("one through the centre") << 100 << 20.0 << 1.0 << QList<double>{10, 30, 50, 70, 90};
        QTest::newRow("on both edges") << 20 << 10.0 << 2.0 << QList<double>{0, 5, 10, 15, 20};
        QTest::newRow("wider than the widget") << 100 << 500.0 << 1.0 << QList<double>{50};
        QTest::newRow("too dense") << 100 << 6.0 << 2.0 << QList<double>{};
        QTest::newRow("no spacing") << 100 << 0.0 << 1.0 << QList<double>{};
        QTest::newRow("uncalibrated") << 100 << 20.0 << 0.0 << QList<double>{};
    }

    void gridLines()
    {
        QFETCH(int, extent);
        QFETCH(double, spacingUm);
        QFETCH(double, umPerPixel);
        QFETCH(QList<double>, lines);
        const auto got = OverlayGridLines(extent, spacingUm, umPerPixel);
        QCOMPARE(QList<double>(got.begin(), got.end()), lines);
    }

    void measuringLineInFramePixels()
    {
        // Dragged over a widget twice the frame's size: the length is that of
        // the frame's pixels, whatever the widget's size.
        TLiveOverlays overlays;
        overlays.SetCapturePixelSize(0.5, 1280); // 2 µm per pixel of a frame 320 wide
        const QSize widget(640, 480), frame(320, 240);
        QVERIFY(!overlays.Press({0, 0}, widget, frame)); // off: the press is not taken
        overlays.SetSettings({.MeasuringLine = true});
        QVERIFY(overlays.Press({10, 20}, widget, frame));
        QVERIFY(overlays.Move({100, 100}, widget, frame));
        QVERIFY(overlays.Release({310, 420}, widget, frame));
        QVERIFY(!overlays.Move({0, 0}, widget, frame)); // released: moves pass by
        QCOMPARE(overlays.Line()->first, QPointF(5, 10));
        QCOMPARE(overlays.Line()->second, QPointF(155, 210));
        QCOMPARE(overlays.LineLengthUm(), 2 * 250.0);
        QCOMPARE(OverlayLineLengthUm(0, 0, 30, 40, 0.5), 25.0);
        QCOMPARE(OverlayLineLengthUm(0, 0, 30, 40, 0), 0.0);
        overlays.SetSettings({});
        QVERIFY(!overlays.Line());
    }

    void paintedOverTheFrameButNotIntoIt()
    {
        TVideoSimulator sim("overlays");
        QVERIFY(sim.Start());
        ::setenv(kVideoSimulatorsVariable, sim.VideoSocket().c_str(), 1);
        QVERIFY(sim.Lcd(true));
        TVideoCapture::SetMessageHandler([](QWidget*, const TCaptureMessage& m) { qWarning("%s", m.Text.c_str()); });

        TVideoCapture cap;
        cap.Graph().WantAudio = false;
        cap.Graph().WantCapture = false;
        cap.resize(321, 241); // odd: the crosshair is on whole pixels
        cap.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cap));
        const auto names = cap.Graph().ListVideoDevices(true);
        QVERIFY(!names.empty());
        cap.Graph().SetDevices(names.front(), "", true);
        QVERIFY(cap.Graph().StartPreview());
        QSignalSpy painted(&cap, &TVideoCapture::FramePainted);
        QVERIFY(painted.wait(20000));

        cap.Overlays().SetCapturePixelSize(1.5, 1000);
        cap.Overlays().SetSettings({.ScaleBar = true, .Grid = true, .Crosshair = true, .MeasuringLine = true});
        const QImage screen = cap.grab().toImage();
        const auto frame = cap.CurrentFrame();
        QVERIFY(frame);
        const QImage picture = frame->Image().copy();
        cap.Graph().StopPreview();
        ::unsetenv(kVideoSimulatorsVariable);
        TVideoCapture::SetMessageHandler({});

        QVERIFY(redPixelsInColumn(screen, 160) >= screen.height() * 9 / 10);
        const int centre = picture.width() / 2;
        for (int x = std::max(0, centre - 2); x <= std::min(picture.width() - 1, centre + 2); ++x)
            QVERIFY2(redPixelsInColumn(picture, x) < picture.height() / 10, "the crosshair is in the frame");
    }
};

QTEST_MAIN(LiveOverlaysTest)
#include "LiveOverlaysTest.moc"
