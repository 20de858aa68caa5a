// How the capture graph and the capture control report what goes wrong:
// a message raised while the pipeline is built reaches whoever shows it
// only after that operation returned, it is reported with no lock of the
// graph held, and a grabber pulled out during preview is one loss and no
// message box. Devices: the emulated V4L2 grabbers (preloaded), /dev/video40
// "Analog Grabber".
#include "tests/video/EmulatedGrabber.h"
#include "tests/video/VideoTestSupport.h"
#include "video/gst/SimVideoSource.h"
#include "video/ui/VideoCapture.h"

#include <QTest>
#include <cstdlib>

using namespace pixmira;
using namespace pixmira::test;

class CaptureReportsTest : public QObject {
    Q_OBJECT

private:
    TEmulatedGrabber emulator;
    std::vector<TCaptureMessage> shown;

    // The grabber is listed, then pulled out: making its source fails
    // while the filters are built ("Can't find VCapture:IAMStreamConfig").
    void listThenUnplug(TVideoCapture& cap)
    {
        QCOMPARE(cap.Graph().ListVideoDevices(true).front(), std::string("Analog Grabber"));
        emulator.Unplug("/dev/video40");
    }

private slots:
    void initTestCase()
    {
        if (!emulator.Loaded())
            QFAIL("the emulated V4L2 grabber is not preloaded: run through ctest, whose entry sets LD_PRELOAD");
        ::unsetenv(kVideoSimulatorsVariable);
        TVideoCapture::SetMessageHandler([this](QWidget*, const TCaptureMessage& m) { shown.push_back(m); });
    }

    void init()
    {
        shown.clear();
        for (const char* node : {"/dev/video40", "/dev/video41", "/dev/video42"})
            emulator.Replug(node);
    }

    void messageOfABuildIsShownAfterIt()
    {
        TVideoCapture cap;
        cap.Graph().WantAudio = false;
        cap.Graph().WantCapture = false;
        listThenUnplug(cap);
        cap.Graph().SetDevices("Analog Grabber", "", true);
        QVERIFY(shown.empty()); // nothing is shown inside the build
        QTRY_VERIFY(!shown.empty());
        QCOMPARE(shown.front().Id, TCaptureText::CantFindVideoStreamConfig);
        // Each message once, in the order raised.
        const size_t count = shown.size();
        QCoreApplication::processEvents();
        QCOMPARE(shown.size(), count);
    }

    void messagesAreReportedWithoutTheFrameLock()
    {
        TMessageLog log;
        auto graph = PreviewGraph(log);
        // Whoever takes a message may ask the graph for its frame, which
        // takes the frame lock: a report made under it would never return.
        int asked = 0;
        QObject::connect(graph.get(), &TCaptureGraph::Message, graph.get(), [&] {
            graph->LatestFrame();
            ++asked;
        });
        QCOMPARE(graph->ListVideoDevices(true).front(), std::string("Analog Grabber"));
        emulator.Unplug("/dev/video40");
        graph->SetDevices("Analog Grabber", "", true);
        QVERIFY(log.Has(TCaptureText::CantFindVideoStreamConfig));
        QVERIFY(asked > 0);
    }

    void grabberPulledOutIsOneLossWithoutMessages()
    {
        TVideoCapture cap;
        cap.Graph().WantAudio = false;
        cap.Graph().WantCapture = false;
        cap.Graph().WantBitmaps = false;
        cap.Graph().SetDevices("Analog Grabber", "", true);
        QVERIFY(cap.Graph().Previewing());
        QVERIFY(!FrameAfter(cap.Graph(), 2).isNull());
        QCoreApplication::processEvents();
        shown.clear();
        QSignalSpy lost(&cap.Graph(), &TCaptureGraph::OnDeviceLost);
        QSignalSpy aborted(&cap.Graph(), &TCaptureGraph::OnAborted);
        emulator.Unplug("/dev/video40");
        QVERIFY(lost.wait(20000));
        // Whatever else the vanished source still says comes through the
        // event queue: no second loss comes of it.
        QVERIFY(!lost.wait(500));
        QCOMPARE(lost.count(), 1);
        QCOMPARE(aborted.count(), 0);
        QVERIFY(cap.ShowsDeviceLost());
        QVERIFY2(shown.empty(), shown.empty() ? "" : shown.front().Text.c_str());
    }
};

QTEST_MAIN(CaptureReportsTest)
#include "CaptureReportsTest.moc"
