// Screenshots of the measuring windows for review: set PIXMIRA_MEASURE_SHOTS
// to a folder and run under a display (xvfb-run). Without the variable the
// test skips.

#include "config/Options.h"
#include "measure/CalibrationList.h"
#include "measure/MeasureValues.h"
#include "measure/ui/frmAutoCalibration.h"
#include "measure/ui/frmCalibration.h"
#include "measure/ui/frmMagnification.h"
#include "measure/ui/frmMeasureSheet.h"
#include "measure/ui/frmSetCalibration.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <cstring>

using namespace pixmira;

// Takes the same series of pictures twice, first with the built-in texts and then in Czech with
// "-cs" added to the file names. Grab builds the windows anew on each run and fills them with
// fixed sample data, so that the two sets differ only in language.
class MeasureScreenshots : public QObject {
    Q_OBJECT

private slots:
    void grabWindows()
    {
        const QString folder = qEnvironmentVariable("PIXMIRA_MEASURE_SHOTS");
        if (folder.isEmpty())
            QSKIP("PIXMIRA_MEASURE_SHOTS is not set");
        QDir().mkpath(folder);
        Grab(folder, QString());

        QTranslator czech;
        QVERIFY(czech.load(QStringLiteral(":/i18n/measure_cs.qm")));
        // Installed before Grab creates its windows, so that they are built with the Czech texts
        // from the start.
        QCoreApplication::installTranslator(&czech);
        Grab(folder, QStringLiteral("-cs"));
        // The translator is a local object, so it is taken out of the application before it goes
        // out of scope.
        QCoreApplication::removeTranslator(&czech);
    }

private:
    // The checks in here return only from this helper: a failure marks the test as failed, but
    // Grab carries on with its next window.
    void Save(QWidget* window, const QString& path)
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Exposure only means that the window has reached the screen. The short wait lets pending
        // layout and painting finish before the picture is taken.
        QTest::qWait(50);
        QVERIFY(window->grab().save(path));
    }

    void Grab(const QString& folder, const QString& suffix)
    {
        QTemporaryDir data;
        TOptions options(data.path().toStdString());
        // The global pointer refers to a local object here, so it is set back to null as the last
        // step of this function.
        ApplicationOptions = &options;
        TCalibrationList list((data.path() + QStringLiteral("/config.xml")).toStdString());
        const struct {
            const char* name;
            std::vector<std::pair<double, double>> entries;
        } calibrations[] = {
            {"VX-A - Axio", {{4, 2.25}, {10, 0.9}, {20, 0.45}, {40, 0.288}, {100, 0.09}}},
            {"VX-C - Bino", {{2, 4.1}, {4, 2.05}}},
            {"VX-G - Stereo", {{1, 8.0}}},
        };
        // The first pair of each calibration becomes its active magnification, which is 4 for the
        // Axio one selected below.
        for (const auto& c : calibrations) {
            auto calibration = std::make_unique<TCalibration>(c.name);
            for (const auto& [magnification, pixelSize] : c.entries)
                calibration->AddMagnification(false, pixelSize, magnification);
            list.AddCalibration(std::move(calibration));
        }
        list.SelectCalibration("VX-A - Axio");

        TMeasureValues values;
        TfrmMeasureSheet sheet(&values);
        const double lengths[] = {12.84, 25.3, 18.07, 9.95, 31.2, 22.46};
        for (int i = 0; i < 6; ++i)
            sheet.AddMeasurement(MeasureLabelColourFor(i + 1), lengths[i]);
        sheet.sgMeasureSheet->item(0, 3)->setText(QStringLiteral("Nucleus, long axis"));
        sheet.sgMeasureSheet->item(1, 3)->setText(QStringLiteral("Cell width"));
        sheet.resize(900, 260);
        Save(&sheet, folder + "/results" + suffix + ".png");

        TfrmMagnification table(list);
        TfrmCalibration dialog(list, &table);
        // The manager points to the dialog and the dialog to the table, all of them on the same
        // list. Declared in this order, they are destroyed in reverse, each before the one it
        // refers to.
        TfrmSetCalibration manager(list, &dialog);
        manager.RemoveCamera(QStringLiteral("VX-H"));
        manager.move(40, 40);
        Save(&manager, folder + "/calibration-manager" + suffix + ".png");
        manager.eMicroscope->setText(QStringLiteral("Axio"));
        QVERIFY(manager.grab().save(folder + "/calibration-manager-typed" + suffix + ".png"));

        dialog.show();
        dialog.eMagnificationName->setText(QStringLiteral("40"));
        dialog.eCalibrationLength->setText(QStringLiteral("100"));
        TCalibrationInfo info;
        info.ImageWidth = 2048;
        info.ImageHeight = 1536;
        info.Zoom = 0.5;
        // The line is 360 view pixels long, which at zoom 0.5 is 720 picture pixels. With 100 µm
        // typed in, that makes 100 / 720 × 2048 / 1000, about 0.284, close to the 0.288 stored for
        // magnification 40.
        info.Line = {100, 300, 460, 300};
        dialog.SetMeasuredLine(info);
        Save(&dialog, folder + "/calibration" + suffix + ".png");

        // The automatic calibration on a stage micrometer: ticks every 27 px.
        Bitmap24 micrometer(1024, 300);
        std::memset(micrometer.data(), 235, micrometer.byteCount());
        // Each tick is 3 pixels wide and 70 high, and every fifth one, at multiples of 135 = 5 ×
        // 27, is 100 high like the longer marks of a real scale. The last tick starts at 992, so
        // its three columns stay within the width of 1024.
        for (int x = 20; x < 1000; x += 27)
            for (int y = 100; y < ((x - 20) % 135 == 0 ? 200 : 170); ++y)
                for (int dx = 0; dx < 3; ++dx)
                    std::memset(micrometer.view().pixel(x + dx, y), 30, 3);
        dialog.CalibrateAutomatically(micrometer.constView());
        Save(dialog.AutoCalibration(), folder + "/calibration-automatic" + suffix + ".png");
        dialog.AutoCalibration()->hide();

        Save(&table, folder + "/magnifications" + suffix + ".png");
        // Hidden, not closed: closing the sheet would offer to save.
        table.hide();
        dialog.hide();
        manager.hide();
        sheet.hide();
        ApplicationOptions = nullptr;
    }

    // The colours repeat after ten measurements. The six rows count from 1 and take the entries at
    // index 1 to 6; the first entry would come up at number 10. The counter must not be negative,
    // since it becomes an index.
    static TMyColor MeasureLabelColourFor(int counter)
    {
        static const std::uint32_t colours[10] = {0x000000, 0x000080, 0x008000, 0x800080, 0x800000,
                                                  0x008080, 0x808000, 0x808080, 0x0000FF, 0xFF0000};
        return TMyColor{colours[counter % 10]};
    }
};

QTEST_MAIN(MeasureScreenshots)
#include "MeasureScreenshots.moc"
