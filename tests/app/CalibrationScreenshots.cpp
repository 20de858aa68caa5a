// Screenshots for review of what calibrating with the camera shows, in
// English and Czech: the main window saying a capture's zoom is not
// calibrated, the information window naming a pixel size it ignores, and the
// zoom calibration assistant after a run with a step skipped. Set
// PIXMIRA_MEASURE_SHOTS to a folder and run under a display (xvfb-run);
// without the variable the test skips.

#include "app/ui/HelpComponent.h"
#include "app/ui/InfoDialog.h"
#include "app/ui/MainWindow.h"
#include "capture/ui/frmVistalControl.h"
#include "capture/ui/frmZoomCalibration.h"
#include "common/ui/AppMessages.h"
#include "common/ui/Language.h"
#include "measure/CalibrationList.h"
#include "measure/ui/frmCalibration.h"
#include "tests/capture/CameraTestSupport.h"
#include "tests/common/AppMessageHooks.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <tiffio.h>

using namespace pixmira;
using namespace pixmira::test;

class CalibrationScreenshots : public QObject {
    Q_OBJECT

private slots:
    void grabWindows()
    {
        const QString folder = qEnvironmentVariable("PIXMIRA_MEASURE_SHOTS");
        if (folder.isEmpty())
            QSKIP("PIXMIRA_MEASURE_SHOTS is not set");
        QDir().mkpath(folder);
        grab(folder, QString());
        const auto translators = switchLanguage(*QCoreApplication::instance(), QStringLiteral("cs"));
        grab(folder, QStringLiteral("-cs"));
    }

private:
    static void save(QWidget* window, const QString& path)
    {
        window->show();
        window->raise();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTest::qWait(100);
        QVERIFY(window->grab().save(path));
    }

    void grab(const QString& folder, const QString& suffix)
    {
        setQuestionAnswerForTests(QMessageBox::Yes);
        CameraRig rig;
        // The first picture of the run is empty: its step is listed as skipped.
        QVERIFY(rig.start("VX-E", {"--answer", "12:0:1"}));
        TCalibrationList calibrations((rig.folder / "calibrations.xml").string());
        auto calibration = std::make_unique<TCalibration>("VX-E - Axio");
        calibration->AddMagnification(false, 0.65, 10, {"VX-E", 131, 14});
        calibrations.AddCalibration(std::move(calibration));
        calibrations.SelectCalibration("VX-E - Axio");
        HelpComponent help;
        TfrmTwain main(rig.options.get(), &help, &calibrations);
        TfrmVistalControl panel(*rig.options, rig.folder.path(), false);
        main.SetCameraPanel(&panel);
        main.resize(900, 640);
        main.show();
        const auto idle = [&] { return QTest::qWaitFor([&] { return !panel.sequencer().Running(); }, 20000); };
        QVERIFY(QTest::qWaitFor([&] { return panel.isVisible() && idle() && panel.panel().Connected; }, 20000));

        // The assistant over four steps, the first without a picture.
        main.frmCalibration->show();
        main.frmCalibration->btnZoomSteps->click();
        TfrmZoomCalibration& assistant = *main.frmZoomCalibration;
        assistant.seSteps->setValue(4);
        assistant.btnStart->click();
        QVERIFY(QTest::qWaitFor([&] { return !assistant.Running(); }, 60000));
        QVERIFY(idle());
        save(&assistant, folder + "/zoom-assistant" + suffix + ".png");
        assistant.hide();
        save(main.frmCalibration, folder + "/calibration-with-camera" + suffix + ".png");
        main.frmCalibration->hide();

        // A capture at a zoom without an entry.
        panel.tbZoom->setValue(180);
        QVERIFY(idle());
        const std::string before = main.document().Options.FileName;
        panel.acCapture2->trigger();
        QVERIFY(QTest::qWaitFor([&] { return main.document().Options.FileName != before; }, 20000));
        QVERIFY(idle());
        panel.hide();
        QVERIFY(!main.lblZoomNotCalibrated->isHidden());
        save(&main, folder + "/main-not-calibrated" + suffix + ".png");

        // A file whose resolution cannot be right.
        const std::string path = (rig.folder / "absurd.tif").string();
        const std::vector<uint8_t> row(64, 128);
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        QVERIFY(tif);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 64u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 1e-9);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 1e-9);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
        TIFFWriteScanline(tif, const_cast<uint8_t*>(row.data()), 0, 0);
        TIFFClose(tif);
        QVERIFY(main.LoadPictureFile(QString::fromStdString(path)));
        main.frmInfo->fill(main.document().Options, 64, 1, QStringLiteral("1 KB"));
        save(main.frmInfo, folder + "/info-ignored-pixel-size" + suffix + ".png");
        main.frmInfo->hide();
        panel.close();
        clearQuestionAnswerForTests();
    }
};

QTEST_MAIN(CalibrationScreenshots)
#include "CalibrationScreenshots.moc"
