// The camera windows under the offscreen platform, against the simulated
// camera: the panel connecting on its first show, a capture from the
// keyboard handed over to the main window and saved as the camera's bytes,
// the settings dialog, and the main window's capture commands.
#include "CameraTestSupport.h"
#include "app/ui/HelpComponent.h"
#include "app/ui/MainWindow.h"
#include "capture/ui/frmProgress.h"
#include "capture/ui/frmSetup.h"
#include "capture/ui/frmVistalControl.h"
#include "common/AtomicFile.h"
#include "common/ui/AppMessages.h"
#include "measure/CalibrationList.h"
#include "measure/ui/frmCalibration.h"
#include "tests/common/AppMessageHooks.h"
#include "tests/common/ScriptedDialogs.h"
#include "video/LiveVideo.h"
#include "video/ui/LiveImagePage.h"
#include "video/ui/VideoCapture.h"
#include "video/ui/frmGraphConfig.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace pixmira;
using namespace pixmira::test;

class PanelWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CameraRig> rig_;

    // No camera sequence runs or waits: the panel's state may be read.
    static bool idle(TfrmVistalControl& panel) { return !panel.sequencer().Running(); }
    // Every request so far has run; false when that takes over 20 s.
    static bool waitIdle(TfrmVistalControl& panel)
    {
        return QTest::qWaitFor([&] { return idle(panel); }, 20000);
    }

    // Connected, and the connect sequence has run to its end (the profile
    // applied, the live output switched on).
    static bool settled(TfrmVistalControl& panel)
    {
        if (!idle(panel))
            return false;
        const TCameraPanel& p = panel.panel();
        return p.Connected && p.acLCD.Checked && !p.Busy() && !p.ApplyingProfile;
    }

    TfrmVistalControl* showPanel(TfrmVistalControl& panel)
    {
        panel.show();
        // The first show connects once the window is painted.
        if (!QTest::qWaitFor([&] { return settled(panel); }, 20000))
            return nullptr;
        return &panel;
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

    void firstShowConnectsAndTheControlsShowTheProfile()
    {
        QVERIFY(rig_->start("VX-E"));
        TfrmVistalControl panel(*rig_->options, rig_->folder.path(), false);
        QVERIFY(showPanel(panel));
        QCOMPARE(panel.windowTitle(), QStringLiteral("Digital camera control panel - VISTAL VX-E"));
        QVERIFY(!panel.btnConnect->isEnabled());
        QVERIFY(panel.btnLCD->isEnabled());
        QVERIFY(panel.acLCD->isChecked());
        QVERIFY(panel.btnRefreshLCD->isEnabled());
        QVERIFY(panel.btnCapture->isEnabled());
        QVERIFY(panel.btnMicroscope->isChecked());
        QCOMPARE(panel.cbResolution->currentText(), QStringLiteral("UHQ"));
        QCOMPARE(panel.cbFlash->currentText(), QStringLiteral("Off"));
        QCOMPARE(panel.tbZoom->value(), 210);
        QCOMPARE(panel.tbZoom->maximum(), 213);
        QVERIFY(!panel.tbFocus->isEnabled());
        QVERIFY(!panel.tbShutter->isEnabled());
        QVERIFY(panel.cbExposureAdjustment->isEnabled());
        QVERIFY(!panel.progressWindow()->isVisible());
        QVERIFY(panel.lblNoVideo->isVisible());
        // A user change goes to the camera at once and unmarks the profile.
        rig_->newCommands();
        panel.cbSensitivity->setCurrentIndex(3);
        emit panel.cbSensitivity->activated(3);
        QVERIFY(waitIdle(panel));
        QCOMPARE(rig_->newCommands(), (std::vector<std::string>{"set 85 3", "action 8 2"}));
        QVERIFY(!panel.btnMicroscope->isChecked());
        // The live output off: the refresh command goes with it.
        panel.btnLCD->click();
        QVERIFY(waitIdle(panel));
        QVERIFY(!panel.acLCD->isChecked());
        QVERIFY(!panel.btnRefreshLCD->isEnabled());
        QCOMPARE(rig_->newCommands(), std::vector<std::string>{"action 8 1"});
        // Erasing the card asks first.
        panel.btnErase->click();
        QVERIFY(waitIdle(panel));
        QCOMPARE(lastMessageTextForTests(), QStringLiteral("Erase memory card contents?"));
        QCOMPARE(rig_->newCommands(), std::vector<std::string>{"action 1 0"});
        // Closing the window ends the connection, then hides the window.
        panel.close();
        QVERIFY(waitIdle(panel));
        QVERIFY(panel.isHidden());
        QVERIFY(!panel.panel().Connected);
        QVERIFY(panel.btnConnect->isEnabled());
        QVERIFY(!panel.cbResolution->isEnabled());
        QCOMPARE(rig_->newCommands(), (std::vector<std::string>{"action 8 1", "write 71 71 10", "read 71"}));
    }

    // A camera that keeps a command waiting: the window paints on, the
    // progress window counts the seconds, and all is as before once it answers.
    void aSlowCameraShowsTheWaitAndTheWindowKeepsPainting()
    {
        QVERIFY(rig_->start("VX-E"));
        TfrmVistalControl panel(*rig_->options, rig_->folder.path(), false);
        QVERIFY(showPanel(panel));
        // The count follows the clock, so a loaded machine may skip a second:
        // any count of two or more shows that the wait went on being told.
        const QRegularExpression waitText(QStringLiteral("^Waiting for the camera to answer \\((\\d+) s\\)"));
        QString seen;
        int paints = 0;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            panel.repaint();
            ++paints;
            if (panel.progressWindow()->isVisible() && panel.progressWindow()->lblWaiting->isVisible())
                seen = panel.progressWindow()->lblWaiting->text();
            const QRegularExpressionMatch counted = waitText.match(seen);
            // Thawed in any case after a while, so a failure ends the test.
            if ((counted.hasMatch() && counted.captured(1).toInt() >= 2) || paints > 300)
                rig_->camera->thaw();
        });
        watch.start(50);
        rig_->camera->freeze();
        panel.tbZoom->setValue(131); // the user moves the zoom
        QVERIFY(QTest::qWaitFor([&] { return idle(panel); }, 60000));
        const QRegularExpressionMatch counted = waitText.match(seen);
        const std::vector<std::string> sent = rig_->newCommands();
        QVERIFY2(counted.hasMatch() && counted.captured(1).toInt() >= 2,
                 qPrintable(seen + QStringLiteral(" (paints %1, last command %2)")
                                       .arg(paints)
                                       .arg(QString::fromStdString(sent.empty() ? std::string() : sent.back()))));
        QVERIFY(paints > 20);
        QVERIFY(!panel.progressWindow()->isVisible());
        QVERIFY(panel.panel().Connected);
        QVERIFY(!sent.empty());
        QCOMPARE(sent.back(), std::string("write 71 131 10"));
    }

    // The simulated camera's analogue output as the panel's live video: it
    // plays, goes full screen and back, a capture in full screen shows its
    // progress over the picture, and the device's set-up is kept in config.xml.
    void liveVideoPlaysGoesFullScreenAndIsKept()
    {
        QVERIFY(rig_->start("VX-E", {}, true));
        TCalibrationList calibrations((rig_->folder / "calibrations.xml").string());
        HelpComponent help;
        TfrmTwain main(rig_->options.get(), &help, &calibrations);
        TfrmVistalControl panel(*rig_->options, rig_->folder.path(), false);
        main.SetCameraPanel(&panel);
        main.show();
        QVERIFY(QTest::qWaitFor([&] { return panel.isVisible() && settled(panel); }, 20000));
        QVERIFY(!panel.liveVideo().NoVideo());
        QVERIFY(!panel.panel().NoVideo);
        QVERIFY(panel.btnFullscreen->isEnabled());
        QVERIFY(panel.lblNoVideo->isHidden());
        QCOMPARE(QString::fromStdString(rig_->options->CapSource), QStringLiteral("Wren Analog Video"));
        QVERIFY(QTest::qWaitFor([&] { return panel.Cap->FramesPainted() > 5; }, 20000));
        // The picture keeps its aspect inside the area.
        // The simulator's PAL frames are 4:3 (each side rounded to a pixel),
        // and the picture sits in the middle of the area on both axes.
        const QRect bounds = panel.Cap->geometry();
        const QSize area = panel.Cap->parentWidget()->size();
        QVERIFY(bounds.width() > 0 && bounds.height() > 0);
        QVERIFY2(qAbs(bounds.width() * 3 - bounds.height() * 4) <= 7,
                 qPrintable(QStringLiteral("%1 x %2").arg(bounds.width()).arg(bounds.height())));
        QVERIFY(qAbs(bounds.left() - (area.width() - bounds.right() - 1)) <= 1);
        QVERIFY(qAbs(bounds.top() - (area.height() - bounds.bottom() - 1)) <= 1);

        // Full screen: the bars give way; Esc (the same command) comes back.
        panel.btnFullscreen->click();
        QVERIFY(panel.IsFullscreen());
        QVERIFY(panel.ToolBands->isHidden());
        QVERIFY(panel.pcControl->isHidden());
        QVERIFY(!panel.pnlFullscreenCapture->isHidden());
        QCOMPARE(panel.acFullscreen->shortcut(), QKeySequence(Qt::Key_Escape));
        // A capture from the full-screen bar shows its progress there.
        panel.bbCapture->click();
        QVERIFY(QTest::qWaitFor([&] { return !main.document().empty(); }, 20000));
        QVERIFY(waitIdle(panel));
        QVERIFY(panel.pnlFullscreenProgress->isHidden());
        QVERIFY(!panel.progressWindow()->isVisible());
        QVERIFY(panel.IsFullscreen());
        QVERIFY(QTest::qWaitFor([&] { return panel.Cap->isVisible(); }, 5000));
        panel.acFullscreen->trigger();
        QVERIFY(!panel.IsFullscreen());
        QVERIFY(!panel.ToolBands->isHidden());
        QVERIFY(panel.acFullscreen->shortcut().isEmpty());

        // The live-image page is a tab of the panel: its border zoom lays
        // the video out again.
        const int liveTab = panel.pcControl->indexOf(panel.tsAdjustLiveImage);
        QVERIFY(panel.pcControl->isTabVisible(liveTab));
        panel.pcControl->setCurrentIndex(liveTab);
        QVERIFY(panel.liveImagePage()->isVisible());
        const int zoomedBefore = panel.Cap->height();
        panel.liveImagePage()->tbBorderZoom->setValue(panel.liveImagePage()->tbBorderZoom->value() + 20);
        QVERIFY(panel.Cap->height() > zoomedBefore);
        panel.pcControl->setCurrentIndex(0);

        // The settings dialog offers the live-image page, and its "Advanced..."
        // opens above it with "Show dialog" off until a dialog is chosen.
        panel.btnSetup->click();
        TfrmSetup& setup = *panel.setupDialog();
        QVERIFY(setup.pages->isTabVisible(setup.pages->indexOf(setup.tsLiveImage)));
        setup.pages->setCurrentWidget(setup.tsLiveImage);
        auto* advanced = setup.findChild<QPushButton*>(QStringLiteral("Button1"));
        QVERIFY(advanced);
        advanced->click();
        TfrmGraphConfig& graph = *panel.graphConfigDialog();
        QVERIFY(QTest::qWaitFor([&] { return graph.isVisible(); }, 5000));
        QCOMPARE(graph.parentWidget(), static_cast<QWidget*>(&setup));
        QVERIFY(graph.lbDialogs->count() > 0);
        QVERIFY(!graph.btnSetup->isEnabled());
        graph.lbDialogs->setCurrentRow(0);
        QVERIFY(graph.btnSetup->isEnabled());
        graph.btnOk->click();
        setup.btnCancel->click();

        // Closing the panel keeps the device's configuration.
        panel.close();
        QVERIFY(waitIdle(panel));
        const std::string config = readWholeFile(rig_->configFile());
        QVERIFY(config.find("<CaptureDevice>") != std::string::npos);
        QVERIFY(config.find("VCapSource=\"Wren Analog Video\"") != std::string::npos ||
                config.find("VCapSource='Wren Analog Video'") != std::string::npos);
    }

    // Started without a camera, connected once it is there: the live video
    // comes. The camera lost with its video output and back again: Connect
    // alone brings the live video back.
    void connectBringsTheLiveVideoBack()
    {
        TfrmVistalControl panel(*rig_->options, rig_->folder.path(), false);
        panel.resize(800, 600);
        panel.show();
        QVERIFY(QTest::qWaitFor(
            [&] { return lastMessageTextForTests().startsWith(QLatin1String("Camera not found.")); }, 10000));
        QVERIFY(waitIdle(panel));
        QVERIFY(panel.liveVideo().NoVideo());
        QVERIFY(rig_->start("VX-E", {}, true));
        panel.btnConnect->click();
        QVERIFY(waitIdle(panel));
        QVERIFY(panel.panel().Connected);
        QVERIFY(!panel.liveVideo().NoVideo());
        QVERIFY(panel.lblNoVideo->isHidden());
        int painted = panel.Cap->FramesPainted();
        QVERIFY(QTest::qWaitFor([&] { return panel.Cap->FramesPainted() > painted + 5; }, 20000));

        rig_->camera->kill();
        QVERIFY(QTest::qWaitFor([&] { return idle(panel) && !panel.panel().Connected; }, 20000));
        QVERIFY(QTest::qWaitFor([&] { return panel.Cap->ShowsDeviceLost(); }, 20000));
        QVERIFY(rig_->camera->start());
        panel.btnConnect->click();
        QVERIFY(waitIdle(panel));
        QVERIFY(panel.panel().Connected);
        painted = panel.Cap->FramesPainted();
        QVERIFY(QTest::qWaitFor([&] { return panel.Cap->FramesPainted() > painted + 5; }, 20000));
        QVERIFY(!panel.Cap->ShowsDeviceLost());
        QVERIFY(panel.Cap->isVisible());
    }

    // The full-screen bar over the black video area: its buttons' texts
    // stand out from the bar.
    // One write to an action's state reaches every button that shows it (the
    // tool bar's, the camera page's, the full-screen bar's) and every action
    // carrying it (the Ctrl+Enter one); a button's own enabling switches only
    // that button off.
    void oneStateChangeReachesEveryMirror_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("refresh") << "acRefreshLCD" << QStringList{"acRefreshLCD"}
                                 << QStringList{"ToolButton2", "bbRefreshLCD"};
        QTest::newRow("capture") << "acCapture" << QStringList{"acCapture", "acCapture2"}
                                 << QStringList{"btnCapture", "bbCapture"};
        QTest::newRow("full screen") << "acFullscreen" << QStringList{"acFullscreen"}
                                     << QStringList{"btnFullscreen", "bbFullscreen"};
        QTest::newRow("connect") << "acConnect" << QStringList{"acConnect"} << QStringList{"btnConnect"};
        QTest::newRow("live output") << "acLCD" << QStringList{"acLCD"} << QStringList{"btnLCD"};
        QTest::newRow("profile") << "acMakro" << QStringList{"acMakro"} << QStringList{"btnMakro"};
    }
    void oneStateChangeReachesEveryMirror()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, actions);
        QFETCH(QStringList, buttons);
        TfrmVistalControl panel(*rig_->options, rig_->folder.path(), false);
        TCameraPanel& state = panel.panel();
        std::vector<ButtonControl*> all{&state.acConnect, &state.acLCD, &state.acRefreshLCD, &state.acCapture,
                                        &state.acFullscreen};
        for (ButtonControl& profile : state.ProfileActions)
            all.push_back(&profile);
        ButtonControl* model = nullptr;
        for (ButtonControl* candidate : all)
            if (QString::fromStdString(candidate->Name) == action)
                model = candidate;
        QVERIFY(model);

        const auto expectMirrors = [&](bool enabled, bool checked) {
            for (const QString& name : actions) {
                auto* shown = panel.findChild<QAction*>(name);
                QVERIFY2(shown, qPrintable(name));
                QVERIFY2(shown->isEnabled() == enabled, qPrintable(name));
                if (shown->isCheckable())
                    QVERIFY2(shown->isChecked() == checked, qPrintable(name));
            }
            for (const QString& name : buttons) {
                auto* shown = panel.findChild<QAbstractButton*>(name);
                QVERIFY2(shown, qPrintable(name));
                QVERIFY2(shown->isEnabled() == enabled, qPrintable(name));
                if (shown->isCheckable())
                    QVERIFY2(shown->isChecked() == checked, qPrintable(name));
            }
        };
        for (const auto& [enabled, checked] : {std::pair{false, true}, std::pair{true, false}, std::pair{true, true}}) {
            for (PanelControl* control : state.Controls())
                control->Enabled = true;
            model->Enabled = enabled;
            model->Checked = checked;
            state.Publish();
            expectMirrors(enabled, checked);
            if (QTest::currentTestFailed())
                return;
        }

        // The first button's own enabling (its Tag group) off: that button
        // only; the action and the other buttons keep the action's state.
        PanelControl* own = nullptr;
        for (PanelControl* control : state.Controls())
            if (QString::fromStdString(control->Name) == buttons.front())
                own = control;
        QVERIFY(own);
        own->Enabled = false;
        state.Publish();
        QVERIFY(!panel.findChild<QAbstractButton*>(buttons.front())->isEnabled());
        for (const QString& name : buttons.mid(1))
            QVERIFY2(panel.findChild<QAbstractButton*>(name)->isEnabled(), qPrintable(name));
        for (const QString& name : actions)
            QVERIFY2(panel.findChild<QAction*>(name)->isEnabled(), qPrintable(name));
    }

    // The live output switched off before a capture stays off after it; the
    // refresh buttons (tool bar and full-screen bar) stay off with their
    // action, although the capture's end enables every control again. The
    // state reaches the window only on the window thread.
    void theRefreshButtonsFollowTheLiveOutputThroughACapture()
    {
        QVERIFY(rig_->start("VX-E"));
        // Counted until the window has gone: its end closes the connection.
        int offThread = 0;
        int published = 0;
        TfrmVistalControl panel(*rig_->options, rig_->folder.path(), false);
        connect(
            &panel.panel(), &TPanelState::Changed, &panel,
            [&] {
                ++published;
                if (QThread::currentThread() != panel.thread())
                    ++offThread;
            },
            Qt::DirectConnection);
        QVERIFY(showPanel(panel));
        QVERIFY(panel.btnRefreshLCD->isEnabled());
        QVERIFY(panel.bbRefreshLCD->isEnabled());
        panel.btnLCD->click();
        QVERIFY(waitIdle(panel));
        QVERIFY(!panel.panel().acLCD.Checked);
        QVERIFY(!panel.btnLCD->isChecked());
        QVERIFY(!panel.btnRefreshLCD->isEnabled());
        QVERIFY(!panel.bbRefreshLCD->isEnabled());

        panel.acCapture->trigger();
        QVERIFY(QTest::qWaitFor([&] { return !panel.panel().CapturedGraphic.empty() && idle(panel); }, 20000));
        QVERIFY(panel.panel().Connected);
        QVERIFY(!panel.panel().acLCD.Checked);
        QVERIFY(panel.btnCapture->isEnabled());
        QVERIFY(panel.bbCapture->isEnabled());
        QVERIFY(!panel.acRefreshLCD->isEnabled());
        QVERIFY(!panel.btnRefreshLCD->isEnabled());
        QVERIFY(!panel.bbRefreshLCD->isEnabled());
        // On again: both refresh buttons come back with the action.
        panel.btnLCD->click();
        QVERIFY(waitIdle(panel));
        QVERIFY(panel.btnLCD->isChecked());
        QVERIFY(panel.btnRefreshLCD->isEnabled());
        QVERIFY(panel.bbRefreshLCD->isEnabled());
        QVERIFY(published > 0);
        QCOMPARE(offThread, 0);
    }

    void theFullScreenBarsTextsAreReadable()
    {
        TfrmVistalControl panel(*rig_->options, rig_->folder.path(), false);
        for (QToolButton* button : {panel.bbCapture, panel.bbRefreshLCD, panel.bbFullscreen}) {
            const QColor text = button->palette().color(QPalette::Active, QPalette::ButtonText);
            const QColor bar = panel.pnlFullscreenCapture->palette().color(QPalette::Active, QPalette::Window);
            const QColor face = button->palette().color(QPalette::Active, QPalette::Button);
            QVERIFY2(std::abs(text.lightness() - bar.lightness()) > 100, qPrintable(button->objectName()));
            QVERIFY2(std::abs(text.lightness() - face.lightness()) > 100, qPrintable(button->objectName()));
        }
        const QColor barText = panel.pbFullscreen->palette().color(QPalette::Active, QPalette::Text);
        const QColor barBase = panel.pnlFullscreenProgress->palette().color(QPalette::Active, QPalette::Window);
        QVERIFY(std::abs(barText.lightness() - barBase.lightness()) > 100);
    }

    void withoutACameraTheWarningShowsAndConnectStaysAvailable()
    {
        TfrmVistalControl panel(*rig_->options, rig_->folder.path(), false);
        panel.show();
        QVERIFY(QTest::qWaitFor(
            [&] { return lastMessageTextForTests().startsWith(QLatin1String("Camera not found.")); }, 10000));
        QVERIFY(waitIdle(panel));
        QVERIFY(panel.btnConnect->isEnabled());
        QVERIFY(!panel.btnCapture->isEnabled());
        QVERIFY(!panel.cbResolution->isEnabled());
        QVERIFY(!panel.tbZoom->isEnabled());
        QVERIFY(panel.btnSetup->isEnabled());
        QVERIFY(panel.btnStandard->isEnabled());
        // The camera comes; Connect works.
        QVERIFY(rig_->start("VX-E"));
        panel.btnConnect->click();
        QVERIFY(waitIdle(panel));
        QVERIFY(panel.panel().Connected);
        QVERIFY(panel.btnCapture->isEnabled());
    }

    // Capture (Ctrl+Enter) in the panel: the picture opens in the main window under
    // the camera's file name, the panel minimises, and saving the unedited
    // picture writes the camera's exact bytes.
    void aCaptureOpensThePictureInTheMainWindow()
    {
        QVERIFY(rig_->start("VX-E"));
        TCalibrationList calibrations((rig_->folder / "calibrations.xml").string());
        HelpComponent help;
        TfrmTwain main(rig_->options.get(), &help, &calibrations);
        TfrmVistalControl panel(*rig_->options, rig_->folder.path(), false);
        main.SetCameraPanel(&panel);
        QVERIFY(main.acCapture->isVisible());
        QCOMPARE(main.acCapture->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
        main.show();
        // The first activation opens the panel, which connects.
        QVERIFY(QTest::qWaitFor([&] { return panel.isVisible() && settled(panel); }, 20000));
        QVERIFY(panel.acCapture2->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Return)));
        QCOMPARE(panel.acCapture2->shortcutContext(), Qt::WindowShortcut);
        panel.acCapture2->trigger();
        QVERIFY2(QTest::qWaitFor([&] { return !main.document().empty(); }, 20000), joined(rig_->newCommands()).c_str());
        QVERIFY(waitIdle(panel));
        QCOMPARE(QString::fromStdString(main.document().Options.FileName), QStringLiteral("WREN0002.jpg"));
        QCOMPARE(main.document().picture().width(), 2272);
        QVERIFY(!main.document().Options.Modified);
        QVERIFY(main.acFileSave->isEnabled());
        QVERIFY(panel.isMinimized());
        QVERIFY(panel.panel().CapturedGraphic.empty()); // the picture moved into the document
        QVERIFY(!panel.progressWindow()->isVisible());
        QVERIFY(panel.panel().Connected);
        QVERIFY(panel.btnCapture->isEnabled());

        const QString target = QString::fromStdString((rig_->folder / "saved.jpg").string());
        main.SaveTo(target);
        const std::string saved = readWholeFile(target.toStdString());
        const PictureBytes& camera = *panel.panel().CapturedStream;
        QVERIFY(saved == std::string(camera.begin(), camera.end()));

        // Where the panel stayed on screen (no window manager minimises it),
        // working in it again leaves it shown, not minimised.
        panel.btnStandard->click();
        QVERIFY(waitIdle(panel));
        QVERIFY(!panel.isMinimized());
        QVERIFY(panel.isVisible());
        QVERIFY(panel.btnStandard->isChecked());
        panel.showMinimized();

        // File -> Capture brings the panel back.
        main.acCapture->trigger();
        QVERIFY(panel.isVisible());
        QVERIFY(!panel.isMinimized());
        // The calibration dialog can capture too.
        QVERIFY(!main.frmCalibration->btnAcquire->isHidden());
        QVERIFY(main.acScanOver->isVisible());
        panel.close();
    }

    void theSettingsDialogChangesTheModelAndStoresTheOptions()
    {
        QVERIFY(rig_->start("VX-E"));
        test::TScriptedDialogs dialogs;
        TfrmVistalControl panel(*rig_->options, rig_->folder.path(), false);
        QVERIFY(showPanel(panel));
        TfrmSetup& setup = *panel.setupDialog();
        panel.btnSetup->click();
        QVERIFY(setup.isVisible());
        QVERIFY(setup.btnRestore->isEnabled());
        QVERIFY(setup.SaveProfileToolBar->isEnabled());
        QCOMPARE(setup.clbCameras->count(), 7);
        QCOMPARE(setup.clbCameras->item(0)->checkState(), Qt::Checked);
        // One model at a time.
        setup.clbCameras->item(6)->setCheckState(Qt::Checked);
        QCOMPARE(setup.clbCameras->item(0)->checkState(), Qt::Unchecked);
        setup.cbPicOnCard->setChecked(true);
        dialogs.folder = [](const QString&) { return QStringLiteral("/tmp/pictures"); };
        setup.btnSelectFolder->click();
        QCOMPARE(setup.eFolder->text(), QStringLiteral("/tmp/pictures"));
        setup.btnOk->click();
        QVERIFY(waitIdle(panel));
        QVERIFY(!setup.isVisible());
        QCOMPARE(rig_->options->CameraType, 6);
        QVERIFY(rig_->options->PicOnCard);
        QCOMPARE(rig_->options->SaveFolder, std::string("/tmp/pictures"));
        QCOMPARE(panel.windowTitle(), QStringLiteral("Digital camera control panel - VISTAL VX-G"));
        QCOMPARE(panel.cbWB->count(), 10);
        QCOMPARE(panel.tbZoom->minimum(), 57);
        QVERIFY(panel.ZoomMarker->isVisibleTo(&panel));

        // Save the current settings into the User profile.
        panel.tbZoom->setValue(120);
        panel.btnSetup->click();
        QVERIFY(waitIdle(panel));
        setup.btnUser->click();
        QCOMPARE(lastMessageTextForTests(), QStringLiteral("Settings saved succesfully."));
        QCOMPARE(panel.panel().Profiles[3]->ZoomVXH, 120);
        QVERIFY(panel.btnUser->isChecked());
        // Restore the built-in ones.
        panel.panel().Profiles[1]->Zoom = 99;
        setup.btnRestore->click();
        QCOMPARE(lastMessageTextForTests(), QStringLiteral("Default settings restored."));
        QCOMPARE(panel.panel().Profiles[1]->Zoom, 210);
        QCOMPARE(panel.panel().Profiles[3]->ZoomVXH, 120);
        setup.btnCancel->click();
    }

    // Held, either key shows the camera's log in place of the live video;
    // released, the log is saved. Ctrl+Alt+F2 alone never reaches the
    // program under X.
    void theCameraLogShowsWhileItsKeyIsHeld_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("shows");
        QTest::newRow("Ctrl+Alt+F2") << int(Qt::Key_F2) << int(Qt::ControlModifier | Qt::AltModifier) << true;
        QTest::newRow("Ctrl+Shift+L") << int(Qt::Key_L) << int(Qt::ControlModifier | Qt::ShiftModifier) << true;
        QTest::newRow("Ctrl+L") << int(Qt::Key_L) << int(Qt::ControlModifier) << false;
        QTest::newRow("Ctrl+Alt+Shift+L")
            << int(Qt::Key_L) << int(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier) << false;
    }
    void theCameraLogShowsWhileItsKeyIsHeld()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, shows);
        TfrmVistalControl panel(*rig_->options, rig_->folder.path(), false);
        panel.panel().LogLine("Connect Camera");
        const auto held = Qt::KeyboardModifiers(modifiers);
        QTest::keyPress(&panel, Qt::Key(key), held);
        QCOMPARE(!panel.LogView->isHidden(), shows);
        if (shows)
            QCOMPARE(panel.LogView->item(panel.LogView->count() - 1)->text().mid(10), QStringLiteral("Connect Camera"));
        QTest::keyRelease(&panel, Qt::Key(key), held);
        QVERIFY(panel.LogView->isHidden());
        QCOMPARE(std::filesystem::exists(rig_->folder / "RUDazi.log"), shows);
    }

    void aVXHConfiguredShowsNoModelAndOkKeepsIt()
    {
        rig_->options->CameraType = 7;
        TfrmVistalControl panel(*rig_->options, rig_->folder.path(), false);
        TfrmSetup& setup = *panel.setupDialog();
        setup.show();
        for (int i = 0; i < setup.clbCameras->count(); ++i)
            QCOMPARE(setup.clbCameras->item(i)->checkState(), Qt::Unchecked);
        // Not connected: nothing to save into a profile.
        QVERIFY(!setup.SaveProfileToolBar->isEnabled());
        setup.btnOk->click();
        QCOMPARE(rig_->options->CameraType, 7);
    }

    // PIXMIRA_SHOTS=<folder>: pictures of the panel connected and not
    // connected, the progress window during a capture, the settings dialog,
    // and the captured picture in the main window.
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("PIXMIRA_SHOTS");
        if (folder.isEmpty())
            QSKIP("PIXMIRA_SHOTS not set");
        auto save = [&](QWidget* w, const char* name) {
            w->grab().save(folder + QLatin1Char('/') + QLatin1String(name));
        };
        {
            TfrmVistalControl idle(*rig_->options, rig_->folder.path(), false);
            idle.show();
            QTest::qWait(500);
            save(&idle, "camera-panel-not-connected.png");
        }
        QVERIFY(rig_->start("VX-E", {"--delay", "15"}, true));
        TCalibrationList calibrations((rig_->folder / "calibrations.xml").string());
        HelpComponent help;
        TfrmTwain main(rig_->options.get(), &help, &calibrations);
        main.resize(1280, 860);
        TfrmVistalControl panel(*rig_->options, rig_->folder.path(), false);
        main.SetCameraPanel(&panel);
        main.show();
        QVERIFY(QTest::qWaitFor([&] { return panel.isVisible() && settled(panel); }, 60000));
        QVERIFY(QTest::qWaitFor([&] { return panel.Cap->FramesPainted() > 10; }, 20000));
        save(&panel, "camera-panel.png");
        panel.acFullscreen->trigger();
        QTest::qWait(500);
        save(&panel, "camera-panel-fullscreen.png");
        panel.acFullscreen->trigger();
        panel.btnSetup->click();
        panel.setupDialog()->pages->setCurrentWidget(panel.setupDialog()->tsLiveImage);
        QTest::qWait(200);
        save(panel.setupDialog(), "camera-settings-live.png");
        panel.setupDialog()->pages->setCurrentIndex(0);
        QTest::qWait(200);
        save(panel.setupDialog(), "camera-settings.png");
        panel.setupDialog()->close();
        bool progressSaved = false;
        QTimer grabber;
        QObject::connect(&grabber, &QTimer::timeout, [&] {
            if (!progressSaved && panel.progressWindow()->isVisible() &&
                panel.progressWindow()->lblText->text().startsWith(QLatin1String("Downloading"))) {
                save(panel.progressWindow(), "camera-progress.png");
                progressSaved = true;
            }
        });
        grabber.start(20);
        panel.acCapture2->trigger();
        QVERIFY(QTest::qWaitFor([&] { return !main.document().empty(); }, 60000));
        QVERIFY(progressSaved);
        QTest::qWait(300);
        save(&main, "captured-picture.png");
    }
};

QTEST_MAIN(PanelWindowTest)
#include "PanelWindowTest.moc"
