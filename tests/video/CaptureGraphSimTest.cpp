// The capture graph against the simulated camera's analogue output: device
// list, preview, the camera's live output and zoom, modes and frame rates,
// the frame grabber, deinterlacing, capture to an AVI file, the dialogs on
// offer, the device vanishing, and the camera panel's live-video logic on a
// graph of its own.
#include "tests/video/VideoTestSupport.h"
#include "video/LiveVideo.h"
#include "video/gst/CaptureHelpers.h"
#include "video/gst/SimVideoSource.h"

#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

using namespace pixmira;
using namespace pixmira::test;

// Drives the capture graph with a simulated camera as its video source. init() starts a new
// simulator before each test and puts its socket into the environment variable through which the
// graph finds it; cleanup() ends it. The tests choose options, select the device, and then watch
// frames, signals and the messages collected in the log. Options that shape the pipeline have to
// be set before it is built, and SetDevices with true as its last argument builds it and starts
// the preview. Results arrive through the event loop, so the tests wait for them with a time
// limit.
class CaptureGraphSimTest : public QObject {
    Q_OBJECT

private:
    // Replaced for every test, so that a zoom, a lit output or a killed camera does not carry over
    // into the next one.
    std::unique_ptr<TVideoSimulator> sim;
    // One log serves all tests and is handed to every graph; init() empties it so that
    // hasMessage() sees the present test only.
    TMessageLog log;

    // For tests that set options first: no device is selected yet, and they call SetDevices
    // themselves.
    std::unique_ptr<TCaptureGraph> newGraph() { return PreviewGraph(log); }
    bool hasMessage(TCaptureText text) const { return log.Has(text); }
    std::unique_ptr<TCaptureGraph> previewing() { return PreviewGraph(log, "Wren Analog Video"); }

private slots:
    void init()
    {
        log.Messages.clear();
        sim = std::make_unique<TVideoSimulator>(QTest::currentTestFunction());
        // When this check fails, Qt Test does not run the test function that would follow.
        QVERIFY(sim->Start());
        ::setenv(kVideoSimulatorsVariable, sim->VideoSocket().c_str(), 1);
    }

    // Runs when the test function has returned, after a failed check too, so the test's local
    // graph is already gone when its camera ends.
    void cleanup() { sim.reset(); }

    void secondDeviceOfTheSameNameIsNumbered()
    {
        TVideoSimulator other("second");
        QVERIFY(other.Start());
        ::setenv(kVideoSimulatorsVariable, (sim->VideoSocket() + ":" + other.VideoSocket()).c_str(), 1);
        // Made after both sockets are in the variable, joined by a colon. Numbering follows their
        // order there, so " (2)" has to lead to the socket of `other`.
        auto graph = newGraph();
        const auto names = graph->ListVideoDevices(true);
        QVERIFY(std::count(names.begin(), names.end(), "Wren Analog Video") == 1);
        QVERIFY(std::count(names.begin(), names.end(), "Wren Analog Video (2)") == 1);
        graph->SetDevices("Wren Analog Video (2)", "", true);
        QCOMPARE(graph->DeviceName(), std::string("Wren Analog Video (2)"));
        QCOMPARE(graph->VideoDevice()->Path, other.VideoSocket());
        QVERIFY(graph->Previewing());
        QVERIFY(!FrameAfter(*graph, 2).isNull());
    }

