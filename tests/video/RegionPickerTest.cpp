// The autofocus region on the live video: widget points to frame pixels at
// several widget sizes, stretched and letterboxed; the region a drag gives;
// and the picker taking the mouse only while the user chooses.
#include "video/ui/RegionPicker.h"

#include "video/FrameRegionGeometry.h"
#include "video/ui/VideoCapture.h"

#include <QSignalSpy>
#include <QTest>

using namespace pixmira;

Q_DECLARE_METATYPE(pixmira::TFrameFraction)

class RegionPickerTest : public QObject {
    Q_OBJECT

private slots:
    void widgetToFrame_data()
    {
        QTest::addColumn<QSize>("widget");
        QTest::addColumn<bool>("keepProportions");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<QPointF>("expected"); // frame pixels of a 720 x 576 frame

        const QSize pal(720, 576);
        QTest::newRow("same size") << pal << false << QPointF(360, 288) << QPointF(360, 288);
        QTest::newRow("half size") << QSize(360, 288) << false << QPointF(90, 72) << QPointF(180, 144);
        QTest::newRow("stretched wide") << QSize(800, 450) << false << QPointF(400, 225) << QPointF(360, 288);
        QTest::newRow("stretched, far corner") << QSize(800, 450) << false << QPointF(800, 450) << QPointF(720, 576);
        QTest::newRow("beyond the widget") << QSize(360, 288) << false << QPointF(-20, 400) << QPointF(0, 576);
        // 1000 x 576: the picture 720 wide from x = 140, bars on both sides.
        QTest::newRow("bars beside, picture's corner") << QSize(1000, 576) << true << QPointF(140, 0) << QPointF(0, 0);
        QTest::newRow("bars beside, far corner") << QSize(1000, 576) << true << QPointF(860, 576) << QPointF(720, 576);
        QTest::newRow("bars beside, in the left bar")
            << QSize(1000, 576) << true << QPointF(50, 100) << QPointF(0, 100);
        QTest::newRow("bars beside, in the right bar")
            << QSize(1000, 576) << true << QPointF(990, 100) << QPointF(720, 100);
        // 720 x 800: the picture from y = 112.
        QTest::newRow("bars above and below, centre")
            << QSize(720, 800) << true << QPointF(360, 400) << QPointF(360, 288);
        QTest::newRow("bars above and below, in the top bar")
            << QSize(720, 800) << true << QPointF(360, 10) << QPointF(360, 0);
        // 400 x 400: scaled by 5/9, 400 x 320 from y = 40.
        QTest::newRow("smaller, bars above and below")
            << QSize(400, 400) << true << QPointF(100, 120) << QPointF(180, 144);
        QTest::newRow("proportions already kept") << QSize(360, 288) << true << QPointF(90, 72) << QPointF(180, 144);
    }

    void widgetToFrame()
    {
        QFETCH(QSize, widget);
        QFETCH(bool, keepProportions);
        QFETCH(QPointF, at);
        QFETCH(QPointF, expected);
        const TRectF picture = PictureInWidget(widget.width(), widget.height(), 720, 576, keepProportions);
        const std::optional<TPointF> frame = WidgetToFrame({at.x(), at.y()}, picture, 720, 576);
        QVERIFY(frame);
        QCOMPARE(frame->X, expected.x());
        QCOMPARE(frame->Y, expected.y());
        // And back: the frame point shows where the user pointed, held to the picture.
        const TRectF point = RegionInWidget({frame->X / 720, frame->Y / 576, 0, 0}, picture);
        QCOMPARE(point.X, std::clamp(at.x(), picture.X, picture.X + picture.Width));
        QCOMPARE(point.Y, std::clamp(at.y(), picture.Y, picture.Y + picture.Height));
    }

    void nothingMapsWithoutAPicture()
    {
        QCOMPARE(PictureInWidget(0, 576, 720, 576, true), TRectF{});
        QCOMPARE(PictureInWidget(720, 576, 0, 0, false), TRectF{});
        QVERIFY(!WidgetToFrame({10, 10}, TRectF{}, 720, 576));
        QVERIFY(!WidgetToFrame({10, 10}, TRectF{0, 0, 720, 576}, 0, 576));
    }

