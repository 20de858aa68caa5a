// live_preview_bench: the capture control previewing a device for a while
// in a window, as the camera panel shows it, reporting what a user sees:
// frames painted, frames of the signal that never reached the screen, and
// the time from a frame's capture (and from its entry into the pipeline) to
// the end of its paint. bench/video/peers.py runs it beside gst-launch-1.0
// doing the same work and prints the ratios; it measures the CPU time from
// outside, the same way for both.
//
//   live_preview_bench [--device NAME] [--seconds N] [--warmup S]
//                      [--width W --height H] [--mode WxH] [--overlays 1]
//
// --overlays 1 paints every overlay (scale bar, grid, crosshair and a
// measuring line) over the frames, as a calibrated live video does.
//
// Prints one line of JSON at the end.

#include "video/ui/VideoCapture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace pixmira;

namespace {

struct Options {
    std::string device;
    double seconds = 30;
    double warmup = 2;
    int width = 640;
    int height = 512;
    int modeWidth = 720;
    int modeHeight = 576;
    bool overlays = false;
};

Options parse(const QStringList& args)
{
    Options o;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& name = args[i];
        const QString& value = args[i + 1];
        if (name == QLatin1String("--device"))
            o.device = value.toStdString();
        else if (name == QLatin1String("--seconds"))
            o.seconds = value.toDouble();
        else if (name == QLatin1String("--warmup"))
            o.warmup = value.toDouble();
        else if (name == QLatin1String("--width"))
            o.width = value.toInt();
        else if (name == QLatin1String("--height"))
            o.height = value.toInt();
        else if (name == QLatin1String("--overlays"))
            o.overlays = value.toInt() != 0;
        else if (name == QLatin1String("--mode")) {
            const auto parts = value.split(QLatin1Char('x'));
            if (parts.size() == 2) {
                o.modeWidth = parts[0].toInt();
                o.modeHeight = parts[1].toInt();
            }
        }
    }
    return o;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * (values.size() - 1))];
}

double mean(const std::vector<double>& values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.empty() ? 0 : sum / values.size();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const Options o = parse(app.arguments());
    TVideoCapture::SetMessageHandler(
        [](QWidget*, const TCaptureMessage& m) { std::fprintf(stderr, "capture: %s\n", m.Text.c_str()); });

    TVideoCapture cap;
    TCaptureGraph& graph = cap.Graph();
    graph.WantAudio = false;
    graph.WantCapture = false;
    graph.WantBitmaps = false;
    cap.setWindowTitle(QStringLiteral("live preview"));
    cap.resize(o.width, o.height);
    cap.show();
    if (o.overlays) {
        TLiveOverlays& overlays = cap.Overlays();
        overlays.SetCapturePixelSize(2, 1000);
        overlays.SetSettings({.ScaleBar = true, .Grid = true, .Crosshair = true, .MeasuringLine = true});
        const QSize frame(o.modeWidth, o.modeHeight);
        overlays.Press(QPointF(o.width * 0.2, o.height * 0.3), cap.size(), frame);
        overlays.Release(QPointF(o.width * 0.7, o.height * 0.6), cap.size(), frame);
    }

    std::string device = o.device;
    const auto names = graph.ListVideoDevices(true);
    if (device.empty() && !names.empty())
        device = names.front();
    graph.SetDevices(device, "", true);
    TVideoMode wanted;
    wanted.SubType = MEDIASUBTYPE_YUY2;
    wanted.Width = o.modeWidth;
    wanted.Height = o.modeHeight;
    wanted.BitCount = 16;
    if (!graph.SelectVideoMode(wanted) || !graph.StartPreview()) {
        std::fprintf(stderr, "live_preview_bench: cannot preview %s at %dx%d\n", device.c_str(), o.modeWidth,
                     o.modeHeight);
        return 1;
    }

    std::vector<double> fromCapture, fromPush;
    int64_t painted = 0, paintedInWindow = 0;
    int64_t firstSequence = -1, lastSequence = -1;
    int64_t gapsInWindow = 0; // frames of the signal between two painted ones that were not painted
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&cap, &TVideoCapture::FramePainted, &cap, [&](qint64 sequence, quint64 captureNs) {
        const uint64_t now = MonotonicNowNs();
        ++painted;
        if (firstSequence < 0)
            firstSequence = sequence;
        const int64_t previous = lastSequence;
        lastSequence = sequence;
        if (clock.elapsed() < o.warmup * 1000)
            return;
        ++paintedInWindow;
        if (previous >= 0 && sequence > previous + 1)
            gapsInWindow += sequence - previous - 1;
        if (captureNs != 0 && now > captureNs)
            fromCapture.push_back((now - captureNs) / 1e6);
        if (const auto frame = cap.CurrentFrame(); frame && frame->PushTimeNs() != 0 && now > frame->PushTimeNs())
            fromPush.push_back((now - frame->PushTimeNs()) / 1e6);
    });
    QTimer::singleShot(static_cast<int>((o.warmup + o.seconds) * 1000), &app, &QApplication::quit);
    app.exec();

    const TDisplayCounters counters = graph.DisplayCounters();
    const int64_t signalFrames = lastSequence >= firstSequence ? lastSequence - firstSequence + 1 : 0;
    std::printf("{\"device\": \"%s\", \"overlays\": %d, \"painted\": %lld, \"painted_in_window\": %lld, "
                "\"signal_frames\": %lld, "
                "\"not_painted\": %lld, \"gaps_in_window\": %lld, \"sink_frames\": %lld, \"replaced\": %lld, "
                "\"signal_gaps\": %lld, "
                "\"latency_capture_mean_ms\": %.2f, \"latency_capture_p95_ms\": %.2f, \"latency_capture_max_ms\": "
                "%.2f, \"latency_push_mean_ms\": %.2f, \"latency_push_p95_ms\": %.2f}\n",
                device.c_str(), o.overlays ? 1 : 0, static_cast<long long>(painted),
                static_cast<long long>(paintedInWindow), static_cast<long long>(signalFrames),
                static_cast<long long>(signalFrames - painted), static_cast<long long>(gapsInWindow),
                static_cast<long long>(counters.Frames), static_cast<long long>(counters.Replaced),
                static_cast<long long>(counters.SignalGaps), mean(fromCapture), percentile(fromCapture, 0.95),
                percentile(fromCapture, 1.0), mean(fromPush), percentile(fromPush, 0.95));
    graph.StopPreview();
    return 0;
}
