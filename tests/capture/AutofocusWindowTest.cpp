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
#include "video/ui/VideoCapture.h"

#include <QAction>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>

using namespace pixmira;
using namespace pixmira::test;

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PIXMIRA_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(PIXMIRA_TEST_SANITIZED)
#define PIXMIRA_TEST_SANITIZED 1
#endif
#ifdef PIXMIRA_TEST_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

} // namespace

// The simulator of the sanitizer build renders the first frame of a slide in
// relief more slowly than the live video's probe waits for a frame (2 s) on a
// busy machine; the device is then not taken, and the window has no video.
// The window's code is the same with a simulator of the other build.
#define SHOW_WITH_VIDEO_OR_SKIP(panel)                                                                                 \
    do {                                                                                                               \
        if (!showWithVideo(panel)) {                                                                                   \
            if (kSanitized && (panel).Cap->FramesPainted() == 0)                                                       \
                QSKIP("no live video from the sanitizer build's simulator in time");                                   \
            QFAIL("the panel did not connect or show the live video");                                                 \
        }                                                                                                              \
    } while (false)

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
    // playing. The relief is shallow: the first frame of a deeper one takes the
    // simulator longer to render than the live video's probe waits for under
    // the sanitizers on a busy machine.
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
            qWarning("%lld frames painted", static_cast<long long>(panel.Cap->FramesPainted()));
            return false;
        }
        return true;
    }

private slots:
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
        SHOW_WITH_VIDEO_OR_SKIP(panel);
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

    void escapeCancelsAndTheFocusStays()
    {
        QVERIFY(rig_->start("VX-E", {"--specimen-relief", "10", "--focus-offset", "60"}, true));
        TfrmVistalControl panel(*rig_->options, rig_->folder.path(), false);
        SHOW_WITH_VIDEO_OR_SKIP(panel);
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
