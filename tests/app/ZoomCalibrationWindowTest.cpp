// Calibrations made at one zoom of the camera, against the simulated camera:
// a capture at the calibrated zoom measures with that entry, one at another
// zoom says it is not calibrated instead of borrowing a pixel size, and a
// picture from a file keeps measuring with the active magnification.
#include "app/ui/HelpComponent.h"
#include "app/ui/MainWindow.h"
#include "capture/ui/frmVistalControl.h"
#include "capture/ui/frmZoomCalibration.h"
#include "common/AtomicFile.h"
#include "common/ui/AppMessages.h"
#include "imaging/codec/BmpCodec.h"
#include "measure/CalibrationList.h"
#include "measure/ui/frmCalibration.h"
#include "measure/ui/frmMagnification.h"
#include "tests/capture/CameraTestSupport.h"
#include "tests/common/AppMessageHooks.h"
#include "tests/common/CommandOutput.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <cstdio>
#include <sstream>

using namespace pixmira;
using namespace pixmira::test;

class ZoomCalibrationWindowTest : public QObject {
    Q_OBJECT

    static bool idle(TfrmVistalControl& panel) { return !panel.sequencer().Running(); }
    static bool waitIdle(TfrmVistalControl& panel)
    {
        return QTest::qWaitFor([&] { return idle(panel); }, 20000);
    }

    // Captures from the panel; true once the new picture is in the window.
    static bool capture(TfrmVistalControl& panel, TfrmTwain& main)
    {
        const std::string before = main.document().Options.FileName;
        panel.acCapture2->trigger();
        return QTest::qWaitFor([&] { return main.document().Options.FileName != before; }, 20000) && waitIdle(panel);
    }

    static bool zoomTo(TfrmVistalControl& panel, int zoom)
    {
        panel.tbZoom->setValue(zoom);
        return waitIdle(panel) && panel.panel().tbZoom.Position == zoom;
    }

    static bool notCalibratedShown(TfrmTwain& main)
    {
        const QLabel* label = main.findChild<QLabel*>(QStringLiteral("lblZoomNotCalibrated"));
        return label && !label->isHidden() && label->text() == QStringLiteral("Not calibrated for this zoom");
    }

