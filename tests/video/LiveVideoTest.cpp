// The camera panel's live video (TLiveVideo), its live-image page, the
// settings dialog's page, the advanced settings dialog and full screen,
// against the emulated V4L2 grabbers (/dev/video40 "Analog Grabber",
// /dev/video41 and /dev/video42 "USB 2.0 Capture") and the simulated output.
#include "video/LiveVideo.h"

#include "../config/TempFolder.h"
#include "tests/video/EmulatedGrabber.h"
#include "tests/video/VideoTestSupport.h"
#include "video/CaptureCards.h"
#include "video/CaptureDeviceSection.h"
#include "video/gst/DeviceTuning.h"
#include "video/gst/SimVideoSource.h"
#include "video/ui/DeviceDialogs.h"
#include "video/ui/FullscreenSwitch.h"
#include "video/ui/LiveImagePage.h"
#include "video/ui/LiveOverlays.h"
#include "video/ui/LiveVideoSettingsPage.h"
#include "video/ui/VideoCapture.h"
#include "video/ui/frmGraphConfig.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <cstdlib>

using namespace pixmira;
using namespace pixmira::test;

namespace {

// The position in this array is how the tests name a grabber: index 0 is the "Analog Grabber", 1
// and 2 share the name "USB 2.0 Capture", and with both plugged in the later one is listed as "USB
// 2.0 Capture (2)".
const char* const kNodes[] = {"/dev/video40", "/dev/video41", "/dev/video42"};

// One panel's worth of live video: options, capture control, logic.
struct TPanel {
    // Pass `shared` to let several panels in turn work on one set of options, as a restart with
    // the options still in memory. Without it the panel uses its own, made from the same folder.
    // The section file is config.xml in that folder in both cases.
    explicit TPanel(const std::filesystem::path& folder, TOptions* shared = nullptr)
        : ownOptions(folder), options(shared ? *shared : ownOptions), live(cap.Graph(), options, folder / "config.xml")
    {
        cap.SetColor(TLiveVideo::BackgroundColor());
        // Ties the overlays to the live-image options in both directions. The overlay test below
        // depends on it: it sets the overlays on the control and reads them back from the options.
        KeepOverlaysWithLiveImage(cap.Overlays(), live, options.LiveImage);
    }
    TOptions ownOptions;
    // Refers to ownOptions or to the caller's object, so shared options must outlive the panel.
    TOptions& options;
    // Must stay declared before `live`, which is constructed from this control's graph. Members
    // are destroyed in reverse, so `live` also goes before the graph it was given.
    TVideoCapture cap;
    TLiveVideo live;
};

// Gives the grabber at `node` a small format of its own, as a device may
// have from its last use.
void narrowFormat(const char* node)
{
    TVideoMode mode;
    mode.SubType = MEDIASUBTYPE_YUY2;
    mode.Width = 160;
    mode.Height = 120;
    mode.BitCount = 16;
    // The format is set on the node itself, outside any graph, so a test has to call this before
    // InitLiveVideo for the panel to find it as the device's current mode.
    OpenNodeTuning(node)->SetFormat(mode);
}

} // namespace

// Each test builds its own panel on a fresh folder, while the emulated devices are shared by the
// whole class and put back by init().
class LiveVideoTest : public QObject {
    Q_OBJECT

private:
    TEmulatedGrabber emulator;
    std::unique_ptr<test::TempFolder> folder;
    std::vector<TCaptureMessage> messages;

