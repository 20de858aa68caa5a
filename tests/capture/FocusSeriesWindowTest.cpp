// The focus series from the panel window: the dialog's choices through the
// request to a fused picture in the main window and its height map, Esc in
// the middle, the camera's commands per slice. With PIXMIRA_FOCUS_SERIES_SHOTS
// set to a folder, under a display (xvfb-run), the dialog's pictures for
// docs/ in English and Czech.

#include "CameraTestSupport.h"
#include "app/ui/HelpComponent.h"
#include "app/ui/MainWindow.h"
#include "capture/FocusSeries.h"
#include "capture/ui/FocusSeriesRunner.h"
#include "capture/ui/frmFocusSeries.h"
#include "capture/ui/frmProgress.h"
#include "capture/ui/frmVistalControl.h"
#include "common/ui/AppMessages.h"
#include "imaging/codec/PixelSizeMetadata.h"
#include "imaging/focus/FocusMeasures.h"
#include "imaging/focus/TiffStackPages.h"
#include "measure/CalibrationList.h"
#include "tests/common/AppMessageHooks.h"
#include "video/ui/VideoCapture.h"
#include "video/virtualgrabber/SimVideoClient.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTranslator>
#include <tiffio.h>

using namespace pixmira;
using namespace pixmira::test;
namespace fs = std::filesystem;

class FocusSeriesWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CameraRig> rig_;
    HelpComponent help_;
    std::unique_ptr<TCalibrationList> calibrations_;
    std::unique_ptr<TfrmTwain> main_;
    std::unique_ptr<TfrmVistalControl> panel_;

    static bool settled(TfrmVistalControl& panel)
    {
        const TCameraPanel& p = panel.panel();
        return !panel.sequencer().Running() && p.Connected && !p.Busy() && !p.ApplyingProfile;
    }

    // The panel connected as the program shows it, with the smallest
    // pictures, which keep a series quick.
    bool connectPanel(std::vector<std::string> simulator, bool video = false)
    {
        if (!rig_->start("VX-E", std::move(simulator), video))
            return false;
        panel_ = std::make_unique<TfrmVistalControl>(*rig_->options, rig_->folder.path(), false);
        calibrations_ = std::make_unique<TCalibrationList>((rig_->folder / "calibrations.xml").string());
        main_ = std::make_unique<TfrmTwain>(rig_->options.get(), &help_, calibrations_.get());
        main_->SetCameraPanel(panel_.get());
        main_->show();
        if (!QTest::qWaitFor([&] { return panel_->isVisible() && settled(*panel_); }, 120000))
            return false;
        panel_->cbResolution->setCurrentIndex(3);
        emit panel_->cbResolution->activated(3);
        return QTest::qWaitFor([&] { return settled(*panel_) && panel_->panel().cbResolution.ItemIndex == 3; }, 60000);
    }

    // The panel in manual focus at `position`, as the user leaves it.
    bool focusAt(int position)
    {
        panel_->cbCameraMode->setCurrentIndex(kFocusModeManual);
        emit panel_->cbCameraMode->activated(kFocusModeManual);
        if (!QTest::qWaitFor([&] { return settled(*panel_) && panel_->tbFocus->isEnabled(); }, 60000))
            return false;
        panel_->tbFocus->setValue(position);
        return QTest::qWaitFor([&] { return settled(*panel_) && panel_->panel().tbFocus.Position == position; }, 60000);
    }

    // The dialog opened by the panel's button, filled in as a user would.
    TfrmFocusSeries* openDialog(int nearPosition, int farPosition, int count, bool stack, const QString& folder)
    {
        panel_->btnFocusSeries->click();
        TfrmFocusSeries* dialog = panel_->focusSeries()->dialog();
        if (!QTest::qWaitFor([&] { return dialog->isVisible(); }, 10000))
            return nullptr;
        dialog->rbNearFar->setChecked(true);
        dialog->seNear->setValue(nearPosition);
        dialog->seFar->setValue(farPosition);
        dialog->seCount->setValue(count);
        dialog->cbKeep->setCurrentIndex(stack ? 1 : 0);
        dialog->edTarget->setText(folder);
        return dialog;
    }

