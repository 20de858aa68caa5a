// The capture graph on v4l2src against the emulated V4L2 grabber: the calls
// v4l2src really makes, the TV standard and input, the picture controls, the
// camera's live output through the grabber, and the grabber unplugged during
// preview. Devices (preloaded emulator): /dev/video40 "Analog Grabber",
// /dev/video41 and /dev/video42 "USB 2.0 Capture".
#include "tests/video/EmulatedGrabber.h"
#include "tests/video/VideoTestSupport.h"
#include "video/CaptureCards.h"
#include "video/gst/CaptureHelpers.h"
#include "video/gst/SimVideoSource.h"

#include <QTest>
#include <cstdlib>

using namespace pixmira;
using namespace pixmira::test;

// Runs the capture graph on GStreamer's v4l2src, with a library preloaded into the test process
// answering in place of video devices. initTestCase() gives up without that library and clears the
// simulator variable, so that the list holds the emulated grabbers alone; init() plugs all three
// in again before each test. The tests change standard, input and picture controls through helper
// functions that take the graph, then check both the values read back and the frames that arrive.
// The emulator counts the calls made to it, which shows what v4l2src really does.
class CaptureGraphV4L2Test : public QObject {
    Q_OBJECT

private:
    TEmulatedGrabber emulator;
    TMessageLog log;

    // An empty name gives a graph with no device selected.
    std::unique_ptr<TCaptureGraph> graphOn(const std::string& device) { return PreviewGraph(log, device); }

private slots:
    void initTestCase()
    {
        // Preloading happens when a process starts, so it cannot be made up for here. A failure in
        // initTestCase() keeps Qt Test from running any of the tests.
        if (!emulator.Loaded())
            QFAIL("the emulated V4L2 grabber is not preloaded: run through ctest, whose entry sets LD_PRELOAD");
        ::unsetenv(kVideoSimulatorsVariable);
    }

    void init()
    {
        log.Messages.clear();
        ::unsetenv("PIXMIRA_V4L2EMU_SOURCE");
        // A test that fails between unplugging and plugging in again would otherwise leave the
        // later ones without their device.
        for (const char* node : {"/dev/video40", "/dev/video41", "/dev/video42"})
            emulator.Replug(node);
    }

    void nodesAreFoundAndV4l2srcUsesThem()
    {
        auto graph = graphOn("");
        const auto names = graph->ListVideoDevices(true);
        QCOMPARE(names, (std::vector<std::string>{"Analog Grabber", "USB 2.0 Capture", "USB 2.0 Capture (2)"}));
        // Taken before the device is selected, so that the comparison below counts only buffers
        // fetched by this preview.
        const long dequeued = emulator.Calls("VIDIOC_DQBUF");
        graph->SetDevices("USB 2.0 Capture (2)", "", true);
        QVERIFY2(graph->Previewing(), log.FirstDetail().c_str());
        QCOMPARE(graph->VideoDevice()->Path, std::string("/dev/video42"));
        GstElement* source = gst_bin_get_by_name(GST_BIN(graph->Pipeline()), "VideoSource");
        QVERIFY(source != nullptr);
        // "VideoSource" is just the name given to the element; its factory tells what kind of
        // element it is.
        QCOMPARE(QString::fromUtf8(GST_OBJECT_NAME(gst_element_get_factory(source))), QStringLiteral("v4l2src"));
        gst_object_unref(source);
        QVERIFY(!FrameAfter(*graph, 3).isNull());
        // What v4l2src does with a device node: checks it with stat, opens it
        // with the C library's open, asks with ioctl, maps its buffers and
        // waits with poll; it reads nothing.
        for (const char* kind : {"stat", "open", "ioctl", "mmap", "poll", "VIDIOC_QUERYCAP", "VIDIOC_S_FMT",
                                 "VIDIOC_REQBUFS", "VIDIOC_STREAMON"})
            QVERIFY2(emulator.Calls(kind) > 0, kind);
        QVERIFY(emulator.Calls("VIDIOC_DQBUF") > dequeued);
        QCOMPARE(emulator.Calls("read"), 0L);
        // This 2 is the kind of card, not the number in the name: the added " (2)" must not hinder
        // the recognition.
        QCOMPARE(CaptureCardKind(graph->DeviceName()), 2);
    }

    void standardAndInputOfTheGrabber()
    {
        auto graph = graphOn("Analog Grabber");
        QVERIFY(graph->Previewing());
        // 16 goes with frames of 576 lines, and 1, listed below as NTSC-M, with 480.
        QCOMPARE(GetTVStandard(*graph), 16);
        QCOMPARE(GetCrossbarInput(*graph), kConnectorComposite);
        QVERIFY(!WaitForFrame(*graph, [](const QImage& i) { return i.height() == 576; }).isNull());
        // NTSC while previewing: the grabber refuses under a running stream,
        // so the preview stops for it; the frames have 480 lines then.
        QVERIFY(SetTVStandard(*graph, 1));
        // The preview is already back when SetTVStandard() returns; the caller need not restart
        // it.
        QVERIFY(graph->Previewing());
        QCOMPARE(GetTVStandard(*graph), 1);
        QVERIFY(!WaitForFrame(*graph, [](const QImage& i) { return i.height() == 480; }).isNull());
        const auto standards = ListTVStandards(*graph);
        // The comparison is exact, and the name in the list ends with two spaces.
        QVERIFY(std::find_if(standards.begin(), standards.end(),
                             [](const auto& s) { return s.first == "NTSC-M  " && s.second == 1; }) != standards.end());
        QVERIFY(RouteCrossbarInput(*graph, kConnectorSVideo));
        QCOMPARE(GetCrossbarInput(*graph), kConnectorSVideo);
        QVERIFY(!RouteCrossbarInput(*graph, 12)); // no input of the decoder's type
        // A refused input leaves the one chosen before in place.
        QCOMPARE(GetCrossbarInput(*graph), kConnectorSVideo);
        QVERIFY(SetTVStandard(*graph, 16));
        QVERIFY(!WaitForFrame(*graph, [](const QImage& i) { return i.height() == 576; }).isNull());
        QVERIFY(!SetTVStandard(*graph, 0));
    }

