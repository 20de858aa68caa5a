// Rebuilding the live video's pipeline again and again, through the paths the
// panel and the settings dialog take (full screen and back, "Restore", the
// dialog shown and cancelled, another device chosen and cancelled), leaves
// the process's file descriptors, threads and GStreamer objects where they
// were; a pipeline whose source waits for a simulator that stopped answering
// comes down all the same. Devices: the emulated V4L2 grabbers (preloaded),
// /dev/video40 "Analog Grabber" and /dev/video41 "USB 2.0 Capture", and the
// simulated output.
#include "../config/TempFolder.h"
#include "tests/video/EmulatedGrabber.h"
#include "tests/video/VideoTestSupport.h"
#include "video/LiveVideo.h"
#include "video/gst/SimVideoSource.h"
#include "video/ui/FullscreenSwitch.h"
#include "video/ui/LiveVideoSettingsPage.h"
#include "video/ui/VideoCapture.h"

#include <QComboBox>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gst/base/gstbasesrc.h>
#include <map>
#include <string>

using namespace pixmira;
using namespace pixmira::test;

namespace {

int entriesIn(const char* folder)
{
    int count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder, error); !error && it != std::filesystem::end(it);
         it.increment(error))
        ++count;
    return count;
}

// The GStreamer objects alive now, by kind, as the leaks tracer lists them
// in its log (one "object-alive" record each).
std::map<std::string, int> liveTypes;

void collectLiveObject(GstDebugCategory* category, GstDebugLevel, const gchar*, const gchar*, gint, GObject*,
                       GstDebugMessage* message, gpointer)
{
    if (!g_str_equal(gst_debug_category_get_name(category), "GST_TRACER"))
        return;
    const std::string text = gst_debug_message_get(message);
    const std::string field = "type-name=(string)";
    const size_t at = text.find(field);
    if (text.rfind("object-alive", 0) != 0 || at == std::string::npos)
        return;
    const size_t from = at + field.size();
    ++liveTypes[text.substr(from, text.find_first_of(",; ", from) - from)];
}

std::map<std::string, int> liveGstObjects()
{
    std::map<std::string, int> counts;
    GObject* tracer = nullptr;
    GList* tracers = gst_tracing_get_active_tracers();
    for (GList* item = tracers; item != nullptr; item = item->next)
        if (tracer == nullptr && g_str_equal(G_OBJECT_TYPE_NAME(item->data), "GstLeaksTracer"))
            tracer = G_OBJECT(gst_object_ref(item->data));
    g_list_free_full(tracers, gst_object_unref);
    if (tracer == nullptr)
        return counts;
    liveTypes.clear();
    // The functions themselves: their macros compare function pointers with
    // void pointers.
    (gst_debug_remove_log_function)(gst_debug_log_default);
    (gst_debug_add_log_function)(collectLiveObject, nullptr, nullptr);
    gst_debug_set_threshold_for_name("GST_TRACER", GST_LEVEL_TRACE);
    g_signal_emit_by_name(tracer, "log-live-objects");
    gst_debug_set_threshold_for_name("GST_TRACER", GST_LEVEL_NONE);
    (gst_debug_remove_log_function)(collectLiveObject);
    (gst_debug_add_log_function)(gst_debug_log_default, nullptr, nullptr);
    gst_object_unref(tracer);
    const struct {
        const char* kind;
        GType type;
    } kinds[] = {{"pipelines", GST_TYPE_PIPELINE}, {"elements", GST_TYPE_ELEMENT}, {"sources", GST_TYPE_BASE_SRC},
                 {"buses", GST_TYPE_BUS},          {"pads", GST_TYPE_PAD},         {"messages", GST_TYPE_MESSAGE}};
    for (const auto& kind : kinds)
        counts[kind.kind] = 0;
    for (const auto& [name, count] : liveTypes) {
        const GType type = g_type_from_name(name.c_str());
        for (const auto& kind : kinds)
            if (type != 0 && g_type_is_a(type, kind.type))
                counts[kind.kind] += count;
    }
    return counts;
}

struct TResources {
    int Fds = 0;
    int Threads = 0;
    std::map<std::string, int> Objects;

    static TResources Now()
    {
        TResources now;
        now.Fds = entriesIn("/proc/self/fd");
        now.Threads = entriesIn("/proc/self/task");
        now.Objects = liveGstObjects();
        return now;
    }

    // No kind of GStreamer object grew: pipelines, elements, pads and buses
    // are back exactly; a message or two may be on its way through a bus
    // at either count, where each leaking rebuild kept fifty.
    bool NoObjectsMoreThan(const TResources& before) const
    {
        for (const auto& [kind, count] : Objects) {
            const auto it = before.Objects.find(kind);
            const int slack = kind == "messages" ? 4 : 0;
            if (count > (it == before.Objects.end() ? 0 : it->second) + slack)
                return false;
        }
        return true;
    }

    std::string Text() const
    {
        std::string text = "fds " + std::to_string(Fds) + ", threads " + std::to_string(Threads);
        for (const auto& [kind, count] : Objects)
            text += ", " + kind + " " + std::to_string(count);
        return text;
    }
};

