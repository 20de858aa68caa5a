// The automatic calibration as the user meets it: from the calibration
// dialog's "Automatic" to the pixel size shown and stored, the division
// spacing remembered with the calibrations, and the way back to drawing the
// line by hand when the picture holds no scale.

#include "config/NumberText.h"
#include "imaging/core/Bitmap24.h"
#include "measure/CalibrationList.h"
#include "measure/ui/frmAutoCalibration.h"
#include "measure/ui/frmCalibration.h"
#include "wrendll/sim/SlideRenderer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace pixmira;

namespace {

// The simulator's micrometer at zoom 131 on a 1024-pixel picture: 0.635135 µm
// per pixel by the simulator's description.
constexpr int kZoom = 131;
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr double kTruth = 0.635135;

Bitmap24 Micrometer()
{
    wren::sim::ShotConditions shot;
    shot.zoom = kZoom;
    Bitmap24 picture(kWidth, kHeight);
    wren::sim::renderSpecimen(shot, picture);
    return picture;
}

} // namespace

class AutoCalibrationWindowTest : public QObject {
    Q_OBJECT

private slots:
    // The tests type and compare numbers as text with a decimal point, so the separator is pinned
    // before each one and the pin is lifted again in cleanup, whatever the system's own setting
    // is.
    void init() { setDecimalSeparatorOverride('.'); }
    void cleanup() { setDecimalSeparatorOverride(0); }

    void automaticResultBecomesTheDialogsCalibration()
    {
        QTemporaryDir folder;
        // The folder is declared outside the inner block, so config.xml outlives the first list
        // and can be read by the second.
        const std::string file = (folder.path() + QStringLiteral("/config.xml")).toStdString();
        {
            TCalibrationList list(file);
            list.AddCalibration(std::make_unique<TCalibration>("VX-D - Stage"));
            list.SelectCalibration("VX-D - Stage");
            TfrmCalibration dialog(list, nullptr);
            dialog.show();
            QVERIFY(!dialog.btnAutomatic->isEnabled()); // nobody to hand over a picture
            dialog.hide();
            // The spy is the receiver that was lacking above. The dialog is hidden before it is
            // connected and shown again afterwards, and only then is the button expected to be
            // enabled.
            QSignalSpy asked(&dialog, &TfrmCalibration::OnAutoCalibrate);
            dialog.show();
            QVERIFY(dialog.btnAutomatic->isEnabled());
            dialog.btnAutomatic->click();
            // The click only asks for a picture. The calibration itself starts when the receiver
            // passes one to CalibrateAutomatically, as the test does next.
            QCOMPARE(asked.count(), 1);

            const Bitmap24 picture = Micrometer();
            dialog.CalibrateAutomatically(picture.constView());
            TfrmAutoCalibration* automatic = dialog.AutoCalibration();
            QVERIFY(automatic && automatic->isVisible());
            // The list was opened on a file that does not exist yet, so 10 is the spacing offered
            // when none has been stored.
            QCOMPARE(automatic->eDivision->text(), QStringLiteral("10"));
            QVERIFY(automatic->btnUse->isEnabled());
            QVERIFY(automatic->lblResult->text().contains(QStringLiteral("\u00b5m per pixel")));
            QVERIFY(!automatic->lblPreview->pixmap().isNull());

            // A stage micrometer of 5 µm divisions would halve the figure; the
            // user's spacing is what counts, and it is remembered.
            automatic->eDivision->setText(QStringLiteral("5"));
            automatic->btnUse->click();
            QVERIFY(!automatic->isVisible());
            QVERIFY(dialog.isVisible());
            // PixelCalibration refers to a picture 1000 pixels wide, not to the picture's own
            // pixels. Halving 0.635135 for the 5 µm spacing gives 0.31757, and times 1024 / 1000
            // that is about 0.3252. The check allows 0.2 %, about 0.00065 either way.
            const double stored = dialog.Calculator().PixelCalibration;
            QVERIFY2(std::abs(stored - kTruth / 2 * kWidth / 1000) < kTruth / 2 * kWidth / 1000 * 0.002,
                     qPrintable(QString::number(stored)));
            // The field must show the stored value in the form formatFixed gives it, less any
            // surrounding blanks. The text is rounded, so it is compared as text and not as a
            // number.
            QCOMPARE(dialog.ePixelCalibration->text(), QString::fromStdString(formatFixed(stored, 5, 4)).trimmed());
            QCOMPARE(dialog.eCalibrationLength->text().toDouble(), dialog.Calculator().SpecimenLength);
            QCOMPARE(list.DivisionUm, 5.0);
            list.SaveCalibrations();
        }
        // A fresh list on the same path can know the 5 only from the file, which shows that the
        // division was saved and not merely held in memory.
        TCalibrationList again(file);
        QCOMPARE(again.DivisionUm, 5.0);
    }

    void noScaleOffersTheCalibrationByHand()
    {
        QTemporaryDir folder;
        TCalibrationList list((folder.path() + QStringLiteral("/config.xml")).toStdString());
        list.AddCalibration(std::make_unique<TCalibration>("VX-D - Stage"));
        list.SelectCalibration("VX-D - Stage");
        TfrmCalibration dialog(list, nullptr);
        dialog.show();
        QSignalSpy drawing(&dialog, &TfrmCalibration::OnStartCalibration);

        Bitmap24 flat(kWidth, kHeight);
        // Every byte gets the same value, so the picture is one even grey without an edge that
        // could pass for a division.
        std::fill_n(flat.data(), flat.byteCount(), uint8_t(200));
        dialog.CalibrateAutomatically(flat.constView());
        TfrmAutoCalibration* automatic = dialog.AutoCalibration();
        QVERIFY(!automatic->btnUse->isEnabled());
        QVERIFY(automatic->lblResult->text().contains(QStringLiteral("No scale with regular divisions was found.")));
        automatic->btnUse->click(); // disabled: nothing happens
        // The comparison with 0.0 passes only for an exact zero, so even a tiny leftover result
        // would be noticed.
        QCOMPARE(dialog.Calculator().PixelCalibration, 0.0);
        automatic->btnManual->click();
        // The manual button must lead to the same signal that starts drawing the line, and only
        // once.
        QCOMPARE(drawing.count(), 1);
    }

    void unusableStoredDivisionReadsAsTheDefault()
    {
        QTemporaryDir folder;
        const QString file = folder.path() + QStringLiteral("/config.xml");
        // Zero, a negative number, a non-number, an absurdly large number and a word: each is a
        // different way for the stored text to be no usable spacing.
        for (const char* stored : {"0", "-4", "nan", "1e300", "ten"}) {
            // Truncating replaces whatever the previous pass left, and that pass's list is already
            // gone by then, so every list reads only its own case.
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(
                QByteArray("<?xml version=\"1.0\"?><XML><Pixmira><config><calibrations active=\"A\" division=\"") +
                stored +
                "\"><calibration name=\"A\" units=\"0\" active=\"0\"/></calibrations></config></Pixmira></XML>");
            // The text must be on disk before the list opens the same path, hence the close here
            // and not at the end of the pass.
            out.close();
            TCalibrationList list(file.toStdString());
            // One loaded calibration proves that the file was read. Without this check the default
            // could also come from a file that failed to load.
            QCOMPARE(list.Count(), 1);
            QVERIFY2(list.DivisionUm == kDefaultDivisionUm, stored);
        }
    }
};

QTEST_MAIN(AutoCalibrationWindowTest)
#include "AutoCalibrationWindowTest.moc"
