// The calibrated overlays over the live video: their geometry at a given
// pixel size and widget scale, the measuring line dragged with the mouse,
// and that they appear on the screen but never in the frames.
#include "config/Options.h"
#include "tests/video/VideoTestSupport.h"
#include "video/LiveOverlayGeometry.h"
#include "video/gst/SimVideoSource.h"
#include "video/ui/VideoCapture.h"

#include <QMenu>
#include <QPainter>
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

    // The automatic grid spacing: a round length with 4 to 12 spacings
    // across the field shown.
    void automaticGridSpacing_data()
    {
        QTest::addColumn<double>("widthUm");
        QTest::addColumn<double>("spacingUm");
        QTest::newRow("widest zoom, 1200 µm") << 1200.0 << 100.0;
        QTest::newRow("just over 12 spacings") << 1201.0 << 200.0;
        QTest::newRow("narrowest zoom, 400 µm") << 400.0 << 50.0;
        QTest::newRow("1 mm") << 1000.0 << 100.0;
        QTest::newRow("250 µm") << 250.0 << 50.0;
        QTest::newRow("a small field") << 61.0 << 10.0;
        QTest::newRow("40 µm") << 40.0 << 5.0;
        QTest::newRow("sub-micrometre") << 3.0 << 0.5;
        QTest::newRow("a wide field, 30 mm") << 30000.0 << 5000.0;
        QTest::newRow("uncalibrated") << 0.0 << 0.0;
        QTest::newRow("negative") << -100.0 << 0.0;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 0.0;
        QTest::newRow("below what doubles step") << 1e-320 << 0.0;
    }

    void automaticGridSpacing()
    {
        QFETCH(double, widthUm);
        QFETCH(double, spacingUm);
        const double got = AutomaticGridSpacingUm(widthUm);
        QCOMPARE(got, spacingUm);
        if (spacingUm > 0) {
            QVERIFY(widthUm / got >= kMinAutomaticGridLines);
            QVERIFY(widthUm / got <= kMaxAutomaticGridLines);
        }
    }

    // The spacing chosen in the menu is kept (and turns the grid on); the
    // automatic one follows the field, and the stored choices arrive once.
    void gridSpacingFromTheMenu()
    {
        TLiveOverlays overlays;
        QCOMPARE(overlays.Settings().GridSpacingUm, 0.0); // automatic unless chosen
        QMenu menu;
        overlays.AddToMenu(menu);
        auto* spacings = menu.findChild<QMenu*>(QStringLiteral("mnuGridSpacing"));
        QVERIFY(spacings);
        QStringList texts;
        for (QAction* action : spacings->actions())
            texts << action->text();
        QCOMPARE(texts, (QStringList{"Automatic", "10 µm", "20 µm", "50 µm", "100 µm", "200 µm", "500 µm"}));
        QVERIFY(spacings->actions().first()->isChecked());
        spacings->actions().at(3)->trigger();
        QCOMPARE(overlays.Settings().GridSpacingUm, 50.0);
        QVERIFY(overlays.Settings().Grid);
        spacings->actions().first()->trigger();
        QCOMPARE(overlays.Settings().GridSpacingUm, 0.0);

        // Painted at 2 µm per widget pixel over 640 pixels (1280 µm): 200 µm.
        overlays.SetCapturePixelSize(2.0, 640);
        QImage image(640, 480, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        overlays.Paint(painter, image.size(), QSize(640, 480));
        QCOMPARE(overlays.ShownGridSpacingUm(), 200.0);
        QMenu again;
        overlays.AddToMenu(again);
        QCOMPARE(again.actions().at(1)->text(), QStringLiteral("Grid (200 µm)"));

        // The stored choices do not undo one made meanwhile.
        TLiveOverlaySettings stored;
        stored.Crosshair = true;
        overlays.RestoreSettings(stored);
        QVERIFY(!overlays.Settings().Crosshair);
        TLiveOverlays fresh;
        QSignalSpy changed(&fresh, &TLiveOverlays::SettingsChanged);
        fresh.RestoreSettings(stored);
        QVERIFY(fresh.Settings().Crosshair);
        QCOMPARE(changed.count(), 1);
        stored.Crosshair = false;
        fresh.RestoreSettings(stored); // read again: the first stays
        QVERIFY(fresh.Settings().Crosshair);

        // And they travel through the options' live-image values.
        TLiveImageProperties live;
        StoreLiveOverlaySettings({.Grid = true, .MeasuringLine = true, .GridSpacingUm = 20}, live);
        QVERIFY(live.Grid && live.MeasuringLine && !live.ScaleBar && !live.Crosshair);
        QCOMPARE(live.GridSpacingUm, 20.0);
        QVERIFY((LiveOverlaySettingsOf(live) ==
                 TLiveOverlaySettings{.Grid = true, .MeasuringLine = true, .GridSpacingUm = 20}));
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
