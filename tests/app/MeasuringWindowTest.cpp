// Measuring through the real main window: a stage micrometer picture of known
// scale is calibrated on a 100 µm line drawn with the mouse, then other
// divisions are measured, burned in and listed; undo removes the last one.
#include "app/ui/HelpComponent.h"
#include "app/ui/MainWindow.h"
#include "app/ui/PictureCanvas.h"
#include "common/AtomicFile.h"
#include "common/ui/AppMessages.h"
#include "config/Options.h"
#include "imaging/codec/BmpCodec.h"
#include "measure/CalibrationList.h"
#include "measure/MeasureValues.h"
#include "measure/ui/frmAutoCalibration.h"
#include "measure/ui/frmCalibration.h"
#include "measure/ui/frmMagnification.h"
#include "measure/ui/frmMeasureSheet.h"
#include "tests/common/AppMessageHooks.h"

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <algorithm>
#include <cmath>

using namespace pixmira;

namespace {

// A stage micrometer: white, black ticks every 10 µm at `umPerPixel`, a long
// tick every 50 µm; division k sits at x = left + k * 10 / umPerPixel.
constexpr double kUmPerPixel = 0.37;
constexpr int kLeft = 60;
int divisionX(int k)
{
    return kLeft + static_cast<int>(std::lround(k * 10.0 / kUmPerPixel));
}

Bitmap24 stageMicrometer(int width, int height)
{
    Bitmap24 b(width, height);
    std::memset(b.data(), 255, b.byteCount());
    for (int k = 0; divisionX(k) < width - 2; ++k) {
        const int x = divisionX(k);
        // Small pictures clip the long ticks at the top edge.
        const int top = std::max(0, height / 2 - (k % 5 == 0 ? 120 : 60));
        for (int y = top; y < std::min(height, height / 2 + 20); ++y)
            for (int dx = -1; dx <= 1; ++dx)
                std::memset(b.view().pixel(x + dx, y), 0, 3);
    }
    for (int x = kLeft; x < width - 2; ++x)
        for (int y = height / 2 + 18; y < height / 2 + 22; ++y)
            std::memset(b.view().pixel(x, y), 0, 3);
    return b;
}

void drag(QWidget* canvas, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton)
{
    auto send = [canvas](QEvent::Type type, QPoint at, Qt::MouseButton which, Qt::MouseButtons held) {
        QMouseEvent event(type, at, canvas->mapToGlobal(at), which, held, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &event);
    };
    send(QEvent::MouseButtonPress, from, button, button);
    send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, button);
    send(QEvent::MouseMove, to, Qt::NoButton, button);
    send(QEvent::MouseButtonRelease, to, button, Qt::NoButton);
}

} // namespace

class MeasuringWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    std::unique_ptr<TOptions> options_;
    HelpComponent help_;

