#pragma once
// What the video tests share: the simulated camera with its analogue output
// as a process of its own, switched through the wren tool, and a few looks
// at frames.

#include "tests/wrendll/SimulatorProcess.h"
#include "video/gst/CaptureGraph.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QString>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

namespace pixmira::test {

inline std::filesystem::path binaryDir()
{
    return wren::test::binaryDir();
}

// wren-camsim with a camera socket and a video socket in a folder of its own.
class TVideoSimulator {
public:
    explicit TVideoSimulator(const std::string& name, std::vector<std::string> options = {})
        : folder_(wren::test::testFolder("video-" + name)),
          process_(folder_ / "camera.sock", withVideo(options, folder_ / "video.sock"))
    {
    }
    ~TVideoSimulator()
    {
        process_.stop();
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }

    bool Start() { return process_.start() && WaitForVideo(); }
    void Kill() { process_.kill(); }
    std::string CameraSocket() const { return (folder_ / "camera.sock").string(); }
    std::string VideoSocket() const { return (folder_ / "video.sock").string(); }
    const std::filesystem::path& Folder() const { return folder_; }

    // The camera's live output on or off (its display mode).
    bool Lcd(bool on) { return wren({"lcd", on ? "on" : "off"}); }
    bool Zoom(int code) { return wren({"set", "optical-zoom", QString::number(code)}); }

private:
    static std::vector<std::string> withVideo(std::vector<std::string> options, const std::filesystem::path& video)
    {
        options.push_back("--video-socket");
        options.push_back(video.string());
        return options;
    }

    // Until the video socket listens; its file appears a moment earlier, and
    // a device list made in between would miss the simulator.
    bool WaitForVideo()
    {
        for (int i = 0; i < 500 && !wren::test::SimulatorProcess::acceptsAt(VideoSocket()); ++i)
            QTest::qWait(10);
        return wren::test::SimulatorProcess::acceptsAt(VideoSocket());
    }

    bool wren(const QStringList& arguments)
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WREN_SIMULATORS"), QString::fromStdString(CameraSocket()));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((folder_ / "config").string()));
        env.remove(QStringLiteral("LD_PRELOAD"));
        tool.setProcessEnvironment(env);
        tool.start(QString::fromStdString((binaryDir() / "bin" / "wren").string()), arguments);
        return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

    std::filesystem::path folder_;
    wren::test::SimulatorProcess process_;
};

// The mean of the green channel (BGRx or RGB32 frames): about the luma.
inline double MeanGreen(const QImage& image)
{
    if (image.isNull())
        return -1;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            sum += qGreen(row[x]);
    }
    return sum / (static_cast<double>(rgb.width()) * rgb.height());
}

// The display frame after `count` more frames came (a copy), or a null
// image when they do not come within the time.
inline QImage FrameAfter(TCaptureGraph& graph, int count, int timeoutMs = 20000)
{
    QSignalSpy spy(&graph, &TCaptureGraph::FrameReady);
    while (spy.count() < count)
        if (!spy.wait(timeoutMs))
            return {};
    const auto frame = graph.LatestFrame();
    return frame ? frame->Image().copy() : QImage();
}

// Waits (at most timeoutMs) for a display frame that satisfies `wanted` and
// returns a copy of it, or a null image. Frames already on their way when
// something changed (in the simulator's socket, the queues, the sink) pass
// by first; how many there are depends on the machine's load.
template <class Predicate> QImage WaitForFrame(TCaptureGraph& graph, Predicate wanted, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    QSignalSpy spy(&graph, &TCaptureGraph::FrameReady);
    while (clock.elapsed() < timeoutMs) {
        if (!spy.wait(static_cast<int>(std::max<qint64>(1, timeoutMs - clock.elapsed()))))
            break;
        if (const auto frame = graph.LatestFrame(); frame && wanted(frame->Image()))
            return frame->Image().copy();
    }
    return {};
}

inline bool Lit(const QImage& image)
{
    return MeanGreen(image) > 120;
}

inline bool Dark(const QImage& image)
{
    const double mean = MeanGreen(image);
    return mean >= 0 && mean < 20;
}

// The capture messages a graph reported.
struct TMessageLog {
    std::vector<TCaptureMessage> Messages;
    bool Has(TCaptureText text) const
    {
        for (const auto& m : Messages)
            if (m.Id == text)
                return true;
        return false;
    }
    std::string FirstDetail() const { return Messages.empty() ? std::string() : Messages.front().Detail; }
};

// A graph for preview only (no file capture, audio or grabber) whose
// messages go to the log; on `device` when it is not empty.
inline std::unique_ptr<TCaptureGraph> PreviewGraph(TMessageLog& log, const std::string& device = {})
{
    auto graph = std::make_unique<TCaptureGraph>();
    graph->WantAudio = false;
    graph->WantCapture = false;
    graph->WantBitmaps = false;
    QObject::connect(graph.get(), &TCaptureGraph::Message, graph.get(),
                     [&log](const TCaptureMessage& message) { log.Messages.push_back(message); });
    if (!device.empty())
        graph->SetDevices(device, "", true);
    return graph;
}

} // namespace pixmira::test
