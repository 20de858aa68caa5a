// The adjust dialog: sliders and up-downs follow each other, the preview is
// the colour operations' result on the sample, every show starts from zero,
// OK / Cancel; the sample cut and the resize apply step.
#include "imaging/ops/AdjustColours.h"
#include "imaging/ui/ResizePicture.h"
#include "imaging/ui/frmAdjust.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>
#include <random>

using namespace pixmira;

// Operates the adjust dialog through its child widgets and compares its preview with a picture
// computed separately by ShiftColours and ApplyContrast. This declaration lets AdjustValues travel
// through QVariant, which the data-driven preview test needs for its column. Each test gets a new
// dialog holding the same seeded noise sample, so no slider position carries over. The last two
// tests call CutAdjustSample, ResizePicture and ResizedScale directly and don't use the dialog.
Q_DECLARE_METATYPE(pixmira::AdjustValues)

namespace {

// Fills every byte with the low eight bits of a Mersenne Twister value. The standard fixes that
// sequence, so a given seed yields the same picture on each platform.
Bitmap24 noise(int width, int height, unsigned seed)
{
    Bitmap24 b(width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x)
            b.row(y)[x] = uint8_t(random());
    return b;
}

// Repeats the preview in two steps: colours and brightness are shifted first, then contrast is
// applied in place to the shifted picture. ShiftColours takes the channels as blue, green, red,
// the reverse of their order in AdjustValues.
Bitmap24 expectedPreview(const Bitmap24& sample, const AdjustValues& v)
{
    Bitmap24 out(sample.width(), sample.height());
    ShiftColours(out.view(), sample.view(), v.blue, v.green, v.red, v.brightness);
    ApplyContrast(out.view(), out.view(), v.contrast);
    return out;
}

} // namespace

class AdjustDialogTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TfrmAdjust> dialog_;
    // Has the same 180 by 140 size that CutAdjustSample gives for a large picture.
    Bitmap24 sample_ = noise(180, 140, 7);
    // Finds a slider by "tb" plus the name, as upDown does with "ud". Hue, Saturation and
    // Luminance are only object names here: the controls set red, green and blue, as the tests
    // below show.
    QSlider* slider(const char* name) { return dialog_->findChild<QSlider*>(QLatin1String("tb") + name); }
    QSpinBox* upDown(const char* name) { return dialog_->findChild<QSpinBox*>(QLatin1String("ud") + name); }