    void pictureControlsOnTheSliders()
    {
        auto graph = graphOn("Analog Grabber");
        QVERIFY(HasProcAmp(*graph));
        QVERIFY(SetProcAmp(*graph, 0, 200));
        const auto range = GetProcAmp(*graph, 0);
        QVERIFY(range);
        QCOMPARE(range->Min, 0);
        QCOMPARE(range->Max, 255);
        QCOMPARE(range->Default, 128);
        QCOMPARE(range->Value, 200);
        // The slider counts from the other end of the range: 255 - 200 = 55. With true as the last
        // argument it takes the default instead of the present value: 255 - 128 = 127.
        QCOMPARE(InitProcAmpSlider(*graph, {}, 0, false).Position, 55);
        QCOMPARE(InitProcAmpSlider(*graph, {}, 0, true).Position, 127);
        QCOMPARE(GetProcAmp(*graph, 2)->Min, -128); // hue
        // For a control the grabber does not offer, the slider comes back disabled.
        QVERIFY(!InitProcAmpSlider(*graph, {}, 7, false).Enabled);
    }

    void kindTwoButtonsAreTheStandardAndTheInput()
    {
        auto graph = graphOn("USB 2.0 Capture");
        QVERIFY(IsPageButtonChecked(*graph, "PAL"));
        QVERIFY(!IsPageButtonChecked(*graph, "NTSC"));
        QVERIFY(IsPageButtonChecked(*graph, "Composite Video"));
        QVERIFY(ClickPageButton(*graph, "NTSC"));
        QVERIFY(ClickPageButton(*graph, "S-Video"));
        QVERIFY(IsPageButtonChecked(*graph, "NTSC") && !IsPageButtonChecked(*graph, "PAL"));
        QVERIFY(IsPageButtonChecked(*graph, "S-Video") && !IsPageButtonChecked(*graph, "Composite Video"));
        // The buttons and the standard functions work on the same setting, so a click on "NTSC" is
        // read back here as 1.
        QCOMPARE(GetTVStandard(*graph), 1);
        QVERIFY(!ClickPageButton(*graph, "SECAM"));
        // Its defaults: PAL and composite; RGB24 is beyond this grabber.
        QVERIFY(!ApplyCardDefaults(*graph));
        // The false result above does not undo the rest: standard and input have both returned
        // from NTSC and S-Video.
        QVERIFY(IsPageButtonChecked(*graph, "PAL") && IsPageButtonChecked(*graph, "Composite Video"));
        QVERIFY(graph->Previewing());
    }

    void liveOutputOfTheCameraThroughTheGrabber()
    {
        // Declared before the graph, so the camera outlives the grabber's use of its picture. It
        // does not appear as a device of its own here, because the simulator variable stays unset.
        TVideoSimulator sim("v4l2-lcd");
        QVERIFY(sim.Start());
        ::setenv("PIXMIRA_V4L2EMU_SOURCE", sim.VideoSocket().c_str(), 1);
        auto graph = graphOn("Analog Grabber");
        QVERIFY(graph->Previewing());
        QVERIFY(!WaitForFrame(*graph, Dark).isNull());
        QVERIFY(sim.Lcd(true));
        QVERIFY(!WaitForFrame(*graph, Lit).isNull());
        QVERIFY(sim.Lcd(false));
        QVERIFY(!WaitForFrame(*graph, Dark).isNull());
    }

    void unpluggedDuringPreview()
    {
        auto graph = graphOn("Analog Grabber");
        // Waits for real frames first, so that the grabber is pulled out of a running stream.
        QVERIFY(!FrameAfter(*graph, 2).isNull());
        QSignalSpy lost(graph.get(), &TCaptureGraph::OnDeviceLost);
        emulator.Unplug("/dev/video40");
        QVERIFY(lost.wait(20000));
        QVERIFY(!graph->Previewing());
        // -1 means that there is no input to read; the test without any device expects the same.
        QCOMPARE(GetCrossbarInput(*graph), -1);
        // Plugged in again, the same device previews after a new selection.
        emulator.Replug("/dev/video40");
        graph->SetDevices("Analog Grabber", "", true);
        QVERIFY(graph->Previewing());
        QVERIFY(!FrameAfter(*graph, 2).isNull());
    }

    void withoutDeviceNothingIsTuned()
    {
        auto graph = graphOn("");
        QCOMPARE(GetCrossbarInput(*graph), -1);
        QVERIFY(!RouteCrossbarInput(*graph, kConnectorComposite));
        // With no device there is no standard to read, and 32 is the fixed answer for that case.
        QCOMPARE(GetTVStandard(*graph), 32);
        QVERIFY(!HasProcAmp(*graph));
        QVERIFY(!graph->BuildGraph());
    }
};

QTEST_MAIN(CaptureGraphV4L2Test)
#include "CaptureGraphV4L2Test.moc"