    void previewFollowsTheLiveOutputAndTheZoom()
    {
        auto graph = previewing();
        QVERIFY2(graph->Previewing(), log.FirstDetail().c_str());
        // The camera starts with its output off: black.
        QVERIFY(!WaitForFrame(*graph, Dark).isNull());
        QVERIFY(sim->Lcd(true));
        const QImage wide = WaitForFrame(*graph, Lit);
        QVERIFY(!wide.isNull());
        // Zoomed in, the scale's ticks and cells are three times as large:
        // the pictures differ in much more than noise.
        const auto differs = [&wide](const QImage& image) {
            // Pixels can only be compared between pictures of one size; a frame of another size
            // counts as not different, and the wait goes on.
            if (image.size() != wide.size())
                return false;
            double difference = 0;
            for (int y = 0; y < wide.height(); y += 4)
                for (int x = 0; x < wide.width(); x += 4)
                    difference += std::abs(qGreen(wide.pixel(x, y)) - qGreen(image.pixel(x, y)));
            // The mean difference in green over every fourth pixel of every fourth row. A frame of
            // 720 by 576 gives 180 * 144 = 25920 samples, whose differences must add up to more
            // than 77760.
            return difference / ((wide.width() / 4) * (wide.height() / 4)) > 3;
        };
        // Tests the measure itself: a picture against itself gives 0, so a hit further down comes
        // from a changed picture.
        QVERIFY(!differs(wide));
        QVERIFY(sim->Zoom(213));
        QVERIFY(!WaitForFrame(*graph, differs).isNull());
        // Off again, as during a capture, and on again.
        QVERIFY(sim->Lcd(false));
        QVERIFY(!WaitForFrame(*graph, Dark).isNull());
        QVERIFY(sim->Lcd(true));
        QVERIFY(!WaitForFrame(*graph, Lit).isNull());
    }

    void modesComeFromTheSourceCaps()
    {
        auto graph = previewing();
        QVERIFY(graph->VideoModeCount() >= 20);
        // The place of a mode in the list is not fixed, so the index is searched for; -1 means
        // that the device does not offer it.
        int small = -1;
        for (int i = 0; i < graph->VideoModeCount(); ++i) {
            const TVideoMode mode = graph->GetVideoMode(i);
            QVERIFY(mode.MaxFrameRate == 25 && mode.MinFrameRate == 1);
            if (mode.SubType == MEDIASUBTYPE_YUY2 && mode.Width == 320 && mode.Height == 240)
                small = i;
        }
        QVERIFY(small >= 0);
        QVERIFY(graph->SetVideoMode(small));
        // Choosing a mode takes the graph down. Nothing runs until StartPreview() builds it again
        // with the new size.
        QVERIFY(!graph->Built());
        QVERIFY(graph->StartPreview());
        QVERIFY(!WaitForFrame(*graph, [](const QImage& i) { return i.size() == QSize(320, 240); }).isNull());
        // The device keeps its format, as a driver does.
        graph.reset();
        // The reset comes first because the right side of an assignment is evaluated first:
        // without it the new graph would be set up while the old one still held the device.
        graph = previewing();
        // Nobody asked this second graph for a size, so the 320 can only have come from the
        // device.
        QCOMPARE(graph->GetCurrentVideoMode()->Width, 320);

        // SetCapMode: the full PAL frame in RGB24.
        graph->TearDownGraph();
        // Set while the graph is down, and stronger than the 320 by 240 mode chosen before, as the
        // frame size below shows.
        graph->SetCapMode = true;
        QVERIFY(graph->StartPreview());
        QVERIFY(!WaitForFrame(*graph, [](const QImage& i) { return i.size() == QSize(720, 576); }).isNull());

        // A configuration whose mode the device lacks keeps the current one.
        graph->SetCapMode = false;
        QVERIFY(graph->SetVideoMode(small));
        QVERIFY(graph->StartPreview());
        TGraphConfig config;
        // Starting from the graph's present settings leaves the width as the only difference.
        graph->ReadConfig(config);
        config.VideoMode.Width = 1000;
        graph->ApplyConfig(config);
        QCOMPARE(graph->GetCurrentVideoMode()->Width, 320);
        QVERIFY(graph->Previewing());
    }

