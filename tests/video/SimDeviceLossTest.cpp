// The capture graph on a simulated output whose sender goes away while its
// listener still takes connections into the backlog, as a simulator does
// while it shuts down: the device is reported lost, not the preview broken.
#include "tests/video/HostileVideoServer.h"
#include "tests/video/VideoTestSupport.h"
#include "video/gst/SimVideoSource.h"

#include <QTest>
#include <atomic>
#include <cstdlib>

using namespace pixmira;
using namespace pixmira::test;

class SimDeviceLossTest : public QObject {
    Q_OBJECT

private slots:
    void senderGoneWhileTheListenerLingersIsALostDevice()
    {
        std::atomic<bool> gone{false};
        THostileVideoServer server("lingering");
        // Every connection (the device list's probes and the stream) gets
        // frames at the signal's pace until the sender goes.
        QVERIFY(server.Serve([&](THostileConnection& c, int) {
            if (!c.ReadRequest())
                return;
            for (uint32_t i = 0; !gone && c.SendFrame({.Width = 64, .Height = 48, .Sequence = i}); ++i)
                if (!c.Pause(40))
                    return;
            if (gone)
                server.StopAccepting();
        }));
        ::setenv(kVideoSimulatorsVariable, server.Path().c_str(), 1);
        TMessageLog log;
        auto graph = PreviewGraph(log, "Wren Analog Video");
        QVERIFY2(graph->Previewing(), log.FirstDetail().c_str());
        QVERIFY(!FrameAfter(*graph, 2).isNull());
        QSignalSpy lost(graph.get(), &TCaptureGraph::OnDeviceLost);
        QSignalSpy aborted(graph.get(), &TCaptureGraph::OnAborted);
        gone = true;
        QVERIFY(lost.wait(20000));
        QCOMPARE(aborted.count(), 0);
        QVERIFY(!graph->Previewing());
        ::unsetenv(kVideoSimulatorsVariable);
    }
};

QTEST_MAIN(SimDeviceLossTest)
#include "SimDeviceLossTest.moc"
