// Autofocus from the panel window: the button's action on the live video as
// the window shows it (the simulated camera's analogue output through the
// capture pipeline), Esc in the middle, and the pictures for docs/.

#include "CameraTestSupport.h"
#include "app/ui/HelpComponent.h"
#include "app/ui/MainWindow.h"
#include "capture/ui/frmProgress.h"
#include "capture/ui/frmVistalControl.h"
#include "common/ui/AppMessages.h"
#include "measure/CalibrationList.h"
#include "tests/common/AppMessageHooks.h"
#include "video/ui/RegionPicker.h"
#include "video/ui/VideoCapture.h"
#include "video/virtualgrabber/SimVideoClient.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>

using namespace pixmira;
using namespace pixmira::test;

namespace {

// Pixels of the region's outline (pure yellow, which the simulated slide never shows).
int outlinePixels(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (rgb.pixel(x, y) == qRgb(255, 255, 0))
                ++count;
    return count;
}

QAction* findAction(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
        if (action->menu())
            if (QAction* inner = findAction(*action->menu(), text))
                return inner;
    }
    return nullptr;
}

} // namespace

class AutofocusWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CameraRig> rig_;
    HelpComponent help_;
    std::unique_ptr<TCalibrationList> calibrations_;
    std::unique_ptr<TfrmTwain> main_;

    static bool settled(TfrmVistalControl& panel)
    {
        const TCameraPanel& p = panel.panel();
        return !panel.sequencer().Running() && p.Connected && p.acLCD.Checked && !p.Busy() && !p.ApplyingProfile;
    }

    // The panel connected to a camera with a slide in relief, its live video
    // playing.
    bool showWithVideo(TfrmVistalControl& panel)
    {
        // As the program shows it: the main window opens the panel.
        calibrations_ = std::make_unique<TCalibrationList>((rig_->folder / "calibrations.xml").string());
        main_ = std::make_unique<TfrmTwain>(rig_->options.get(), &help_, calibrations_.get());
        main_->SetCameraPanel(&panel);
        main_->show();
        if (!QTest::qWaitFor([&] { return panel.isVisible() && settled(panel); }, 120000)) {
            qWarning("not settled: connected %d, live output %d", panel.panel().Connected, panel.panel().acLCD.Checked);
            return false;
        }
        if (!QTest::qWaitFor([&] { return panel.Cap->FramesPainted() > 5; }, 120000)) {
            qWarning("%lld frames painted from device '%s'", static_cast<long long>(panel.Cap->FramesPainted()),
                     panel.Cap->Graph().DeviceName().c_str());
            return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        // The simulator of the sanitizer build may take longer than the
        // live video's probe waits for the first frame of a slide in relief
        // on a busy machine; the device would not be taken.
        TSimVideoClient::SetProbeTimeout(60000);
    }
    void init()
    {
        rig_ = std::make_unique<CameraRig>();
        setQuestionAnswerForTests(QMessageBox::Yes);
    }
    void cleanup()
    {
        main_.reset();
        calibrations_.reset();
        rig_.reset();
        clearQuestionAnswerForTests();
    }

    void autofocusFindsTheFocusFromTheLiveVideo()
    {
        QVERIFY(rig_->start("VX-E", {"--specimen-relief", "10", "--focus-offset", "150"}, true));
        TfrmVistalControl panel(*rig_->options, rig_->folder.path(), false);
        QVERIFY(showWithVideo(panel));
        QCOMPARE(panel.acAutofocus->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+A")));
        QVERIFY(panel.btnAutofocus->isEnabled());
        QVERIFY(panel.cbCameraMode->currentIndex() != kFocusModeManual);
        const QString shots = qEnvironmentVariable("PIXMIRA_SHOTS");
        bool progressSeen = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!progressSeen && panel.progressWindow()->isVisible() && panel.progressWindow()->pbScan->value() >= 4) {
                progressSeen = true;
                if (!shots.isEmpty())
                    panel.progressWindow()->grab().save(shots + QStringLiteral("/camera-autofocus-progress.png"));
            }
        });
        watch.start(20);
        rig_->newCommands();
        panel.btnAutofocus->click();
        QVERIFY(QTest::qWaitFor([&] { return settled(panel); }, 400000));
        QVERIFY(progressSeen);
        QVERIFY(!panel.progressWindow()->isVisible());
        QVERIFY2(std::abs(panel.tbFocus->value() - 150) <= 2, qPrintable(QString::number(panel.tbFocus->value())));
        QCOMPARE(panel.cbCameraMode->currentIndex(), kFocusModeManual);
        QVERIFY(panel.tbFocus->isEnabled());
        const std::vector<std::string> commands = rig_->newCommands();
        QVERIFY(!commands.empty());
        QCOMPARE(commands.front(), std::string("set 33 3"));
        QCOMPARE(commands.back(), "set 103 " + std::to_string(panel.tbFocus->value()));
        if (!shots.isEmpty()) {
            QTest::qWait(500);
            panel.grab().save(shots + QStringLiteral("/camera-panel-autofocus.png"));
        }
    }

    // The region chosen from the live video's menu and a drag: the search
    // looks there (a corner of the slide lies some 25 um below its centre),
    // and the live video outlines it while the search runs.
    void theRegionDraggedOnTheLiveVideoIsWhereAutofocusLooks()
    {
        QVERIFY(rig_->start("VX-E", {"--specimen-relief", "150", "--focus-offset", "100", "--seed", "17"}, true));
        TfrmVistalControl panel(*rig_->options, rig_->folder.path(), false);
        QVERIFY(showWithVideo(panel));
        TRegionPicker* picker = panel.AutofocusRegion;
        QVERIFY(picker);
        QCOMPARE(picker->Region(), TFrameFraction{});

        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(10, 10), panel.Cap->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(panel.Cap, &click);
        const QList<QMenu*> menus = panel.Cap->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(menus.size(), 1);
        QAction* choose = findAction(*menus.front(), QStringLiteral("Drag a new region"));
        QVERIFY(choose);
        choose->trigger();
        menus.front()->close();
        QVERIFY(picker->Choosing());

        // The top left quarter of the picture.
        const QSize size = panel.Cap->size();
        const QPoint end(size.width() / 4, size.height() / 4);
        QTest::mousePress(picker, Qt::LeftButton, {}, QPoint(1, 1)); // (0, 0) would be the centre
        QTest::mouseMove(picker, end);
        const QString shots = qEnvironmentVariable("PIXMIRA_SHOTS");
        if (!shots.isEmpty()) {
            QTest::qWait(300);
            panel.grab().save(shots + QStringLiteral("/camera-autofocus-region.png"));
        }
        QTest::mouseRelease(picker, Qt::LeftButton, {}, end);
        QVERIFY(!picker->Choosing());
        const TFrameFraction region = picker->Region();
        QVERIFY(region.Left < 0.01 && region.Top < 0.01);
        QVERIFY(std::abs(region.Width - 0.25) < 0.01 && std::abs(region.Height - 0.25) < 0.01);

        int outlined = 0;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &panel, [&] {
            if (panel.progressWindow()->isVisible())
                outlined = std::max(outlined, outlinePixels(panel.Cap->grab().toImage()));
        });
        watch.start(50);
        panel.btnAutofocus->click();
        QVERIFY(QTest::qWaitFor([&] { return panel.sequencer().Running(); }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return settled(panel); }, 400000));
        watch.stop();
        // The outline's sides: about a quarter of the control's width and height, twice.
        QVERIFY2(outlined > size.width() / 4 + size.height() / 4, qPrintable(QString::number(outlined)));
        QCOMPARE(outlinePixels(panel.Cap->grab().toImage()), 0);
        // The corner is sharp some 13 positions below the offset; the centre at it.
        QVERIFY2(panel.tbFocus->value() < 95, qPrintable(QString::number(panel.tbFocus->value())));
    }

    void escapeCancelsAndTheFocusStays()
    {
        QVERIFY(rig_->start("VX-E", {"--specimen-relief", "10", "--focus-offset", "60"}, true));
        TfrmVistalControl panel(*rig_->options, rig_->folder.path(), false);
        QVERIFY(showWithVideo(panel));
        const int before = panel.tbFocus->value();
        const int modeBefore = panel.cbCameraMode->currentIndex();
        rig_->newCommands();
        panel.acAutofocus->trigger();
        QVERIFY(QTest::qWaitFor(
            [&] { return panel.progressWindow()->isVisible() && panel.progressWindow()->pbScan->value() >= 3; },
            300000));
        QTest::keyClick(&panel, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return settled(panel); }, 300000));
        QCOMPARE(panel.tbFocus->value(), before);
        QCOMPARE(panel.cbCameraMode->currentIndex(), modeBefore);
        const std::vector<std::string> commands = rig_->newCommands();
        QVERIFY(commands.size() >= 4);
        QCOMPARE(commands[commands.size() - 2], "set 103 " + std::to_string(before));
        QCOMPARE(commands.back(), "set 33 " + std::to_string(modeBefore + 1));
    }
};

QTEST_MAIN(AutofocusWindowTest)
#include "AutofocusWindowTest.moc"