    void frameRateIsForcedWithinTheDevicesRange()
    {
        auto graph = newGraph();
        // The limits hold before any device is selected. Both 0 and 60 become 25, so a rate of 0
        // is not raised to the lower limit of 1; 12.5 lies within the range and stays.
        for (const auto& [asked, kept] : std::vector<std::pair<double, double>>{{0, 25}, {60, 25}, {12.5, 12.5}}) {
            graph->SetFrameRate(asked);
            QCOMPARE(graph->FrameRate(), kept);
        }
        // Switched on before the device is selected, because the filter examined below is created
        // together with the pipeline.
        graph->UseFrameRate = true;
        graph->SetFrameRate(5);
        graph->SetDevices("Wren Analog Video", "", true);
        QVERIFY(graph->Previewing());
        // Returns a reference of the caller's own, which is given back below; the pipeline keeps
        // its own one. The same goes for the caps read from the filter.
        GstElement* filter = gst_bin_get_by_name(GST_BIN(graph->Pipeline()), "VCapFilter");
        QVERIFY(filter != nullptr);
        GstCaps* caps = nullptr;
        g_object_get(filter, "caps", &caps, nullptr);
        int n = 0, d = 0;
        // The structure belongs to the caps, so it has to be read before they are released.
        QVERIFY(gst_structure_get_fraction(gst_caps_get_structure(caps, 0), "framerate", &n, &d));
        // The factor 1.0 keeps the division out of whole numbers: 25/2 would otherwise come out as
        // 12.
        QCOMPARE(n * 1.0 / d, 5.0);
        gst_caps_unref(caps);
        gst_object_unref(filter);
        QVERIFY(!FrameAfter(*graph, 2).isNull());

        // 50 frames a second are beyond PAL: both messages, and the mode's rate.
        graph->TearDownGraph();
        // UseFrameRate is still on, so the build tries to force 50. Failing at that is reported
        // but does not stop the preview.
        graph->SetFrameRate(50);
        QVERIFY(graph->StartPreview());
        QVERIFY(hasMessage(TCaptureText::CantSetPreviewFrameRate));
        QVERIFY(hasMessage(TCaptureText::CantSetCaptureFrameRate));
    }

    void grabberDeliversRequestedBitmaps()
    {
        auto graph = newGraph();
        graph->WantBitmaps = true;
        graph->BitmapPixelFormat = TBitmapPixelFormat::Bits24;
        // Both spies are connected before the device is selected, so no early signal is missed.
        QSignalSpy rendered(graph.get(), &TCaptureGraph::OnFrameRendered);
        QSignalSpy grabbed(graph.get(), &TCaptureGraph::OnBitmapGrabbed);
        graph->SetDevices("Wren Analog Video", "", true);
        QVERIFY(rendered.wait(20000));
        QCOMPARE(grabbed.count(), 0); // nothing asked for, nothing grabbed
        graph->RequestBitmap();
        // wait() sees only signals that come while it runs the event loop, so the bitmap has to
        // arrive after RequestBitmap() has returned.
        QVERIFY(grabbed.wait(20000));
        // The first front() is the first emission of the signal, the second its first argument.
        const QImage bitmap = grabbed.front().front().value<QImage>();
        QCOMPARE(bitmap.format(), QImage::Format_BGR888);
        QCOMPARE(bitmap.size(), QSize(graph->GetCurrentVideoMode()->Width, graph->GetCurrentVideoMode()->Height));
    }

    void deinterlacingWithoutCapture()
    {
        auto graph = newGraph();
        // Set before the device is selected; finding the element by its name in the pipeline
        // proves that the build took the option into account.
        graph->UseDeinterlace = true;
        graph->SetDevices("Wren Analog Video", "", true);
        GstElement* deinterlace = gst_bin_get_by_name(GST_BIN(graph->Pipeline()), "DeinterlaceFilter");
        QVERIFY(deinterlace != nullptr);
        gst_object_unref(deinterlace);
        QVERIFY(!FrameAfter(*graph, 2).isNull());
    }