// One panel's worth of live video in a window, with the settings page.
struct TPanel {
    explicit TPanel(const std::filesystem::path& folder)
        : options(folder), cap(&window), live(cap.Graph(), options, folder / "config.xml"), page(live, cap),
          fullscreen(live)
    {
        cap.SetColor(TLiveVideo::BackgroundColor());
    }
    QWidget window;
    TOptions options;
    TVideoCapture cap;
    TLiveVideo live;
    TLiveVideoSettingsPage page;
    TFullscreenSwitch fullscreen;
};

} // namespace

class PipelineRebuildTest : public QObject {
    Q_OBJECT

private:
    TEmulatedGrabber emulator;

private slots:
    void initTestCase()
    {
        if (!emulator.Loaded())
            QFAIL("the emulated V4L2 grabber is not preloaded: run through ctest, whose entry sets LD_PRELOAD");
        // The leaks tracer counts GStreamer's objects; it starts with GStreamer.
        ::setenv("GST_TRACERS",
                 "leaks(filters=\"GstPipeline,GstBus,GstElement,GstPad,GstMessage\",stack-traces-flags=none)", 1);
        ::unsetenv(kVideoSimulatorsVariable);
        TVideoCapture::SetMessageHandler([](QWidget*, const TCaptureMessage& m) { qWarning("%s", m.Text.c_str()); });
    }

    void rebuildsLeaveNothingBehind()
    {
        test::TempFolder folder;
        TPanel panel(folder.path());
        panel.options.CapSource = "Analog Grabber";
        panel.live.InitLiveVideo();
        panel.window.resize(640, 480);
        panel.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel.window));
        QVERIFY(panel.cap.Graph().Previewing());
        QSignalSpy started(&panel.cap.Graph(), &TCaptureGraph::OnStartPreview);

        const auto fullscreenRoundTrip = [&] {
            panel.fullscreen.Toggle(&panel.window);
            panel.fullscreen.Toggle(&panel.window);
        };
        const auto restore = [&] { panel.page.RestoreClick(); };
        const auto settingsCancelled = [&] {
            panel.page.Refresh();
            panel.page.Cancel();
        };
        const auto otherDeviceCancelled = [&] {
            panel.page.Refresh();
            panel.page.cbDevices->setCurrentText(QStringLiteral("USB 2.0 Capture"));
            panel.page.cbDevicesClick();
            panel.page.Cancel();
        };
        const std::function<void()> steps[] = {fullscreenRoundTrip, restore, settingsCancelled, otherDeviceCancelled};
        // One round first: GStreamer's caches, plugins and thread pools fill.
        for (const auto& step : steps) {
            step();
            QCoreApplication::processEvents();
        }
        const TResources before = TResources::Now();
        QVERIFY2(!before.Objects.empty(), "the leaks tracer is not active");
        started.clear();
        while (started.count() < 200)
            for (const auto& step : steps) {
                step();
                QCoreApplication::processEvents();
            }
        QVERIFY(panel.cap.Graph().Previewing());
        qInfo("before: %s", before.Text().c_str());
        qInfo("after %lld rebuilds: %s", static_cast<long long>(started.count()), TResources::Now().Text().c_str());
        // A few descriptors and threads come and go with GStreamer's pools;
        // each rebuild that leaked kept two or more of them.
        QTRY_VERIFY_WITH_TIMEOUT(TResources::Now().Fds <= before.Fds + 8, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(TResources::Now().Threads <= before.Threads + 2, 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(TResources::Now().NoObjectsMoreThan(before), TResources::Now().Text().c_str(), 10000);
    }

    // The simulator stops answering while its frame is being read: the source
    // is unblocked when the pipeline goes down, and the graph goes too.
    void tearDownWhileTheSourceWaits()
    {
        const auto folder = wren::test::testFolder("video-frozen");
        wren::test::SimulatorProcess simulator(folder / "camera.sock",
                                               {"--video-socket", (folder / "video.sock").string()});
        QVERIFY(simulator.start());
        QTRY_VERIFY(wren::test::SimulatorProcess::acceptsAt(folder / "video.sock"));
        ::setenv(kVideoSimulatorsVariable, (folder / "video.sock").c_str(), 1);
        TMessageLog log;
        auto graph = PreviewGraph(log, "Wren Analog Video");
        ::unsetenv(kVideoSimulatorsVariable);
        QVERIFY2(graph->Previewing(), log.FirstDetail().c_str());
        QVERIFY(!FrameAfter(*graph, 2).isNull());
        simulator.freeze();
        QElapsedTimer clock;
        clock.start();
        graph->TearDownGraph();
        QVERIFY(!graph->Built());
        graph.reset();
        qInfo("torn down and gone in %lld ms", static_cast<long long>(clock.elapsed()));
        simulator.thaw();
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
};

QTEST_MAIN(PipelineRebuildTest)
#include "PipelineRebuildTest.moc"
