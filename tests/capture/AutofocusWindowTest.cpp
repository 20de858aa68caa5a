// Autofocus from the panel window: the button's action on the live video as
// the window shows it (the simulated camera's analogue output through the
// capture pipeline), Esc in the middle, and the pictures for docs/.

#include "CameraTestSupport.h"
#include "capture/ui/frmProgress.h"
#include "capture/ui/frmVistalControl.h"
#include "common/ui/AppMessages.h"
#include "video/ui/VideoCapture.h"

#include <QAction>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>

using namespace pixmira;
using namespace pixmira::test;

class AutofocusWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CameraRig> rig_;

    static bool settled(TfrmVistalControl& panel)
    {
        const TCameraPanel& p = panel.panel();
        return !panel.sequencer().Running() && p.Connected && p.acLCD.Checked && !p.Busy() && !p.ApplyingProfile;
    }

    // The panel connected to a camera with a slide in relief, its live video playing.
    bool showWithVideo(TfrmVistalControl& panel)
    {
        panel.show();
        return QTest::qWaitFor([&] { return settled(panel); }, 30000) &&
               QTest::qWaitFor([&] { return panel.Cap->FramesPainted() > 5; }, 20000);
    }

private slots:
    void init()
    {
        rig_ = std::make_unique<CameraRig>();
        setQuestionAnswerForTests(QMessageBox::Yes);
    }
    void cleanup()
    {
        rig_.reset();
        clearQuestionAnswerForTests();
    }

    void autofocusFindsTheFocusFromTheLiveVideo()
    {
        QVERIFY(rig_->start("VX-E", {"--specimen-relief", "30", "--focus-offset", "150"}, true));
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
        QVERIFY(QTest::qWaitFor([&] { return settled(panel); }, 120000));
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
        QVERIFY(rig_->start("VX-E", {"--specimen-relief", "30", "--focus-offset", "60"}, true));
        TfrmVistalControl panel(*rig_->options, rig_->folder.path(), false);
        QVERIFY(showWithVideo(panel));
        const int before = panel.tbFocus->value();
        const int modeBefore = panel.cbCameraMode->currentIndex();
        rig_->newCommands();
        panel.acAutofocus->trigger();
        QVERIFY(QTest::qWaitFor(
            [&] { return panel.progressWindow()->isVisible() && panel.progressWindow()->pbScan->value() >= 3; },
            60000));
        QTest::keyClick(&panel, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return settled(panel); }, 30000));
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