    void captureOfTwoSecondsIsAnAviOthersRead()
    {
        // Deletes the folder with its files at the end of the test. It is declared before the
        // graph, so the graph goes first.
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("clip.avi"));
        const QString temporary = folder.filePath(QStringLiteral("captemp.avi"));
        auto graph = newGraph();
        graph->WantCapture = true;
        graph->CaptureFileName = target.toStdString();
        graph->UseTempFile = true;
        graph->TempCaptureFileName = temporary.toStdString();
        graph->DoPreallocFile = true;
        // Counted in units of 2^20 bytes: 64 << 20 = 67108864, the bound that the finished file
        // must stay below.
        graph->PreallocFileSize = 64;
        graph->UseTimeLimit = true;
        // In seconds. The test never stops the capture itself, so the stop signal it waits for
        // comes from this limit.
        graph->TimeLimit = 2;
        graph->SetDevices("Wren Analog Video", "", true);
        QVERIFY(graph->Previewing());
        QVERIFY(sim->Lcd(true));
        // Building or previewing does not touch the files.
        QVERIFY(!QFile::exists(temporary) && !QFile::exists(target));
        QSignalSpy stopped(graph.get(), &TCaptureGraph::OnStopCapture);
        QSignalSpy progress(graph.get(), &TCaptureGraph::OnCaptureProgress);
        QVERIFY(graph->StartCapture());
        QVERIFY(graph->Capturing());
        QVERIFY(stopped.wait(30000));
        QVERIFY(!graph->Capturing());
        QVERIFY(graph->Previewing()); // the preview goes on
        // When the stop signal is out, the recording must already be in place under its final name
        // and the temporary file gone.
        QVERIFY(!QFile::exists(temporary));
        QVERIFY(QFile::exists(target));
        // The reserve is given back: the file is what was written.
        QVERIFY(QFileInfo(target).size() < 64ll << 20);
        // back() needs at least one emission, so the capture must have reported progress. Two
        // seconds at 25 frames a second make about 50 frames; the bound of 10 leaves room for a
        // slow machine.
        const auto last = progress.back().front().value<TCaptureProgress>();
        QVERIFY(last.FramesDelivered > 10);

