// Screenshots of the live video for review: a stand-in of the camera panel
// (video area and live-image page), the full-screen video, the settings
// page, the advanced settings dialog and a device dialog, in English and in
// Czech. Set PIXMIRA_VIDEO_SHOTS to a folder and run under a display
// (xvfb-run); without the variable the test skips.
#include "../config/TempFolder.h"
#include "tests/video/VideoTestSupport.h"
#include "video/LiveVideo.h"
#include "video/gst/SimVideoSource.h"
#include "video/ui/DeviceDialogs.h"
#include "video/ui/FullscreenSwitch.h"
#include "video/ui/LiveImagePage.h"
#include "video/ui/LiveOverlays.h"
#include "video/ui/LiveVideoSettingsPage.h"
#include "video/ui/VideoCapture.h"
#include "video/ui/frmGraphConfig.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <QTranslator>

using namespace pixmira;
using namespace pixmira::test;

namespace {

// The video area of the panel: black, with the control laid out in it.
class TVideoArea : public QFrame {
public:
    TVideoArea(TLiveVideo& live, TVideoCapture& cap) : live_(live), cap_(cap)
    {
        // Qt fills the widget with the palette's Window colour before it paints, so the margins
        // that the control leaves free show black.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::black);
        setPalette(p);
        // The control becomes a child of this area: its geometry counts from the area's corner,
        // and Qt deletes it together with the area.
        cap_.setParent(this);
    }
    // Runs on each resize and, through the connection in Grab, on TLiveVideo::LayoutChanged. When
    // VideoBounds gives no value the control keeps the geometry it had.
    void relayout()
    {
        if (const auto bounds = live_.VideoBounds(size()))
            cap_.setGeometry(*bounds);
    }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }

private:
    TLiveVideo& live_;
    TVideoCapture& cap_;
};

} // namespace

