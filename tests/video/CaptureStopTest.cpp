// Ending a capture to file: StopCapture returns at once and the capture is
// reported stopped when the file's end has reached it; a graph torn down
// under a running capture still leaves a finished file. A finished AVI
// carries its index ("idx1"), which the multiplexer writes at the stream's
// end. Device: the emulated V4L2 grabber /dev/video40 "Analog Grabber"
// (preloaded), showing colour bars.
#include "../config/TempFolder.h"
#include "tests/video/EmulatedGrabber.h"
#include "tests/video/VideoTestSupport.h"
#include "video/gst/SimVideoSource.h"

#include <QFile>
#include <QTest>
#include <cstdlib>

using namespace pixmira;
using namespace pixmira::test;

namespace {

bool finishedAvi(const std::filesystem::path& file)
{
    QFile avi(QString::fromStdString(file.string()));
    if (!avi.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = avi.readAll();
    return bytes.startsWith("RIFF") && bytes.contains("idx1");
}

} // namespace

class CaptureStopTest : public QObject {
    Q_OBJECT

private:
    TEmulatedGrabber emulator;
    TMessageLog log;
    std::unique_ptr<test::TempFolder> folder;

    // A graph capturing to capture.avi, frames already written.
    std::unique_ptr<TCaptureGraph> capturing()
    {
        auto graph = PreviewGraph(log);
        graph->WantCapture = true;
        graph->CaptureFileName = (folder->path() / "capture.avi").string();
        graph->SetDevices("Analog Grabber", "", true);
        if (!graph->Previewing() || !graph->StartCapture())
            return nullptr;
        QSignalSpy progress(graph.get(), &TCaptureGraph::OnCaptureProgress);
        while (progress.wait(20000))
            if (progress.back().front().value<TCaptureProgress>().FramesDelivered >= 3)
                return graph;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        if (!emulator.Loaded())
            QFAIL("the emulated V4L2 grabber is not preloaded: run through ctest, whose entry sets LD_PRELOAD");
        ::unsetenv(kVideoSimulatorsVariable);
        ::unsetenv("PIXMIRA_V4L2EMU_SOURCE");
    }

    void init()
    {
        log.Messages.clear();
        folder = std::make_unique<test::TempFolder>();
        emulator.Replug("/dev/video40");
    }

    void cleanup() { folder.reset(); }

    void stopReturnsAndTheFileIsFinishedAfter()
    {
        auto graph = capturing();
        QVERIFY(graph);
        QSignalSpy stopped(graph.get(), &TCaptureGraph::OnStopCapture);
        QVERIFY(graph->StopCapture());
        QCOMPARE(stopped.count(), 0); // the window did not wait for the file's end
        QVERIFY(stopped.wait(20000));
        QCOMPARE(stopped.count(), 1);
        QVERIFY(!graph->Capturing());
        QVERIFY(graph->Previewing());
        QVERIFY(finishedAvi(folder->path() / "capture.avi"));
        QVERIFY2(!log.Has(TCaptureText::CantStopGraph), log.FirstDetail().c_str());
        // A second stop, and the note of the first stop's end, change nothing.
        QVERIFY(graph->StopCapture());
        QVERIFY(!stopped.wait(300));
        QCOMPARE(stopped.count(), 1);
    }

    void graphTornDownUnderACapture()
    {
        auto graph = capturing();
        QVERIFY(graph);
        QSignalSpy stopped(graph.get(), &TCaptureGraph::OnStopCapture);
        graph->TearDownGraph();
        QCOMPARE(stopped.count(), 1);
        QVERIFY(!graph->Capturing() && !graph->Built());
        QVERIFY(finishedAvi(folder->path() / "capture.avi"));
        graph.reset(); // and nothing of it arrives later
        QCoreApplication::processEvents();
    }
};

QTEST_MAIN(CaptureStopTest)
#include "CaptureStopTest.moc"