    // Leaves exactly the grabbers whose kNodes indexes are listed, and none for an empty list.
    // Every node is replugged first, even one about to be unplugged, so the result does not depend
    // on what the previous test left. For example {1, 2} replugs all three and then removes
    // /dev/video40.
    void only(std::initializer_list<int> present)
    {
        for (int i = 0; i < 3; ++i) {
            emulator.Replug(kNodes[i]);
            if (std::find(present.begin(), present.end(), i) == present.end())
                emulator.Unplug(kNodes[i]);
        }
    }

private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip all the test functions, so a missing preload gives one
        // clear message instead of a row of device errors.
        if (!emulator.Loaded())
            QFAIL("the emulated V4L2 grabber is not preloaded: run through ctest, whose entry sets LD_PRELOAD");
        // The handler belongs to the class TVideoCapture, not to one control, so setting it once
        // covers the panels of all tests.
        TVideoCapture::SetMessageHandler(
            [this](QWidget*, const TCaptureMessage& message) { messages.push_back(message); });
    }

    void init()
    {
        // Qt runs this before every test function and every data row. The environment is cleared
        // as well, since simulatedOutputOnThePanel leaves the simulator variable set.
        messages.clear();
        // A new folder means no config.xml from an earlier test, so InitLiveVideo has no stored
        // section to go by unless the test writes one.
        folder = std::make_unique<test::TempFolder>();
        ::unsetenv(kVideoSimulatorsVariable);
        ::unsetenv("PIXMIRA_V4L2EMU_SOURCE");
        only({0, 1, 2});
    }

    // The panels are locals of the test functions, so they are already gone when their folder is
    // removed.
    void cleanup() { folder.reset(); }

    void noDeviceLeavesTheOptionsAlone()
    {
        only({});
        TPanel panel(folder->path());
        // Three values that differ from what a set-up would write: if InitLiveVideo stored
        // anything without a device, one of the comparisons below would notice.
        panel.options.CapSource = "Somewhere";
        panel.options.VideoFormat = 1;
        panel.options.LiveImage.Brightness = 7;
        QSignalSpy presence(&panel.live, &TLiveVideo::VideoPresenceChanged);
        panel.live.InitLiveVideo();
        QVERIFY(panel.live.NoVideo());
        // The absence is announced once, with false as the argument, and not merely left to be
        // asked for through NoVideo().
        QCOMPARE(presence.count(), 1);
        QCOMPARE(presence.front().front().toBool(), false);
        QCOMPARE(panel.options.CapSource, std::string("Somewhere"));
        QCOMPARE(panel.options.VideoFormat, 1);
        QCOMPARE(panel.options.LiveImage.Brightness, 7);
        QVERIFY(!std::filesystem::exists(folder->path() / "config.xml"));
    }

    // A stored name that is present wins; otherwise a "USB 2.0" device is preferred, the later one
    // if there are two; otherwise the device that is there is taken.
    void deviceChoice_data()
    {
        QTest::addColumn<QList<int>>("nodes");
        QTest::addColumn<QString>("capSource");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("only the second is a USB 2.0") << QList<int>{0, 1} << ""
                                                      << "USB 2.0 Capture";
        QTest::newRow("the later of two") << QList<int>{0, 1, 2} << ""
                                          << "USB 2.0 Capture (2)";
        QTest::newRow("the stored one") << QList<int>{0, 1, 2} << "Analog Grabber"
                                        << "Analog Grabber";
        QTest::newRow("the only one") << QList<int>{0} << "gone"
                                      << "Analog Grabber";
    }

    void deviceChoice()
    {
        QFETCH(QList<int>, nodes);
        QFETCH(QString, capSource);
        QFETCH(QString, chosen);
        // Does the work of only(), which takes an initializer list and so cannot be given the
        // row's QList.
        for (int i = 0; i < 3; ++i) {
            emulator.Replug(kNodes[i]);
            if (!nodes.contains(i))
                emulator.Unplug(kNodes[i]);
        }
        TPanel panel(folder->path());
        panel.options.CapSource = capSource.toStdString();
        panel.live.InitLiveVideo();
        QVERIFY(!panel.live.NoVideo());
        QCOMPARE(QString::fromStdString(panel.cap.Graph().DeviceName()), chosen);
        // The choice is written back to the options. In the last row the stored "gone" is replaced
        // by "Analog Grabber".
        QCOMPARE(QString::fromStdString(panel.options.CapSource), chosen);
        QVERIFY(panel.cap.Graph().Previewing());
    }

    // The counterpart of freshSetUp: without narrowFormat the device starts at 720 pixels, and the
    // limit of 320 applies only to choosing a replacement for a narrower mode.
    void freshSetUpKeepsAWiderMode()
    {
        TPanel panel(folder->path());
        panel.options.CapSource = "Analog Grabber";
        panel.live.InitLiveVideo();
        // The grabber delivers full frames: wider than 320, so they stay.
        QCOMPARE(panel.cap.Graph().GetCurrentVideoMode()->Width, 720);
    }

    void freshSetUp()
    {
        // Without this the grabber would start at full frames, which are kept, and no mode would
        // be chosen at all.
        narrowFormat(kNodes[0]);
        TPanel panel(folder->path());
        panel.options.CapSource = "Analog Grabber";
        panel.live.InitLiveVideo();
        // From 160 x 120 to the widest YUY2 mode of at most 320 pixels.
        const auto mode = panel.cap.Graph().GetCurrentVideoMode();
        QVERIFY(mode && mode->SubType == MEDIASUBTYPE_YUY2 && mode->Width == 320 && mode->Height == 240);
        // The configuration the panel keeps must follow the mode chosen, not the 160 pixels the
        // device started with.
        QCOMPARE(panel.live.PanelGraphConfig().VideoMode.Width, 320);
        // The stored standard (VideoFormat, PAL-D by default) was set.
        QCOMPARE(GetTVStandard(panel.cap.Graph()), 32);
        QCOMPARE(panel.options.VideoFormat, 32);
        // The device's defaults on the sliders and in the options.
        QCOMPARE(panel.options.LiveImage.Brightness, 128);
        QCOMPARE(panel.options.LiveImage.Hue, 0);
        // Slider positions run against the values, as minimum + maximum - value: 0 + 255 - 128 =
        // 127.
        QCOMPARE(panel.live.Sliders()[0].Position, 127);
        const TLiveImageProperties& live = panel.options.LiveImage;
        QCOMPARE(live.Width, 320);
        QCOMPARE(live.TVFormat, 32);
        QCOMPARE(live.Input, kConnectorComposite);
        QCOMPARE(panel.live.PanelGraphConfig().WantCapture, false);
        QCOMPARE(panel.live.PanelGraphConfig().WantBitmaps, false);
    }

    void standardAndInputSurviveARestart()
    {
        // Declared outside the block so that it outlives the first panel and carries the choices
        // to the second.
        TOptions options(folder->path());
        options.CapSource = "Analog Grabber";
        {
            TPanel panel(folder->path(), &options);
            panel.live.InitLiveVideo();
            TLiveVideoSettingsPage page(panel.live, panel.cap);
            page.Refresh();
            page.cbTVFormats->setCurrentIndex(page.cbTVFormats->findData(1)); // NTSC-M
            // Setting the index from code does not emit QComboBox's activated signal, so the test
            // calls the click handler itself.
            page.cbTVFormatsClick();
            page.rbSVideo->click();
            // Created after the choices were made, so it counts only the layout request that
            // Accept sends.
            QSignalSpy layout(&page, &TLiveVideoSettingsPage::LayoutRequested);
            page.Accept();
            QCOMPARE(layout.count(), 1);
            QCOMPARE(options.LiveImage.TVFormat, 1);
            QCOMPARE(options.LiveImage.Input, kConnectorSVideo);
            QVERIFY(panel.live.SaveCaptureDeviceConfig(folder->path() / "config.xml"));
        }
        // Without the replug the device itself could still hold NTSC and S-Video, and the checks
        // below would pass even if the panel restored nothing.
        emulator.Replug(kNodes[0]); // a new start of the machine: PAL, composite
        TPanel panel(folder->path(), &options);
        panel.live.InitLiveVideo();
        QCOMPARE(panel.cap.Graph().DeviceName(), std::string("Analog Grabber"));
        QCOMPARE(GetTVStandard(panel.cap.Graph()), 1);
        QCOMPARE(GetCrossbarInput(panel.cap.Graph()), kConnectorSVideo);
        // Reading the settings back does not show that the device still delivers, so a picture of
        // 240 lines must also arrive.
        QVERIFY(!WaitForFrame(panel.cap.Graph(), [](const QImage& i) { return i.height() == 240; }).isNull());
    }

    // The overlays chosen are saved with the section and shown again at the
    // next start; setting the live video up again meanwhile keeps them.
    void overlayChoicesSurviveARestart()
    {
        const TLiveOverlaySettings chosen{.ScaleBar = true, .Grid = true, .GridSpacingUm = 20};
        {
            TOptions options(folder->path());
            options.CapSource = "Analog Grabber";
            TPanel panel(folder->path(), &options);
            panel.live.InitLiveVideo();
            panel.cap.Overlays().SetSettings(chosen);
            panel.live.InitLiveVideo();
            QVERIFY(panel.cap.Overlays().Settings() == chosen);
            QVERIFY(options.LiveImage.ScaleBar && options.LiveImage.Grid && !options.LiveImage.Crosshair);
            QVERIFY(panel.live.SaveCaptureDeviceConfig(folder->path() / "config.xml"));
        }
        // Unlike the test before, no options object is handed on: these are made anew, so the
        // choices can only have come from the folder.
        TOptions options(folder->path());
        TPanel panel(folder->path(), &options);
        panel.live.InitLiveVideo();
        QVERIFY(panel.cap.Overlays().Settings() == chosen);
        QCOMPARE(options.LiveImage.GridSpacingUm, 20.0);
    }

    void kindTwoCardsUseTheirButtons()
    {
        // With the first grabber gone, both devices left are of card kind 2, whose standard and
        // input are set through buttons on the device's page.
        only({1, 2});
        TPanel panel(folder->path());
        panel.options.CapSource = "USB 2.0 Capture";
        panel.live.InitLiveVideo();
        panel.options.LiveImage.TVFormat = 1;
        panel.options.LiveImage.Input = kConnectorSVideo;
        panel.live.ApplyStandardAndInput();
        QVERIFY(IsPageButtonChecked(panel.cap.Graph(), "NTSC"));
        QVERIFY(IsPageButtonChecked(panel.cap.Graph(), "S-Video"));
        // Clears the values set above, so that the NTSC and S-Video found after
        // StoreLiveImageState must have been read from the card's buttons.
        panel.options.LiveImage = {};
        panel.live.StoreLiveImageState();
        QCOMPARE(panel.options.LiveImage.TVFormat, 1);
        QCOMPARE(panel.options.LiveImage.Input, kConnectorSVideo);

        TLiveVideoSettingsPage page(panel.live, panel.cap);
        page.Refresh();
        // For this card the list holds its two buttons, PAL at index 0 and NTSC at index 1, and
        // not the table of TV standards.
        QCOMPARE(page.cbTVFormats->count(), 2);
        QCOMPARE(page.cbTVFormats->currentText(), QStringLiteral("NTSC"));
        QVERIFY(page.rbSVideo->isChecked());
        page.cbTVFormats->setCurrentIndex(0);
        page.cbTVFormatsClick(); // the "PAL" button
        QVERIFY(IsPageButtonChecked(panel.cap.Graph(), "PAL"));

        // The second device of that name is an ordinary one to the page,
        // while the panel still treats it as kind 2.
        page.cbDevices->setCurrentText(QStringLiteral("USB 2.0 Capture (2)"));
        page.cbDevicesClick();
        QCOMPARE(panel.cap.Graph().DeviceName(), std::string("USB 2.0 Capture (2)"));
        QVERIFY(page.cbTVFormats->count() > 2);
        // The kind goes by the name, and "USB 2.0 Capture (2)" still matches the same row in spite
        // of its suffix.
        QCOMPARE(CaptureCardKind(panel.cap.Graph().DeviceName()), 2);
    }

    void slidersShowTheDevice()
    {
        TPanel panel(folder->path());
        panel.options.CapSource = "Analog Grabber";
        panel.live.InitLiveVideo();
        TLiveImagePage page(panel.live);
        // Changed on the graph, past the page, so the slider can show 200 only by reading the
        // device.
        QVERIFY(SetProcAmp(panel.cap.Graph(), TLiveVideo::Brightness, 200));
        page.ReadProcAmp(false);
        QVERIFY(page.tbBrightness->isEnabled());
        QCOMPARE(page.tbBrightness->minimum(), 0);
        QCOMPARE(page.tbBrightness->maximum(), 255);
        // Inverted: 0 + 255 - 200 = 55. The option below holds the device's value, 200, and not
        // the position.
        QCOMPARE(page.tbBrightness->value(), 55);
        QCOMPARE(page.tbBrightness->property("Tag").toInt(), 0);
        QCOMPARE(panel.options.LiveImage.Brightness, 200);

        // The default is 128, so the slider goes to 255 - 128 = 127, and both the device and the
        // options must follow.
        QTest::mouseClick(page.btnDefault, Qt::LeftButton);
        QCOMPARE(page.tbBrightness->value(), 127);
        QCOMPARE(GetProcAmp(panel.cap.Graph(), TLiveVideo::Brightness)->Value, 128);
        QCOMPARE(panel.options.LiveImage.Brightness, 128);

        // The opposite direction: position 55 becomes the value 255 - 55 = 200. QSlider emits
        // valueChanged for setValue too, so no handler is called by hand.
        page.tbContrast->setValue(55); // as the user drags it
        QCOMPARE(GetProcAmp(panel.cap.Graph(), TLiveVideo::Contrast)->Value, 200);
        QCOMPARE(panel.options.LiveImage.Contrast, 200);

        QSignalSpy border(&page, &TLiveImagePage::BorderZoomChanged);
        page.tbBorderZoom->setValue(30);
        QCOMPARE(border.count(), 1);
        QCOMPARE(panel.options.LiveImage.BorderZoom, 30);
    }

    void videoLayoutInThePanel()
    {
        narrowFormat(kNodes[0]);
        TPanel panel(folder->path());
        panel.options.CapSource = "Analog Grabber";
        panel.live.InitLiveVideo();
        panel.live.SetBorderZoom(10);
        // A border zoom of 10 makes the picture 20 pixels taller than the panel: 420 high, 420 x
        // 4/3 = 560 wide, left at (640 - 560) / 2 = 40 and top at -10.
        QCOMPARE(panel.live.VideoBounds(QSize(640, 400)), std::optional<QRect>(QRect(40, -10, 560, 420)));
        panel.live.SetBorderZoom(0);
        // Without zoom the height is the panel's 400 and the width 533.3, rounded to 533; the left
        // edge, (640 - 533.3) / 2 = 53.3, becomes 53.
        QCOMPARE(panel.live.VideoBounds(QSize(640, 400)), std::optional<QRect>(QRect(53, 0, 533, 400)));
    }

    void fullScreenRebuildsTwiceAndRestoresTheWindow()
    {
        // Must be declared before the panel. The control becomes a child of this window, and a
        // QWidget deletes its children, so a window destroyed first would delete a member of
        // TPanel.
        QWidget window;
        TPanel panel(folder->path());
        panel.cap.setParent(&window);
        panel.options.CapSource = "Analog Grabber";
        panel.live.InitLiveVideo();
        window.setGeometry(120, 90, 700, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Read back once the window is exposed, because the window system may place it elsewhere
        // than asked for.
        const QRect before = window.geometry();
        // Created after InitLiveVideo, so the first set-up is not counted: one rebuild for
        // entering full screen and one for leaving it make two.
        QSignalSpy rebuilt(&panel.cap.Graph(), &TCaptureGraph::OnChangeDevice);
        TFullscreenSwitch fullscreen(panel.live);
        bool panelsHidden = false;
        fullscreen.Toggle(&window, [&](bool on) { panelsHidden = on; });
        QVERIFY(fullscreen.IsFullscreen() && panelsHidden);
        QCOMPARE(fullscreen.SavedBounds(), before);
        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(rebuilt.count(), 1);
        QVERIFY(panel.cap.Graph().Previewing());
        fullscreen.Toggle(&window, [&](bool on) { panelsHidden = on; });
        QVERIFY(!fullscreen.IsFullscreen() && !panelsHidden);
        QCOMPARE(rebuilt.count(), 2);
        QVERIFY(!window.windowFlags().testFlag(Qt::FramelessWindowHint));
        // The window system may apply the geometry late, so this comparison is retried while
        // events are processed.
        QTRY_COMPARE(window.geometry(), before);
        QVERIFY(panel.cap.Graph().Previewing());
        QVERIFY(!panel.live.TogglingFullscreen());
    }

    void storedConfigurationIsTakenOrIgnored()
    {
        // The same path that TPanel gives its TLiveVideo, so the section written here is the
        // panel's own.
        const auto file = folder->path() / "config.xml";
        TGraphConfig stored;
        stored.WantPreview = true;
        stored.VCapSource = "Analog Grabber";
        stored.VideoMode.SubType = MEDIASUBTYPE_YUY2;
        stored.VideoMode.Width = 640;
        stored.VideoMode.Height = 480;
        stored.VideoMode.BitCount = 16;
        WriteCaptureDeviceSection(file, TLiveImageProperties{}, stored);
        {
            TPanel panel(folder->path());
            QVERIFY(panel.live.LoadCaptureDeviceConfig(file));
            // The section is accepted, yet the device then runs at 320 x 240 and not at the stored
            // 640 x 480.
            QCOMPARE(panel.cap.Graph().GetCurrentVideoMode()->Width, 320);
            QCOMPARE(panel.cap.Graph().GetCurrentVideoMode()->Height, 240);
        }
        // Only the picture type changes, to RGB24, and that alone makes the section refused
        // although its device is present.
        stored.VideoMode.SubType = MEDIASUBTYPE_RGB24;
        WriteCaptureDeviceSection(file, TLiveImageProperties{}, stored);
        {
            TPanel panel(folder->path());
            QVERIFY(!panel.live.LoadCaptureDeviceConfig(file));
            // A device other than the section's "Analog Grabber", so ending up on it shows that
            // the refused section had no part in the choice.
            panel.options.CapSource = "USB 2.0 Capture";
            panel.live.InitLiveVideo(); // chosen afresh
            QCOMPARE(panel.cap.Graph().DeviceName(), std::string("USB 2.0 Capture"));
        }
        // The type is made acceptable again, which leaves the unknown device name as the only
        // reason for the refusal.
        stored.VideoMode.SubType = MEDIASUBTYPE_YUY2;
        stored.VCapSource = "Not Here";
        WriteCaptureDeviceSection(file, TLiveImageProperties{}, stored);
        TPanel panel(folder->path());
        QVERIFY(!panel.live.LoadCaptureDeviceConfig(file));
    }

    void cancelReturnsToTheStoredDevice()
    {
        TPanel panel(folder->path());
        panel.options.CapSource = "Analog Grabber";
        panel.live.InitLiveVideo();
        TLiveVideoSettingsPage page(panel.live, panel.cap);
        page.Refresh();
        QCOMPARE(page.cbDevices->currentText(), QStringLiteral("Analog Grabber"));
        page.cbDevices->setCurrentText(QStringLiteral("USB 2.0 Capture"));
        // The choice takes effect on the running graph at once, before any Accept. Cancel
        // therefore has to switch the device back and not just drop a selection.
        page.cbDevicesClick();
        QCOMPARE(panel.cap.Graph().DeviceName(), std::string("USB 2.0 Capture"));
        QVERIFY(IsPageButtonChecked(panel.cap.Graph(), "PAL")); // its card defaults
        page.Cancel();
        QCOMPARE(panel.cap.Graph().DeviceName(), std::string("Analog Grabber"));
        QCOMPARE(page.cbDevices->currentText(), QStringLiteral("Analog Grabber"));
        QVERIFY(panel.cap.Graph().Previewing());
    }

    void advancedDialogListsAndOpensTheDevicesPages()
    {
        TPanel panel(folder->path());
        panel.options.CapSource = "Analog Grabber";
        panel.live.InitLiveVideo();
        TfrmGraphConfig dialog;
        dialog.SetCapture(&panel.cap);
        // The dialog does not know TLiveVideo; this connection is what lets its closing reach the
        // program's options at the end of the test.
        connect(&dialog, &TfrmGraphConfig::Closed, &panel.live, &TLiveVideo::GraphConfigClosed);
        dialog.show();
        QStringList names;
        for (int i = 0; i < dialog.lbDialogs->count(); ++i)
            names << dialog.lbDialogs->item(i)->text();
        // The order counts: row 1 is selected below as the crossbar.
        QCOMPARE(names, (QStringList{QStringLiteral("Video Capture Filter"), QStringLiteral("Video Crossbar"),
                                     QStringLiteral("Video Capture Pin")}));
        // Nothing selected: nothing opens (a dialog that did would be closed
        // by the guard from inside its own loop).
        bool opened = false;
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, this, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                opened = true;
                modal->close();
            }
        });
        guard.start(0);
        dialog.btnSetupClick();
        // If no dialog opened, no event loop has run yet, so the guard's timer fires only here;
        // after this the result in `opened` is final.
        QCoreApplication::processEvents();
        QVERIFY(!opened);

        dialog.lbDialogs->setCurrentRow(1); // "Video Crossbar"
        // Queued before btnSetupClick, which does not return while the modal dialog is open. The
        // timer fires inside the dialog's own loop, changes the input and accepts it.
        QTimer::singleShot(0, this, [&] {
            auto* properties = qobject_cast<TfrmDeviceProperties*>(QApplication::activeModalWidget());
            opened = properties != nullptr;
            if (!properties)
                return;
            auto* input = properties->findChild<QComboBox*>(QStringLiteral("cbInput"));
            input->setCurrentIndex(1); // S-Video
            properties->accept();
        });
        dialog.btnSetupClick();
        QVERIFY(opened);
        QCOMPARE(GetCrossbarInput(panel.cap.Graph()), kConnectorSVideo);

        // Closing stores the device's standard as the program's.
        panel.options.VideoFormat = 1;
        QSignalSpy closed(&dialog, &TfrmGraphConfig::Closed);
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        QCOMPARE(closed.count(), 1);
        // The option was set to 1 just before, so 32, the standard the device was given at set-up,
        // can only have been written by the closing.
        QCOMPARE(panel.options.VideoFormat, 32);
        QVERIFY(panel.cap.Graph().Previewing());
    }

    void unpluggedGrabberIsShownNotCrashed()
    {
        TPanel panel(folder->path());
        panel.options.CapSource = "Analog Grabber";
        panel.live.InitLiveVideo();
        panel.cap.resize(320, 240);
        QSignalSpy lost(&panel.cap.Graph(), &TCaptureGraph::OnDeviceLost);
        emulator.Unplug(kNodes[0]);
        // The loss is reported through the event loop, which wait() runs for up to 20 seconds.
        QVERIFY(lost.wait(20000));
        QVERIFY(panel.cap.ShowsDeviceLost());
        // The control paints its note in the contrasting colour over its
        // background, where the picture was.
        const QImage shown = panel.cap.grab().toImage();
        // The corner pixel stands for the background, so the note must not reach it. A pixel
        // counts as lettering when its grey differs by more than 100 of 255.
        const int background = qGray(shown.pixel(0, 0));
        int lettering = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                lettering += std::abs(qGray(shown.pixel(x, y)) - background) > 100;
        QVERIFY2(lettering > 100, "the lost device's note is not on the control");
        panel.live.StoreLiveImageState(); // still answers
        // With the device gone there is no input to read, and -1 takes the place of the connector
        // stored at set-up.
        QCOMPARE(panel.options.LiveImage.Input, -1);
    }

    void simulatedOutputOnThePanel()
    {
        // With all grabbers unplugged the simulated output is the only device, so it is chosen
        // although no CapSource is set.
        only({});
        TVideoSimulator sim("live-panel");
        QVERIFY(sim.Start());
        ::setenv(kVideoSimulatorsVariable, sim.VideoSocket().c_str(), 1);
        TPanel panel(folder->path());
        panel.live.InitLiveVideo();
        QCOMPARE(panel.cap.Graph().DeviceName(), std::string("Wren Analog Video"));
        QCOMPARE(panel.cap.Graph().GetCurrentVideoMode()->Width, 720); // full frames stay
        // The display is switched on before waiting, since the wait below is for a lit picture.
        QVERIFY(sim.Lcd(true));
        panel.cap.resize(320, 240);
        panel.cap.show();
        QVERIFY(!WaitForFrame(panel.cap.Graph(), Lit).isNull());
        // A frame reaching the graph is not yet one on the screen: painting needs the shown
        // control and a running event loop, which this macro provides while it waits.
        QTRY_VERIFY_WITH_TIMEOUT(panel.cap.FramesPainted() > 0, 20000);
    }
};

// Provides main() with a QApplication, which the widgets need. The .moc include has to follow
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(LiveVideoTest)
#include "LiveVideoTest.moc"