private slots:
    void initTestCase()
    {
        // The simulator of the sanitizer build may take longer than the
        // live video's probe waits for the first frame of a slide in relief
        // on a busy machine; the device would not be taken.
        TSimVideoClient::SetProbeTimeout(60000);
    }
    void init()
    {
        rig_ = std::make_unique<CameraRig>();
        setQuestionAnswerForTests(QMessageBox::Yes);
        takeAppMessagesForTests();
    }
    void cleanup()
    {
        main_.reset();
        panel_.reset();
        calibrations_.reset();
        rig_.reset();
        clearQuestionAnswerForTests();
    }

    void aSeriesEndsWithTheFusedPictureInTheMainWindowAndItsHeightMap()
    {
        // Slices one focus position apart, about the depth of field at this
        // zoom: each is sharp over another band of the relief.
        QVERIFY(connectPanel({"--specimen-relief", "60", "--focus-offset", "120"}));
        QVERIFY(panel_->btnFocusSeries->isEnabled());
        QVERIFY(main_->document().empty());

        // A calibration made at this zoom and quality, which a capture and
        // the fused picture both measure with.
        const TCameraPanel& p = panel_->panel();
        TCameraSetting setting{"VX-E", p.tbZoom.Position, p.ResolutionCodes[3]};
        calibrations_->AddCalibration(std::make_unique<TCalibration>("VX-E - Scope"));
        calibrations_->SelectCalibration("VX-E - Scope");
        QVERIFY(calibrations_->Current()->AddMagnification(false, 0.5, 10, setting));

        // A capture of the panel's own with manual focus, for its commands.
        QVERIFY(focusAt(118));
        rig_->newCommands();
        panel_->btnCapture->click();
        QVERIFY(QTest::qWaitFor([&] { return settled(*panel_) && !main_->document().empty(); }, 120000));
        const std::vector<std::string> capture = rig_->newCommands();
        QVERIFY(!capture.empty());
        const double captureScale = main_->document().Options.Scale;
        QVERIFY(captureScale > 0);

        const QString folder = QString::fromStdString((rig_->folder / "series").string());
        QVERIFY(fs::create_directories(rig_->folder / "series"));
        TfrmFocusSeries* dialog = openDialog(118, 122, 5, true, folder);
        QVERIFY(dialog);
        QCOMPARE(dialog->lblPositions->text(), QStringLiteral("Pictures (5): 118, 119, 120, 121, 122"));
        QStringList seriesLines;
        QTimer watch;
        const QString shots = qEnvironmentVariable("PIXMIRA_FOCUS_SERIES_SHOTS");
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
            const QString line = panel_->progressWindow()->lblSeries->text();
            if (panel_->progressWindow()->lblSeries->isVisible() && !seriesLines.contains(line)) {
                seriesLines << line;
                if (!shots.isEmpty() && line.contains(QStringLiteral("picture 2 of")))
                    panel_->progressWindow()->grab().save(shots + QStringLiteral("/camera-focus-series-progress.png"));
            }
        });
        watch.start(5);
        dialog->buttons->button(QDialogButtonBox::Ok)->click();
        QVERIFY(QTest::qWaitFor([&] { return settled(*panel_) && panel_->focusSeries()->heightMapOffer(); }, 400000));
        watch.stop();
        QVERIFY2(seriesLines.contains(QStringLiteral("Focus series: picture 1 of 5")),
                 qPrintable(seriesLines.join('|')));
        QVERIFY(seriesLines.contains(QStringLiteral("Focus series: picture 5 of 5")));
        QVERIFY(panel_->progressWindow()->lblSeries->isHidden());

        // The slices as a stack, the height map beside it, the choices kept.
        std::vector<fs::path> stacks, maps;
        for (const auto& entry : fs::directory_iterator(rig_->folder / "series"))
            (entry.path().string().find("_height_map") != std::string::npos ? maps : stacks).push_back(entry.path());
        QCOMPARE(stacks.size(), std::size_t(1));
        QCOMPARE(maps.size(), std::size_t(1));
        QCOMPARE(ReadFocusSeriesSettings(rig_->configFile()).target, folder.toStdString());

        // The fused picture in the main window, sharper than every slice.
        const Bitmap24& fused = main_->document().picture();
        QVERIFY(main_->document().Options.FileName.find("_fused") != std::string::npos);
        QCOMPARE(main_->document().Options.Scale, captureScale);
        // It has no camera file: "Restore the original" cannot bring back a
        // slice, and the capture's bytes are not the fused picture's.
        QVERIFY(!main_->document().CapturedStream || main_->document().CapturedStream->empty());
        TiffStackPages pages(stacks.front());
        QCOMPARE(pages.pages(), 5);
        const double fusedSharpness = laplacianEnergy(fused.view());
        for (int i = 0; i < pages.pages(); ++i)
            QVERIFY2(fusedSharpness > laplacianEnergy(pages.page(i).view()), qPrintable(QString::number(i)));

        // Per slice, the commands of the capture, at the slice's position.
        const std::vector<std::string> series = rig_->newCommands();
        std::vector<std::vector<std::string>> slices;
        for (const std::string& command : series) {
            if (command == capture.front())
                slices.emplace_back();
            if (!slices.empty())
                slices.back().push_back(command);
        }
        QCOMPARE(slices.size(), std::size_t(5));
        for (std::size_t k = 0; k < slices.size(); ++k) {
            std::vector<std::string> expected = capture;
            for (std::string& command : expected)
                if (command == "set 103 118")
                    command = "set 103 " + std::to_string(118 + k);
            QVERIFY(slices[k].size() >= expected.size());
            slices[k].resize(expected.size());
            QCOMPARE(slices[k], expected);
        }

        // One click to the height map.
        auto* open =
            panel_->focusSeries()->heightMapOffer()->findChild<QPushButton*>(QStringLiteral("btnOpenHeightMap"));
        QVERIFY(open);
        open->click();
        QVERIFY(QTest::qWaitFor(
            [&] { return main_->document().Options.FileName.find("_height_map") != std::string::npos; }, 20000));
        QCOMPARE(main_->document().picture().width(), fused.width());
        // It records the calibration, as the stack's pages do.
        QVERIFY2(std::abs(main_->document().FilePixelSize - captureScale) < 1e-4 * captureScale,
                 qPrintable(QString::number(main_->document().FilePixelSize)));
        TIFFSetWarningHandler(nullptr);
        TIFF* tif = TIFFOpen(stacks.front().c_str(), "r");
        QVERIFY(tif);
        float xResolution = 0;
        uint16_t unit = 0;
        QVERIFY(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xResolution));
        QVERIFY(TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit));
        TIFFClose(tif);
        QCOMPARE(int(unit), kTiffResolutionUnit);
        const double recorded = TiffResolutionFor(captureScale).value();
        QVERIFY2(std::abs(xResolution - recorded) < 1e-4 * recorded, qPrintable(QString::number(xResolution)));
    }

    void escMidSeriesKeepsTheSlicesTaken()
    {
        QVERIFY(connectPanel({"--specimen-relief", "30"}));
        QVERIFY(fs::create_directories(rig_->folder / "kept"));
        // The picture in the main window keeps its camera file whatever the
        // series downloads.
        panel_->btnCapture->click();
        QVERIFY(QTest::qWaitFor([&] { return settled(*panel_) && !main_->document().empty(); }, 120000));
        QVERIFY(main_->document().CapturedStream);
        const PictureBytes shownFile = *main_->document().CapturedStream;
        const std::string shownName = main_->document().Options.FileName;
        QVERIFY(!shownFile.empty());
        TfrmFocusSeries* dialog =
            openDialog(100, 140, 5, false, QString::fromStdString((rig_->folder / "kept").string()));
        QVERIFY(dialog);
        bool cancelled = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!cancelled && panel_->progressWindow()->lblSeries->text().contains(QStringLiteral("picture 2 of"))) {
                cancelled = true;
                QTest::keyClick(panel_.get(), Qt::Key_Escape);
            }
        });
        watch.start(5);
        dialog->buttons->button(QDialogButtonBox::Ok)->click();
        QVERIFY(QTest::qWaitFor([&] { return cancelled && settled(*panel_); }, 400000));
        watch.stop();

        std::vector<fs::path> series;
        for (const auto& entry : fs::directory_iterator(rig_->folder / "kept"))
            series.push_back(entry.path());
        QCOMPARE(series.size(), std::size_t(1));
        const auto slices = std::distance(fs::directory_iterator(series.front()), fs::directory_iterator());
        QVERIFY2(slices >= 2 && slices < 5, qPrintable(QString::number(slices)));
        QVERIFY(!fs::exists(series.front() / "height_map.tif"));
        QCOMPARE(main_->document().Options.FileName, shownName);
        QVERIFY(*main_->document().CapturedStream == shownFile);
        QVERIFY(!panel_->focusSeries()->heightMapOffer());
        const QStringList messages = takeAppMessagesForTests();
        QVERIFY2(messages.filter(QStringLiteral("The focus series was cancelled. The %1 pictures taken were saved to")
                                     .arg(slices))
                         .size() == 1,
                 qPrintable(messages.join('|')));
    }

    void theAutomaticCountMeasuresTheLiveVideoFirst()
    {
        QVERIFY(connectPanel({"--specimen-relief", "10", "--focus-offset", "121"}, true));
        QVERIFY2(QTest::qWaitFor([&] { return panel_->Cap->FramesPainted() > 5; }, 120000),
                 "the panel shows no live video");
        QVERIFY(focusAt(121));
        QVERIFY(fs::create_directories(rig_->folder / "auto"));
        rig_->newCommands();
        TfrmFocusSeries* dialog =
            openDialog(100, 140, 5, true, QString::fromStdString((rig_->folder / "auto").string()));
        QVERIFY(dialog);
        dialog->rbAround->setChecked(true);
        dialog->seSteps->setValue(2);
        dialog->seStep->setValue(3);
        dialog->cbAutomatic->setChecked(true);
        QCOMPARE(dialog->lblPositions->text(),
                 QStringLiteral("From 115 to 127, as many pictures as the depth of field needs"));
        dialog->buttons->button(QDialogButtonBox::Ok)->click();
        QVERIFY(QTest::qWaitFor([&] { return settled(*panel_) && panel_->focusSeries()->heightMapOffer(); }, 400000));

        // First the focus over 121 ± 12 and back, then the slices over 115
        // to 127, as many as the measured depth of field asks for.
        const std::vector<std::string> commands = rig_->newCommands();
        std::vector<int> moves;
        for (const std::string& command : commands)
            if (command.rfind("set 103 ", 0) == 0)
                moves.push_back(std::stoi(command.substr(8)));
        QVERIFY(moves.size() > 26);
        for (int k = 0; k < 25; ++k)
            QCOMPARE(moves[static_cast<std::size_t>(k)], 109 + k);
        QCOMPARE(moves[25], 121);
        std::vector<int> slices(moves.begin() + 26, moves.end() - 1); // the last one: the focus given back
        QCOMPARE(moves.back(), 121);
        QVERIFY(slices.size() >= 2);
        QCOMPARE(slices, PlanFocusRange(115, 127, static_cast<int>(slices.size())));
        QVERIFY(!main_->document().empty());
    }

    void dialogScreenshots()
    {
        const QString folder = qEnvironmentVariable("PIXMIRA_FOCUS_SERIES_SHOTS");
        if (folder.isEmpty())
            QSKIP("PIXMIRA_FOCUS_SERIES_SHOTS is not set");
        FocusSeriesSettings settings;
        settings.target = "/home/lab/slides";
        for (const QString suffix : {QString(), QStringLiteral("-cs")}) {
            QTranslator czech;
            if (!suffix.isEmpty()) {
                QVERIFY(czech.load(QStringLiteral(":/i18n/capture_cs.qm")));
                QCoreApplication::installTranslator(&czech);
            }
            TfrmFocusSeries dialog;
            dialog.SetSettings(settings, 121);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QTest::qWait(50);
            QVERIFY(
                dialog.grab().save(folder + QStringLiteral("/camera-focus-series") + suffix + QStringLiteral(".png")));
            QCoreApplication::removeTranslator(&czech);
        }
    }
};

QTEST_MAIN(FocusSeriesWindowTest)
#include "FocusSeriesWindowTest.moc"
