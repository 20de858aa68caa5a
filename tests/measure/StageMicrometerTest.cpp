// End to end on a picture of known scale: a synthetic stage micrometer with
// divisions of 10 µm is drawn at a known number of micrometres per pixel,
// calibrated on a marked line of 100 µm the way the calibration dialog does,
// and other divisions are then measured the way the main window does.

#include "TestSupport.h"
#include "imaging/core/Bitmap24.h"
#include "measure/CalibrationCalculator.h"
#include "measure/CalibrationList.h"
#include "measure/Measuring.h"
#include "measure/ScaleBar.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

using namespace pixmira;

namespace {

constexpr int kWidth = 2048;
constexpr int kHeight = 1536;
constexpr double kMicrometresPerPixel = 0.2837;
constexpr double kDivision = 10.0; // µm
constexpr int kDivisions = 50;
constexpr double kAngle = 20.0 * M_PI / 180.0; // the micrometer lies askew
const QPointF kOrigin(150.3, 400.7);
const QPointF kAlong(std::cos(kAngle), std::sin(kAngle));
const QPointF kAcross(-std::sin(kAngle), std::cos(kAngle));

QGuiApplication& App()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "measure_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

// True position of division k in picture coordinates (sub-pixel).
QPointF Division(int k)
{
    return kOrigin + kAlong * (k * kDivision / kMicrometresPerPixel);
}

// A light, unevenly lit background with dark antialiased division lines and
// a base line beside them, like a stage micrometer under a microscope.
Bitmap24 DrawMicrometer()
{
    Bitmap24 picture(kWidth, kHeight);
    QImage image(picture.data(), kWidth, kHeight, picture.stride(), QImage::Format_BGR888);
    QLinearGradient light(0, 0, kWidth, kHeight);
    light.setColorAt(0, QColor(235, 228, 210));
    light.setColorAt(1, QColor(200, 196, 185));
    QPainter painter(&image);
    painter.fillRect(image.rect(), light);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(40, 35, 45), 2.2, Qt::SolidLine, Qt::FlatCap));
    for (int k = 0; k <= kDivisions; ++k) {
        const double length = k % 10 == 0 ? 90 : k % 5 == 0 ? 70 : 45;
        painter.drawLine(Division(k) - kAcross * 25, Division(k) + kAcross * length);
    }
    painter.drawLine(Division(0) - kAcross * 27, Division(kDivisions) - kAcross * 27);
    painter.end();
    return picture;
}

// Where a user clicks on division k: the pixel nearest to the centre of the
// darkness of that line, found near where the division is expected.
QPoint Mark(const Bitmap24& picture, int k)
{
    const QPointF expected = Division(k) + kAcross * 15; // away from the base line
    double weight = 0, sx = 0, sy = 0;
    for (int y = int(expected.y()) - 8; y <= int(expected.y()) + 8; ++y)
        for (int x = int(expected.x()) - 8; x <= int(expected.x()) + 8; ++x) {
            const uint8_t* p = picture.constView().pixel(x, y);
            const double darkness = std::max(0.0, 150.0 - (p[0] + p[1] + p[2]) / 3.0);
            weight += darkness;
            sx += darkness * x;
            sy += darkness * y;
        }
    // The centroid lies on the line; move it back to the division's end of
    // the line along which the division's position is measured.
    const QPointF centre = QPointF(sx / weight, sy / weight) - kAcross * 15;
    return centre.toPoint();
}

double Distance(QPoint a, QPoint b)
{
    return std::hypot(double(b.x() - a.x()), double(b.y() - a.y()));
}

} // namespace

TEST(MeasureStageMicrometer, CalibratedMeasurementsAreRightWithinAPixelAtEachEnd)
{
    App();
    const Bitmap24 picture = DrawMicrometer();
    test::TempFolder folder;

    for (double zoom : {1.0, 2.0}) {
        // The user marks 100 µm, divisions 2 to 12, on the view at this zoom.
        const QPoint start = Mark(picture, 2);
        const QPoint end = Mark(picture, 12);
        TCalibrationInfo info;
        info.ImageWidth = kWidth;
        info.ImageHeight = kHeight;
        info.Zoom = zoom;
        info.Line = {int(std::lround(start.x() * zoom)), int(std::lround(start.y() * zoom)),
                     int(std::lround(end.x() * zoom)), int(std::lround(end.y() * zoom))};

        TCalibrationList list(folder / ("config-" + std::to_string(int(zoom)) + ".xml"));
        list.AddCalibration(std::make_unique<TCalibration>("VX-A - Stage"));
        ASSERT_TRUE(list.SelectCalibration("VX-A - Stage"));
        TCalibrationCalculator calculator;
        calculator.SpecimenLength = 100;
        calculator.MagnificationValue = 40;
        calculator.SetMeasuredLine(info);
        ASSERT_EQ(calculator.CheckSave(), TCalibrationCalculator::SaveCheck::Ok);
        ASSERT_TRUE(calculator.Store(*list.Current(), false));

        const double scale = list.Current()->ScaleFor(kWidth, list.Current()->ActiveMagnification);
        ASSERT_GT(scale, 0);
        const double calibrationPixels = 100 / kMicrometresPerPixel;

        struct Pair {
            int from, to;
        } pairs[] = {{0, 50}, {5, 17}, {13, 44}, {20, 21}, {49, 3}};
        for (const auto& pair : pairs) {
            const QPoint a = Mark(picture, pair.from);
            const QPoint b = Mark(picture, pair.to);
            const double truth = std::abs(pair.to - pair.from) * kDivision;
            const double measured = MeasuredLength({a.x(), a.y(), b.x(), b.y()}, scale);
            // One pixel off at each end of both lines, in the worst direction.
            const double pixels = truth / kMicrometresPerPixel;
            const double bound = std::max((pixels + 2) * 100 / (calibrationPixels - 2) - truth,
                                          truth - (pixels - 2) * 100 / (calibrationPixels + 2));
            EXPECT_NEAR(measured, truth, bound) << "divisions " << pair.from << "-" << pair.to << " at zoom " << zoom;
            EXPECT_NEAR(Distance(a, b), pixels, 2.0);
        }

        // The scale bar drawn with this calibration is as long as it says.
        const ScaleBarLayout bar = ComputeScaleBar(kWidth, kHeight, scale, 100, 20);
        ASSERT_TRUE(bar.Valid());
        const double barPixels = 5.0 * bar.SegmentPixels;
        EXPECT_NEAR(barPixels * kMicrometresPerPixel, bar.LengthUm, bar.LengthUm * 0.02 + kMicrometresPerPixel);
    }
}