private slots:
    // Qt Test calls this before each test function and again before each data row, so every row
    // starts with an untouched dialog that is already on screen.
    void init()
    {
        dialog_ = std::make_unique<TfrmAdjust>();
        dialog_->setSample(sample_);
        dialog_->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
    }
    void cleanup() { dialog_.reset(); }

    void previewIsTheOperationsResult_data()
    {
        QTest::addColumn<AdjustValues>("values");
        // The braces list brightness, contrast, red, green, blue. The first rows move one kind of
        // value alone, so a failure points to the step that caused it.
        QTest::newRow("brightness") << AdjustValues{60, 0, 0, 0, 0};
        QTest::newRow("contrast") << AdjustValues{0, 120, 0, 0, 0};
        QTest::newRow("negative contrast") << AdjustValues{0, -200, 0, 0, 0};
        QTest::newRow("channels") << AdjustValues{0, 0, 100, -40, 17};
        QTest::newRow("all five") << AdjustValues{-30, 80, 25, 5, -90};
    }

    void previewIsTheOperationsResult()
    {
        QFETCH(AdjustValues, values);
        dialog_->setValues(values);
        QVERIFY(dialog_->preview() == expectedPreview(sample_, values));
        QVERIFY(dialog_->sample() == sample_); // the unaltered sample stays
        // Reading the values back shows that the controls took them unchanged, apart from what the
        // preview displays.
        const AdjustValues back = dialog_->values();
        QCOMPARE(back.brightness, values.brightness);
        QCOMPARE(back.contrast, values.contrast);
        QCOMPARE(back.red, values.red);
        QCOMPARE(back.green, values.green);
        QCOMPARE(back.blue, values.blue);
    }

    void extremeBrightnessIsWhiteOrBlack()
    {
        // A shift by the full range saturates every byte whatever the noise holds: 0 + 255 is
        // already 255, and 255 - 255 is already 0.
        for (const auto& [value, expected] : {std::pair{255, 255}, std::pair{-255, 0}}) {
            slider("Brightness")->setValue(value);
            const Bitmap24& p = dialog_->preview();
            for (int y = 0; y < p.height(); ++y)
                for (int x = 0; x < p.width() * 3; ++x)
                    QCOMPARE(int(p.row(y)[x]), expected);
        }
    }

    void slidersAndUpDownsFollowEachOther()
    {
        QSignalSpy previews(dialog_.get(), &TfrmAdjust::previewChanged);
        slider("Hue")->setValue(100); // red
        QCOMPARE(upDown("Hue")->value(), 100);
        QCOMPARE(dialog_->findChild<QLineEdit*>("eHue")->text(), QStringLiteral("100"));
        QVERIFY(dialog_->findChild<QLineEdit*>("eHue")->isReadOnly());
        // One change must give one preview, even though the slider also moves its up-down. A count
        // of 2 would mean that the follower had triggered a second calculation.
        QCOMPARE(previews.count(), 1);

        upDown("Luminance")->setValue(-45); // blue, as the arrows do
        QCOMPARE(slider("Luminance")->value(), -45);
        QCOMPARE(previews.count(), 2);
        upDown("Saturation")->setFocus();
        // The new dialog has this value at 0, so one press of Up must bring the slider to 1.
        QTest::keyClick(upDown("Saturation"), Qt::Key_Up); // green
        QCOMPARE(slider("Saturation")->value(), 1);
        QVERIFY(dialog_->preview() == expectedPreview(sample_, {0, 0, 100, 1, -45}));

        // Each of the five controls runs from -255 to 255.
        for (const char* name : {"Brightness", "Contrast", "Hue", "Saturation", "Luminance"}) {
            QCOMPARE(slider(name)->minimum(), -255);
            QCOMPARE(slider(name)->maximum(), 255);
            QCOMPARE(slider(name)->tickInterval(), 15);
            // QSpinBox limits 300 to its maximum of 255, and the slider must follow the limited
            // value.
            upDown(name)->setValue(300);
            QCOMPARE(slider(name)->value(), 255);
        }
    }

    void everyShowStartsFromZero()
    {
        // Non-zero values are needed before hiding, or the zeros after the next show would prove
        // nothing.
        dialog_->setValues({10, 20, 30, 40, 50});
        dialog_->findChild<QPushButton*>("btnCancel")->click();
        QVERIFY(!dialog_->isVisible());

        // The page is chosen while the dialog is hidden: showing it must reset the values but keep
        // this choice.
        dialog_->selectPage(1);
        dialog_->show();
        QCOMPARE(dialog_->currentPage(), 1);
        QVERIFY(dialog_->values().isIdentity());
        for (const char* name : {"Brightness", "Contrast", "Hue", "Saturation", "Luminance"})
            QCOMPARE(slider(name)->value(), 0);
        QVERIFY(dialog_->preview() == sample_);
    }

    void okAppliesWhileShownCancelDoesNot()
    {
        QSignalSpy applied(dialog_.get(), &TfrmAdjust::OnApply);
        bool visibleWhenApplied = false;
        AdjustValues valuesWhenApplied;
        // Visibility and values are recorded while the signal is being delivered, because after
        // the click the dialog is already hidden.
        connect(dialog_.get(), &TfrmAdjust::OnApply, this, [&] {
            visibleWhenApplied = dialog_->isVisible();
            valuesWhenApplied = dialog_->values();
        });
        dialog_->findChild<QPushButton*>("btnCancel")->click();
        QCOMPARE(applied.count(), 0);

        // Cancel hid the dialog, and showing it again resets the values, so the contrast has to be
        // set after this call.
        dialog_->show();
        slider("Contrast")->setValue(40);
        dialog_->findChild<QPushButton*>("btnOk")->click();
        QCOMPARE(applied.count(), 1);
        QVERIFY(visibleWhenApplied);
        QCOMPARE(valuesWhenApplied.contrast, 40);
        QVERIFY(!dialog_->isVisible());
    }

    void sampleIsCutFromTheMiddle()
    {
        // Odd sides show that the halves are cut down to whole numbers, and the two rows compared
        // below are the first and last of the sample.
        const Bitmap24 picture = noise(1001, 601, 3);
        const Bitmap24 sample = CutAdjustSample(picture.view());
        QCOMPARE(sample.width(), 180);
        QCOMPARE(sample.height(), 140);
        // Top-left corner at (1001 div 2 - 90, 601 div 2 - 70) = (410, 230).
        for (int y : {0, 139})
            QVERIFY(std::equal(sample.row(y), sample.row(y) + 180 * 3, picture.view().pixel(410, 230 + y)));

        // A picture smaller than the sample gives the part that lies on it.
        const Bitmap24 small = noise(100, 300, 4);
        // The left edge would be 50 - 90 = -40, so only the 100 columns of the picture remain. The
        // top is 150 - 70 = 80 and all 140 rows fit.
        const Bitmap24 part = CutAdjustSample(small.view());
        QCOMPARE(part.width(), 100);
        QCOMPARE(part.height(), 140);
        QVERIFY(std::equal(part.row(0), part.row(0) + 300, small.view().pixel(0, 80)));
        QVERIFY(CutAdjustSample(ConstPixelView()).empty());
    }

    void resizeKeepsCalibratedLengths()
    {
        // Halving the width doubles the length per pixel: a distance of 400
        // pixels at 0.5 um becomes 200 pixels at 1 um.
        Bitmap24 flat(400, 300);
        std::fill(flat.data(), flat.data() + flat.byteCount(), uint8_t(90));
        // Starts at -1 so that a progress callback that is never called can't pass for one that
        // ended at 100.
        int lastPercent = -1;
        const ResizedPicture r = ResizePicture(flat.view(), 0.5, 200, 150, {[&](int p) { lastPercent = p; }, {}});
        QCOMPARE(r.picture.width(), 200);
        QCOMPARE(r.picture.height(), 150);
        QCOMPARE(r.scale, 1.0);
        QCOMPARE(lastPercent, 100);
        // A scale of 0 stays 0 whatever the widths. In the next line the scale grows with old
        // width over new width: 2.5 * 1000 / 4000 = 0.625.
        QCOMPARE(ResizedScale(0.0, 1600, 800), 0.0);
        QCOMPARE(ResizedScale(2.5, 1000, 4000), 0.625);
    }
};

QTEST_MAIN(AdjustDialogTest)
#include "AdjustDialogTest.moc"
