// Calibrations made at one zoom of the camera, against the simulated camera:
// a capture at the calibrated zoom measures with that entry, one at another
// zoom says it is not calibrated instead of borrowing a pixel size, and a
// picture from a file keeps measuring with the active magnification.
#include "app/ui/HelpComponent.h"
#include "app/ui/MainWindow.h"
#include "capture/ui/frmVistalControl.h"
#include "common/AtomicFile.h"
#include "common/ui/AppMessages.h"
#include "imaging/codec/BmpCodec.h"
#include "measure/CalibrationList.h"
#include "measure/ui/frmCalibration.h"
#include "measure/ui/frmMagnification.h"
#include "tests/capture/CameraTestSupport.h"
#include "tests/common/AppMessageHooks.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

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
};

QTEST_MAIN(ZoomCalibrationWindowTest)
#include "ZoomCalibrationWindowTest.moc"