class VideoScreenshots : public QObject {
    Q_OBJECT

private slots:
    void grabWindows()
    {
        const QString folder = qEnvironmentVariable("PIXMIRA_VIDEO_SHOTS");
        if (folder.isEmpty())
            QSKIP("PIXMIRA_VIDEO_SHOTS is not set");
        QDir().mkpath(folder);
        TVideoSimulator sim("shots");
        QVERIFY(sim.Start());
        ::setenv(kVideoSimulatorsVariable, sim.VideoSocket().c_str(), 1);
        QVERIFY(sim.Lcd(true));
        QVERIFY(sim.Zoom(101));
        // Grab reaches the simulator through this pointer to kill it in its last step. The
        // simulator is a local of this method, so the pointer is cleared at the end.
        sim_ = &sim;
        TVideoCapture::SetMessageHandler([](QWidget*, const TCaptureMessage& m) { qWarning("%s", m.Text.c_str()); });
        QTranslator czech;
        QVERIFY(czech.load(QStringLiteral(":/i18n/video_cs.qm")));
        // The translator goes in before Grab builds its widgets, so that texts looked up while
        // they are constructed come out in Czech; it is taken out again before the second pass.
        QCoreApplication::installTranslator(&czech);
        Grab(folder, QStringLiteral("-cs"));
        QCoreApplication::removeTranslator(&czech);
        Grab(folder, QString()); // last: it ends with the device gone
        sim_ = nullptr;
    }

private:
    // Gives the window time to be laid out and painted before it is grabbed. A failed QVERIFY
    // returns from this helper only, and the caller goes on.
    static void settle(QWidget* window)
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTest::qWait(300);
    }

    void Grab(const QString& folder, const QString& suffix)
    {
        test::TempFolder data;
        TOptions options(data.path());
        // Created without a parent; the TVideoArea below adopts it. The panel is declared after
        // the live video, so panel, area and control are gone before the live video is destroyed.
        TVideoCapture* cap = new TVideoCapture;
        cap->SetColor(TLiveVideo::BackgroundColor());
        TLiveVideo live(cap->Graph(), options, data / "config.xml");
        live.InitLiveVideo();
        live.SetBorderZoom(10);

        QWidget panel;
        panel.setWindowTitle(QStringLiteral("Pixmira PRO"));
        auto* area = new TVideoArea(live, *cap);
        auto* tabs = new QTabWidget;
        auto* page = new TLiveImagePage(live);
        tabs->addTab(page, TLiveImagePage::Title());
        tabs->setFixedWidth(250);
        auto* layout = new QHBoxLayout(&panel);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->addWidget(area, 1);
        layout->addWidget(tabs);
        connect(&live, &TLiveVideo::LayoutChanged, area, [area] { area->relayout(); });
        panel.resize(900, 480);
        settle(&panel);
        // Three frames that arrive from now on prove that the video runs in this layout; the short
        // wait after them lets the control paint before the grab.
        QVERIFY(!FrameAfter(cap->Graph(), 3).isNull());
        QTest::qWait(100);
        QVERIFY(panel.grab().save(folder + QStringLiteral("/live-video-panel%1.png").arg(suffix)));

        // Every overlay on, at 0.5 µm per pixel of a 2048-pixel capture, with
        // a measuring line dragged across the frame.
        cap->Overlays().SetCapturePixelSize(0.5, 2048);
        cap->Overlays().SetSettings({true, true, true, true, 100});
        // The mouse positions below are fractions of the control's present size. If the control
        // were 600 by 450, the line would run from (180, 270) to (420, 180).
        const QSize shown = cap->size();
        const QSize frame(768, 576);
        cap->Overlays().Press(QPointF(shown.width() * 0.3, shown.height() * 0.6), shown, frame);
        cap->Overlays().Move(QPointF(shown.width() * 0.7, shown.height() * 0.4), shown, frame);
        cap->Overlays().Release(QPointF(shown.width() * 0.7, shown.height() * 0.4), shown, frame);
        QTest::qWait(100);
        QVERIFY(panel.grab().save(folder + QStringLiteral("/live-video-overlays%1.png").arg(suffix)));
        cap->Overlays().SetSettings({});

        TFullscreenSwitch fullscreen(live);
        // A call with true hides the tabs and leaves the panel to the video, one with false brings
        // them back. Both Toggle calls pass the same callback.
        fullscreen.Toggle(&panel, [tabs](bool on) { tabs->setVisible(!on); });
        QTest::qWait(300);
        QVERIFY(!FrameAfter(cap->Graph(), 3).isNull());
        QTest::qWait(100);
        QVERIFY(panel.grab()
                    .scaledToWidth(640, Qt::SmoothTransformation)
                    .save(folder + QStringLiteral("/live-video-fullscreen%1.png").arg(suffix)));
        fullscreen.Toggle(&panel, [tabs](bool on) { tabs->setVisible(!on); });

        QTabWidget settings;
        settings.setWindowTitle(QStringLiteral("Nastavení"));
        auto* settingsPage = new TLiveVideoSettingsPage(live, *cap);
        settings.addTab(settingsPage, TLiveVideoSettingsPage::Title());
        settings.resize(460, 260);
        settle(&settings);
        QVERIFY(settings.grab().save(folder + QStringLiteral("/live-video-settings%1.png").arg(suffix)));

        TfrmGraphConfig advanced;
        advanced.SetCapture(cap);
        settle(&advanced);
        advanced.lbDialogs->setCurrentRow(0);
        QVERIFY(advanced.grab().save(folder + QStringLiteral("/live-video-advanced%1.png").arg(suffix)));

        // The graph is told of the dialog before the form is built and again after it is rejected;
        // the two calls name the same dialog and belong together.
        cap->Graph().BeginDialog(TGraphDialog::VideoCaptureFilter);
        TfrmDeviceProperties properties(cap->Graph(), TGraphDialog::VideoCaptureFilter);
        properties.Pages()->setCurrentIndex(1);
        settle(&properties);
        QVERIFY(properties.grab().save(folder + QStringLiteral("/live-video-device-controls%1.png").arg(suffix)));
        properties.reject();
        cap->Graph().EndDialog(TGraphDialog::VideoCaptureFilter);

        // Only the pass with the empty suffix, the second one, comes here, since no live picture
        // can follow once the simulator is killed.
        if (sim_ != nullptr && suffix.isEmpty()) {
            // The device goes: the control says so.
            QSignalSpy lost(&cap->Graph(), &TCaptureGraph::OnDeviceLost);
            sim_->Kill();
            QVERIFY(lost.wait(20000));
            QTest::qWait(100);
            QVERIFY(panel.grab().save(folder + QStringLiteral("/live-video-lost%1.png").arg(suffix)));
        }
    }

    TVideoSimulator* sim_ = nullptr;
};

QTEST_MAIN(VideoScreenshots)
#include "VideoScreenshots.moc"