private slots:
    void initTestCase()
    {
        qputenv("PIXMIRA_HOME", home_.path().toUtf8());
        options_ = std::make_unique<TOptions>(home_.path().toStdString());
        setQuestionAnswerForTests(QMessageBox::No);
    }

    void calibrateOnAMicrometerThenMeasureDivisions()
    {
        const QString picture = home_.filePath(QStringLiteral("micrometer.bmp"));
        writeFileAtomically(picture.toStdString(), EncodeBmp(stageMicrometer(2400, 500).view()));

        TCalibrationList calibrations(home_.filePath(QStringLiteral("config.xml")).toStdString());
        calibrations.AddCalibration(std::make_unique<TCalibration>("VX-E - Test scope"));
        calibrations.SelectCalibration("VX-E - Test scope");

        TfrmTwain w(options_.get(), &help_, &calibrations);
        w.show();
        w.scrollBox()->setFixedSize(900, 600);
        QVERIFY(w.LoadPictureFile(picture));
        // Without magnifications nothing can be measured yet.
        QVERIFY(!w.acMeasure->isEnabled());
        QCOMPARE(w.document().Options.Scale, 0.0);

        // Calibrate: the dialog asks for the line, the window enters
        // calibration mode, and the line is drawn at 100 %.
        w.frmCalibration->show();
        w.frmCalibration->btnCalibrate->click();
        QVERIFY(w.tbCalibration->isVisible());
        QVERIFY(!w.tbMain->isVisible());
        QCOMPARE(w.CurrentToolMode(), int(TfrmTwain::ToolCalibrate));
        w.acShowZoom->trigger();
        QCOMPARE(w.zoom(), 1.0);
        drag(w.canvas(), QPoint(divisionX(0), 250), QPoint(divisionX(10), 250));
        w.acFinishCalibration->trigger();
        QVERIFY(w.frmCalibration->isVisible());
        QVERIFY(w.tbMain->isVisible());

        w.frmCalibration->eMagnificationName->setText(QStringLiteral("10"));
        emit w.frmCalibration->eMagnificationName->editingFinished();
        w.frmCalibration->eCalibrationLength->setText(QStringLiteral("100"));
        w.frmCalibration->btnSave->click();
        QVERIFY(w.frmMagnification->isVisible());
        w.frmMagnification->btnAdd->click();
        w.frmCalibration->btnOk->click();
        QVERIFY(!w.frmCalibration->isVisible());

        // The picture got the calibrated pixel size: within the error of one
        // pixel at each end of a 270-pixel line.
        const double scale = w.document().Options.Scale;
        QVERIFY2(std::abs(scale - kUmPerPixel) < kUmPerPixel * 2.0 / 270, qPrintable(QString::number(scale)));
        QVERIFY(w.acMeasure->isEnabled());
        QVERIFY(w.acAddMeasure->isEnabled());
        QCOMPARE(w.cbMagnifications->currentText(), QStringLiteral("10.00"));

        // Measure 500 µm and 250 µm at another zoom.
        w.acMeasure->trigger();
        QCOMPARE(w.CurrentToolMode(), int(TfrmTwain::ToolMeasure));
        w.SetZoom(0.5);
        const double z = w.zoom();
        drag(w.canvas(), QPoint(std::lround(divisionX(20) * z), 125), QPoint(std::lround(divisionX(70) * z), 125));
        drag(w.canvas(), QPoint(std::lround(divisionX(5) * z), 125), QPoint(std::lround(divisionX(30) * z), 125));
        QCOMPARE(w.MeasureValues().Count(), 2);
        // One pixel at each end of the view is two picture pixels at 50 %.
        const double tolerance = 4 * kUmPerPixel + 500 * 2.0 / 270;
        QVERIFY2(std::abs(w.MeasureValues().Value(0) - 500) < tolerance,
                 qPrintable(QString::number(w.MeasureValues().Value(0))));
        QVERIFY(std::abs(w.MeasureValues().Value(1) - 250) < tolerance);
        QVERIFY(w.frmMeasureSheet->IsSheetVisible());
        QVERIFY(w.acShowResults->isEnabled());
        // The measuring tool stays on; the line went into the picture in the
        // measuring colour (red by default).
        QCOMPARE(w.CurrentToolMode(), int(TfrmTwain::ToolMeasure));
        const Bitmap24& burned = w.document().picture();
        const uint8_t* onLine = burned.view().pixel((divisionX(40) + divisionX(45)) / 2, 250);
        QCOMPARE(int(onLine[2]), 255);
        QVERIFY(onLine[1] < 80);

        // Undo removes the last line and the last row.
        w.acEditUndo->trigger();
        QCOMPARE(w.MeasureValues().Count(), 1);

        // A right-button release ends measuring without measuring.
        drag(w.canvas(), QPoint(10, 10), QPoint(40, 40), Qt::RightButton);
        QCOMPARE(w.CurrentToolMode(), int(TfrmTwain::ToolNone));
        QCOMPARE(w.MeasureValues().Count(), 1);

        // A scale bar, one undo step.
        w.acAddMeasure->trigger();
        QVERIFY(w.acEditUndo->isEnabled());

        if (qEnvironmentVariableIsSet("PIXMIRA_SHOTS")) {
            w.SetZoom(0.5);
            w.acDrawArrow->trigger();
            drag(w.canvas(), QPoint(300, 60), QPoint(420, 110));
            w.acMeasure->trigger();
            drag(w.canvas(), QPoint(std::lround(divisionX(50) * 0.5), 180),
                 QPoint(std::lround(divisionX(60) * 0.5), 180));
            w.resize(1400, 900);
            w.scrollBox()->setMinimumSize(0, 0);
            w.scrollBox()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            QTest::qWait(100);
            w.acDock->trigger(); // the results at a fifth of the new height
            QTest::qWait(200);
            w.grab().save(qEnvironmentVariable("PIXMIRA_SHOTS") + QStringLiteral("/main-measuring.png"));
        }
    }

    void threeByFourPixelsAtScaleTwoIsTenMicrometres()
    {
        const QString picture = home_.filePath(QStringLiteral("plain.bmp"));
        writeFileAtomically(picture.toStdString(), EncodeBmp(stageMicrometer(300, 200).view()));
        TCalibrationList calibrations(home_.filePath(QStringLiteral("config2.xml")).toStdString());
        auto calibration = std::make_unique<TCalibration>("VX-E - Scale two");
        calibration->AddMagnification(false, 2.0 * 300, 4.0);
        calibrations.AddCalibration(std::move(calibration));
        calibrations.SelectCalibration("VX-E - Scale two");
        TfrmTwain w(options_.get(), &help_, &calibrations);
        w.show();
        w.scrollBox()->setFixedSize(600, 400);
        QVERIFY(w.LoadPictureFile(picture));
        w.document().Options.Scale = 2.0;
        w.RefreshMagnifications();
        w.acShowZoom->trigger();
        w.acMeasure->trigger();
        drag(w.canvas(), QPoint(10, 10), QPoint(13, 14));
        QCOMPARE(w.MeasureValues().Count(), 1);
        QCOMPARE(w.MeasureValues().Value(0), 10.0);
        // A click without movement measures nothing.
        drag(w.canvas(), QPoint(50, 50), QPoint(50, 50));
        QCOMPARE(w.MeasureValues().Count(), 1);
        // Unsaved results are offered for saving before the program closes.
        setQuestionAnswerForTests(QMessageBox::Cancel);
        QVERIFY(!w.close());
        QCOMPARE(lastMessageTextForTests(), QStringLiteral("Save measurement results?"));
        setQuestionAnswerForTests(QMessageBox::No);
        // Without a scale (as after a paste) measuring is off.
        w.document().Options.Scale = 0;
        w.RefreshMagnifications();
        QVERIFY(!w.acMeasure->isEnabled());
        QVERIFY(!w.acAddMeasure->isEnabled());
    }

    // The calibration line stays on the marks it was drawn on when the view
    // changes its size (the tool bars change as the calibration dialog opens).
    void theCalibrationLineMovesWithTheView()
    {
        const QString picture = home_.filePath(QStringLiteral("line.bmp"));
        writeFileAtomically(picture.toStdString(), EncodeBmp(stageMicrometer(2400, 500).view()));
        TCalibrationList calibrations(home_.filePath(QStringLiteral("config4.xml")).toStdString());
        calibrations.AddCalibration(std::make_unique<TCalibration>("VX-E - Line"));
        calibrations.SelectCalibration("VX-E - Line");
        TfrmTwain w(options_.get(), &help_, &calibrations);
        w.show();
        w.scrollBox()->setFixedSize(1200, 600);
        QVERIFY(w.LoadPictureFile(picture));
        w.frmCalibration->show();
        w.frmCalibration->btnCalibrate->click();
        const double before = w.zoom();
        drag(w.canvas(), QPoint(std::lround(divisionX(0) * before), 200),
             QPoint(std::lround(divisionX(10) * before), 200));
        w.scrollBox()->setFixedSize(800, 600);
        w.Relayout();
        QVERIFY(w.zoom() < before);
        QVERIFY(std::abs(w.CalibrationLine.Left / w.zoom() - divisionX(0)) <= 2 / w.zoom());
        QVERIFY(std::abs(w.CalibrationLine.Right / w.zoom() - divisionX(10)) <= 2 / w.zoom());
        w.acDiscardCalibration->trigger();
    }

    // The docked results hide while the window's base class destroys its
    // children; that must not reach the window's freed members (the
    // sanitizer build reads this as a use-after-free otherwise).
    // The calibration dialog's Automatic gets the picture the window shows:
    // the micrometer's divisions give the pixel size without a line drawn.
    void automaticCalibrationUsesThePictureShown()
    {
        const QString picture = home_.filePath(QStringLiteral("micrometer-auto.bmp"));
        writeFileAtomically(picture.toStdString(), EncodeBmp(stageMicrometer(2400, 500).view()));
        TCalibrationList calibrations(home_.filePath(QStringLiteral("config-auto.xml")).toStdString());
        calibrations.AddCalibration(std::make_unique<TCalibration>("VX-E - Test scope"));
        calibrations.SelectCalibration("VX-E - Test scope");

        TfrmTwain w(options_.get(), &help_, &calibrations);
        w.show();
        QVERIFY(w.LoadPictureFile(picture));
        w.frmCalibration->show();
        QVERIFY(w.frmCalibration->btnAutomatic->isEnabled());
        w.frmCalibration->btnAutomatic->click();
        TfrmAutoCalibration* automatic = w.frmCalibration->AutoCalibration();
        QVERIFY(automatic && automatic->isVisible());
        QVERIFY(automatic->btnUse->isEnabled());
        automatic->btnUse->click();
        // 10 µm divisions every 27.03 pixels over the 2400-pixel picture.
        const double perPicture = w.frmCalibration->Calculator().PixelCalibration;
        const double truth = kUmPerPixel * 2400 / 1000;
        QVERIFY2(std::abs(perPicture - truth) < truth * 0.01, qPrintable(QString::number(perPicture)));
    }

    void destroyingTheWindowWithDockedResultsTouchesNothingFreed()
    {
        TCalibrationList calibrations(home_.filePath(QStringLiteral("config3.xml")).toStdString());
        auto w = std::make_unique<TfrmTwain>(options_.get(), &help_, &calibrations);
        w->show();
        w->MeasureValues().Add(12.5, TMyColor{255});
        w->acDock->trigger();
        QVERIFY(w->BottomDockPanel->isVisible());
        w.reset();
    }
};

QTEST_MAIN(MeasuringWindowTest)
#include "MeasuringWindowTest.moc"