        QProcess discoverer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The tool is a separate program and is started without the libraries preloaded into the
        // test; the test's own environment stays as it is.
        env.remove(QStringLiteral("LD_PRELOAD"));
        discoverer.setProcessEnvironment(env);
        discoverer.start(QStringLiteral("gst-discoverer-1.0"), {target});
        // False as well when the program could not be started, so gst-discoverer-1.0 has to be on
        // the PATH.
        QVERIFY(discoverer.waitForFinished(60000));
        const QString report = QString::fromUtf8(discoverer.readAllStandardOutput());
        QVERIFY2(report.contains(QLatin1String("Duration:")), qPrintable(report));
        QVERIFY2(report.contains(QLatin1String("video/x-raw")) || report.contains(QLatin1String("Raw")) ||
                     report.contains(QLatin1String("YUY2")) || report.contains(QLatin1String("video")),
                 qPrintable(report));
        const QRegularExpression duration(QStringLiteral("Duration: (\\d+):(\\d+):(\\d+\\.\\d+)"));
        const auto match = duration.match(report);
        QVERIFY(match.hasMatch());
        // Hours, minutes and seconds put together: "0:00:02.040000000" gives 0 * 3600 + 0 * 60 +
        // 2.04 = 2.04, well within the bounds below.
        const double seconds =
            match.captured(1).toDouble() * 3600 + match.captured(2).toDouble() * 60 + match.captured(3).toDouble();
        QVERIFY2(seconds > 1.0 && seconds < 4.0, qPrintable(report));
    }

    void captureWithoutFileNameIsRefused()
    {
        auto graph = newGraph();
        graph->WantCapture = true;
        graph->CaptureFileName.clear();
        graph->SetDevices("Wren Analog Video", "", true);
        QVERIFY(!graph->Built());
        QVERIFY(hasMessage(TCaptureText::CaptureFileNameRequired));
        // The check before this one has shown that the log is not empty, so back() is valid. The
        // refusal must also be the latest message.
        QCOMPARE(QString::fromStdString(log.Messages.back().Text), QStringLiteral("Capture filename required!"));
    }

    void dialogsOnOffer()
    {
        auto graph = previewing();
        const auto offered = graph->AvailableDialogs();
        // Compares whole sets, so one dialog too many fails as surely as one missing.
        QCOMPARE(offered, (std::set<TGraphDialog>{TGraphDialog::VideoCaptureFilter, TGraphDialog::VideoCrossbar,
                                                  TGraphDialog::VideoCapturePin}));
        QVERIFY(!graph->BeginDialog(TGraphDialog::AudioCrossbar));
        QVERIFY(!graph->BeginDialog(TGraphDialog::TVAudio));
        QVERIFY(graph->BeginDialog(TGraphDialog::VideoCapturePin));
        QVERIFY(!graph->Built()); // the pin's dialog needs the graph down
        // The counterpart of BeginDialog: it builds the graph again and brings the preview back.
        graph->EndDialog(TGraphDialog::VideoCapturePin);
        QVERIFY(graph->Previewing());
    }

    void vanishingDeviceIsReportedOnce()
    {
        auto graph = previewing();
        // Makes sure that frames are flowing, so that the loss hits a running preview.
        QVERIFY(!FrameAfter(*graph, 2).isNull());
        QSignalSpy lost(graph.get(), &TCaptureGraph::OnDeviceLost);
        QSignalSpy aborted(graph.get(), &TCaptureGraph::OnAborted);
        sim->Kill();
        QVERIFY(lost.wait(20000));
        QVERIFY(!graph->Previewing());
        // A lost device and an aborted graph are separate signals, and a listener gets only the
        // first one here.
        QCOMPARE(aborted.count(), 0);
        // Still usable: starting again reports that it cannot run.
        log.Messages.clear();
        QVERIFY(!graph->StartPreview());
        QVERIFY(hasMessage(TCaptureText::CantRunPreviewGraph));
        QCOMPARE(lost.count(), 1);
    }

    // The panel's live-video logic needs nothing but the graph: this test
    // links no widgets and opens no window.
    void liveVideoSetsUpTheOutputOnTheGraphAlone()
    {
        auto graph = newGraph();
        // Switched on so that the check after the construction of TLiveVideo can show that it
        // switches them off.
        graph->WantCapture = true;
        graph->WantBitmaps = true;
        QTemporaryDir folder;
        const std::filesystem::path data = folder.path().toStdString();
        TOptions options(data);
        // Declared after the graph and the options it works on, so it is destroyed before them.
        TLiveVideo live(*graph, options, data / "config.xml");
        QVERIFY(!graph->WantCapture && !graph->WantBitmaps && !graph->WantAudio && graph->WantPreview);
        QSignalSpy layout(&live, &TLiveVideo::LayoutChanged);
        // The test never calls SetDevices: with a new, empty data folder, this call has to find
        // the camera, select it, start the preview and note its name in the options.
        live.InitLiveVideo();
        QVERIFY(!live.NoVideo());
        QCOMPARE(graph->DeviceName(), std::string("Wren Analog Video"));
        QCOMPARE(options.CapSource, graph->DeviceName());
        QVERIFY2(graph->Previewing(), log.FirstDetail().c_str());
        QVERIFY(!FrameAfter(*graph, 2).isNull());
        QVERIFY(layout.count() > 0);
        QVERIFY(live.VideoBounds(QSize(640, 480)).has_value());
        QVERIFY(live.SaveCaptureDeviceConfig(data / "config.xml"));
    }
};

QTEST_MAIN(CaptureGraphSimTest)
#include "CaptureGraphSimTest.moc"