    // The simulator's field width at a zoom, in µm (its --describe).
    static double describedFieldWidth(int zoom)
    {
        const std::string command = wren::test::simulatorProgram().string() + " --describe --model VX-E";
        std::istringstream lines(CommandOutput(command));
        double constant = 0;
        for (std::string line; std::getline(lines, line);)
            if (std::sscanf(line.c_str(), "field_width_um %lf / zoom", &constant) == 1)
                break;
        return constant / zoom;
    }

private slots:
    void aCalibrationAppliesOnlyAtTheZoomItWasMadeAt()
    {
        setQuestionAnswerForTests(QMessageBox::Yes);
        CameraRig rig;
        QVERIFY(rig.start("VX-E"));
        TCalibrationList calibrations((rig.folder / "calibrations.xml").string());
        calibrations.AddCalibration(std::make_unique<TCalibration>("VX-E - Zoom scope"));
        calibrations.SelectCalibration("VX-E - Zoom scope");
        HelpComponent help;
        TfrmTwain main(rig.options.get(), &help, &calibrations);
        TfrmVistalControl panel(*rig.options, rig.folder.path(), false);
        main.SetCameraPanel(&panel);
        main.show();
        QVERIFY(QTest::qWaitFor([&] { return panel.isVisible() && idle(panel) && panel.panel().Connected; }, 20000));
        QVERIFY(waitIdle(panel));

        // Zoom A: capture and calibrate (a 400-pixel line over 100 µm).
        const int zoomA = 131;
        const int zoomB = 180;
        QVERIFY(zoomTo(panel, zoomA));
        QVERIFY(capture(panel, main));
        QVERIFY(!notCalibratedShown(main));
        const int width = main.document().picture().width();
        main.frmCalibration->show();
        main.frmCalibration->btnCalibrate->click();
        main.acShowZoom->trigger();
        main.CalibrationLine = {};
        main.CalibrationLine.Right = 400;
        main.acFinishCalibration->trigger();
        main.frmCalibration->eMagnificationName->setText(QStringLiteral("10"));
        emit main.frmCalibration->eMagnificationName->editingFinished();
        main.frmCalibration->eCalibrationLength->setText(QStringLiteral("100"));
        main.frmCalibration->btnSave->click();
        main.frmMagnification->btnAdd->click();
        main.frmCalibration->btnOk->click();
        const TCalibration& calibration = *calibrations.Current();
        QCOMPARE(calibration.Count(), 1);
        const TCameraSetting settingA = calibration.Item(0).Camera;
        QCOMPARE(QString::fromStdString(settingA.Model), QStringLiteral("VX-E"));
        QCOMPARE(settingA.Zoom, zoomA);
        QCOMPARE(settingA.Quality,
                 panel.panel().ResolutionCodes[static_cast<std::size_t>(panel.panel().cbResolution.ItemIndex)]);
        const double scaleA = 100.0 / 400.0;
        QCOMPARE(main.document().Options.Scale, scaleA);
        QVERIFY(main.acMeasure->isEnabled());

        // Zoom B: no entry was made there, so nothing is measured with A's.
        QVERIFY(zoomTo(panel, zoomB));
        QVERIFY(capture(panel, main));
        QVERIFY(notCalibratedShown(main));
        QCOMPARE(main.document().Options.Scale, 0.0);
        QVERIFY(!main.acMeasure->isEnabled());
        // Restoring the original keeps the picture's zoom.
        main.RestoreOriginal(false);
        QCOMPARE(main.document().Options.Scale, 0.0);
        QVERIFY(notCalibratedShown(main));

        // A picture from a file has no camera setting: the active
        // magnification applies as it always did.
        const QString file = QString::fromStdString((rig.folder / "file.bmp").string());
        writeFileAtomically(file.toStdString(), EncodeBmp(Bitmap24(width, 40).view()));
        QVERIFY(main.LoadPictureFile(file));
        QVERIFY(!notCalibratedShown(main));
        QCOMPARE(main.document().Options.Scale, scaleA);

        // Back at zoom A the calibration applies again.
        QVERIFY(zoomTo(panel, zoomA));
        QVERIFY(capture(panel, main));
        QVERIFY(!notCalibratedShown(main));
        QCOMPARE(main.document().Options.Scale, scaleA);
        QVERIFY(main.acMeasure->isEnabled());
        QCOMPARE(main.cbMagnifications->currentText(), QStringLiteral("10.00"));
        panel.close();
        clearQuestionAnswerForTests();
    }

    void theAssistantCalibratesEveryStepOfTheZoom();
};