    void regionBetween_data()
    {
        QTest::addColumn<QPointF>("a");
        QTest::addColumn<QPointF>("b");
        QTest::addColumn<TFrameFraction>("expected"); // of a 720 x 576 frame

        QTest::newRow("the central third, far corner first")
            << QPointF(480, 384) << QPointF(240, 192) << TFrameFraction{};
        QTest::newRow("a corner") << QPointF(0, 0) << QPointF(180, 144) << TFrameFraction{0, 0, 0.25, 0.25};
        QTest::newRow("the whole frame") << QPointF(720, 0) << QPointF(0, 576) << TFrameFraction{0, 0, 1, 1};
        // A click without a drag: 16 pixels about the point.
        QTest::newRow("a click") << QPointF(360, 288) << QPointF(360, 288)
                                 << TFrameFraction{352.0 / 720, 280.0 / 576, 16.0 / 720, 16.0 / 576};
        // A thin strip at the frame's edge grows inwards.
        QTest::newRow("a strip at the edge")
            << QPointF(0, 100) << QPointF(4, 300) << TFrameFraction{0, 100.0 / 576, 16.0 / 720, 200.0 / 576};
        QTest::newRow("at the far edge") << QPointF(720, 576) << QPointF(719, 575)
                                         << TFrameFraction{704.0 / 720, 560.0 / 576, 16.0 / 720, 16.0 / 576};
    }

    void regionBetween()
    {
        QFETCH(QPointF, a);
        QFETCH(QPointF, b);
        QFETCH(TFrameFraction, expected);
        const TFrameFraction r = RegionBetween({a.x(), a.y()}, {b.x(), b.y()}, 720, 576);
        QCOMPARE(r.Left, expected.Left);
        QCOMPARE(r.Top, expected.Top);
        QCOMPARE(r.Width, expected.Width);
        QCOMPARE(r.Height, expected.Height);
        QVERIFY(r.Left >= 0 && r.Top >= 0 && r.Left + r.Width <= 1 + 1e-12 && r.Top + r.Height <= 1 + 1e-12);
        // A frame too small for the least region: the whole frame.
        const TFrameFraction tiny = RegionBetween({a.x() / 100, a.y() / 100}, {b.x() / 100, b.y() / 100}, 7, 5);
        QCOMPARE(tiny, (TFrameFraction{0, 0, 1, 1}));
    }

    // Without frames the control's own size stands for the frame.
    void aDragChoosesTheRegionOnlyWhileChoosing()
    {
        TVideoCapture video;
        video.resize(400, 300);
        auto* picker = new TRegionPicker(&video);
        video.show();
        QVERIFY(QTest::qWaitForWindowExposed(&video));
        QCOMPARE(picker->geometry(), video.rect());
        QSignalSpy changed(picker, &TRegionPicker::RegionChanged);

        // Not choosing: the mouse goes to the control, the region stays.
        QVERIFY(picker->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(picker->Region(), TFrameFraction{});

        picker->StartChoosing();
        QVERIFY(!picker->testAttribute(Qt::WA_TransparentForMouseEvents));
        QTest::mousePress(picker, Qt::LeftButton, {}, QPoint(300, 225));
        QTest::mouseMove(picker, QPoint(200, 150));
        QTest::mouseRelease(picker, Qt::LeftButton, {}, QPoint(100, 75));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(picker->Region(), (TFrameFraction{0.25, 0.25, 0.5, 0.5}));
        QVERIFY(!picker->Choosing());
        QVERIFY(picker->testAttribute(Qt::WA_TransparentForMouseEvents));

        // The control resizes: the region stays the same part of the picture.
        video.resize(800, 600);
        QTRY_COMPARE(picker->geometry(), video.rect());
        QCOMPARE(picker->Region(), (TFrameFraction{0.25, 0.25, 0.5, 0.5}));

        // Esc while choosing leaves it as it was.
        picker->StartChoosing();
        QTest::mousePress(picker, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::keyClick(picker, Qt::Key_Escape);
        QVERIFY(!picker->Choosing());
        QTest::mouseRelease(picker, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(picker->Region(), (TFrameFraction{0.25, 0.25, 0.5, 0.5}));

        picker->ResetToCentre();
        QCOMPARE(picker->Region(), TFrameFraction{});
        QCOMPARE(changed.count(), 2);
    }
};

QTEST_MAIN(RegionPickerTest)
#include "RegionPickerTest.moc"