// The assistant from the calibration window: a run cancelled after its
// first step stores nothing and puts the zoom back; a full run measures every
// step within 0.2 % of the simulator's scale, stores each with its zoom on
// OK, and a capture at one of them then measures with its entry.
void ZoomCalibrationWindowTest::theAssistantCalibratesEveryStepOfTheZoom()
{
    setQuestionAnswerForTests(QMessageBox::Yes);
    CameraRig rig;
    QVERIFY(rig.start("VX-E"));
    TCalibrationList calibrations((rig.folder / "calibrations.xml").string());
    calibrations.AddCalibration(std::make_unique<TCalibration>("VX-E - Zoom scope"));
    calibrations.SelectCalibration("VX-E - Zoom scope");
    HelpComponent help;
    TfrmTwain main(rig.options.get(), &help, &calibrations);
    TfrmVistalControl panel(*rig.options, rig.folder.path(), false);
    main.SetCameraPanel(&panel);
    main.show();
    QVERIFY(QTest::qWaitFor([&] { return panel.isVisible() && idle(panel) && panel.panel().Connected; }, 20000));
    QVERIFY(zoomTo(panel, 140));

    main.frmCalibration->show();
    QVERIFY(!main.frmCalibration->btnZoomSteps->isHidden());
    main.frmCalibration->btnZoomSteps->click();
    TfrmZoomCalibration& assistant = *main.frmZoomCalibration;
    QVERIFY(assistant.isVisible());

    // Cancelled while its first step is reported: no further step runs.
    assistant.seSteps->setValue(5);
    QMetaObject::Connection cancelAtFirst =
        connect(assistant.pbSteps, &QProgressBar::valueChanged, &assistant, [&](int value) {
            if (value == 1)
                assistant.btnCancel->click();
        });
    assistant.btnStart->click();
    QVERIFY(assistant.Running());
    QVERIFY(QTest::qWaitFor([&] { return !assistant.Running(); }, 60000));
    disconnect(cancelAtFirst);
    QCOMPARE(assistant.Steps().size(), std::size_t(1));
    QVERIFY(assistant.Entries().empty());
    QVERIFY(!assistant.btnOk->isEnabled());
    QVERIFY(assistant.lblStatus->text().startsWith(QStringLiteral("Cancelled: nothing was stored.")));
    QVERIFY(waitIdle(panel));
    QCOMPARE(panel.panel().tbZoom.Position, 140);
    QCOMPARE(calibrations.Current()->Count(), 0);

    // The full run, stored on OK.
    assistant.seSteps->setValue(4);
    assistant.eMagnification->setText(QStringLiteral("10"));
    assistant.btnStart->click();
    QVERIFY(QTest::qWaitFor([&] { return !assistant.Running(); }, 60000));
    QVERIFY(waitIdle(panel));
    QCOMPARE(panel.panel().tbZoom.Position, 140);
    QCOMPARE(assistant.Steps().size(), std::size_t(4));
    QCOMPARE(assistant.Entries().size(), std::size_t(4));
    QVERIFY(assistant.btnOk->isEnabled());
    // A picture taken at a step's zoom before OK, with the calibration
    // window closed meanwhile: no scale until OK, measured after.
    QVERIFY(zoomTo(panel, 213));
    QVERIFY(capture(panel, main));
    QCOMPARE(main.document().Options.Scale, 0.0);
    main.frmCalibration->btnCancel->click();
    assistant.btnOk->click();
    QVERIFY(!notCalibratedShown(main));
    QVERIFY(std::abs(main.document().Options.Scale / (describedFieldWidth(213) / main.document().picture().width()) -
                     1) <= 0.002);
    QVERIFY(zoomTo(panel, 140));
    QVERIFY(!assistant.isVisible());
    const TCalibration& calibration = *calibrations.Current();
    QCOMPARE(calibration.Count(), 4);
    const int quality = panel.panel().ResolutionCodes[static_cast<std::size_t>(panel.panel().cbResolution.ItemIndex)];
    for (int zoom : {71, 118, 166, 213}) {
        const TMagnification* entry = calibration.EntryFor({"VX-E", zoom, quality});
        QVERIFY2(entry, qPrintable(QStringLiteral("zoom %1").arg(zoom)));
        const double expected = describedFieldWidth(zoom) / 1000;
        QVERIFY2(std::abs(entry->PixelSize / expected - 1) <= 0.002,
                 qPrintable(QStringLiteral("zoom %1: %2 against %3").arg(zoom).arg(entry->PixelSize).arg(expected)));
    }
    QCOMPARE(calibration.EntryFor({"VX-E", 71, quality})->Magnification, 10.0);

    // A capture at a calibrated zoom measures with that step's entry.
    QVERIFY(zoomTo(panel, 166));
    QVERIFY(capture(panel, main));
    QVERIFY(!notCalibratedShown(main));
    const double scale = describedFieldWidth(166) / main.document().picture().width();
    QVERIFY(std::abs(main.document().Options.Scale / scale - 1) <= 0.002);
    QCOMPARE(main.cbMagnifications->count(), 4);
    panel.close();
    clearQuestionAnswerForTests();
}

QTEST_MAIN(ZoomCalibrationWindowTest)
#include "ZoomCalibrationWindowTest.moc"
