// The sequencer's rules: one sequence at a time off the window thread,
// requests made meanwhile run afterwards in order (a newer one of the same
// name in the waiting one's place), window calls from a sequence run on the
// window thread, and a shutdown never waits for a window that is gone.
#include "capture/PanelSequencer.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <semaphore>
#include <string>
#include <vector>

using namespace pixmira;
using Where = TPanelSequencer::Where;

namespace {

bool waitIdle(const TPanelSequencer& sequencer)
{
    return QTest::qWaitFor([&] { return !sequencer.Running(); }, 5000);
}

TEST(PanelSequencerTest, RequestsMadeDuringASequenceRunAfterItInOrderTheNewestOfANameInItsPlace)
{
    TPanelSequencer sequencer;
    std::vector<std::string> ran; // touched by one thread at a time
    std::binary_semaphore release{0};
    std::vector<std::string> started;
    QObject::connect(&sequencer, &TPanelSequencer::Started,
                     [&](const QString& name) { started.push_back(name.toStdString()); });
    int idle = 0;
    QObject::connect(&sequencer, &TPanelSequencer::Idle, [&] { ++idle; });

    sequencer.Request("capture", Where::Camera, [&] {
        release.acquire();
        ran.push_back("capture");
    });
    EXPECT_TRUE(sequencer.Running());
    EXPECT_FALSE(sequencer.PanelAtRest());
    // Arriving while the capture runs.
    sequencer.Request("profile", Where::Camera, [&] { ran.push_back("profile 1"); });
    sequencer.Request("reload", Where::Window, [&] {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        EXPECT_TRUE(sequencer.PanelAtRest());
        ran.push_back("reload");
    });
    sequencer.Request("profile", Where::Camera, [&] { ran.push_back("profile 2"); });
    sequencer.Request("close", Where::Camera, [&] { ran.push_back("close"); });
    EXPECT_TRUE(ran.empty());
    release.release();
    ASSERT_TRUE(waitIdle(sequencer));
    EXPECT_EQ(ran, (std::vector<std::string>{"capture", "profile 2", "reload", "close"}));
    EXPECT_EQ(started, (std::vector<std::string>{"capture", "profile", "reload", "close"}));
    EXPECT_EQ(idle, 1);
    EXPECT_TRUE(sequencer.PanelAtRest());

    // Idle, a window request runs before Request returns.
    bool now = false;
    sequencer.Request("settings", Where::Window, [&] { now = true; });
    EXPECT_TRUE(now);
    EXPECT_FALSE(sequencer.Running());
}

TEST(PanelSequencerTest, ASequenceRunsOffTheWindowThreadAndReachesItThroughWindowCalls)
{
    TPanelSequencer sequencer;
    bool sequenceOnWindowThread = true;
    bool callOnWindowThread = false;
    bool restDuringCall = false;
    bool answered = false;
    sequencer.Request("connect", Where::Camera, [&] {
        sequenceOnWindowThread = QThread::currentThread() == qApp->thread() || !sequencer.OnSequenceThread();
        answered = sequencer.OnWindowThread([&] {
            callOnWindowThread = QThread::currentThread() == qApp->thread();
            restDuringCall = sequencer.PanelAtRest();
        });
    });
    ASSERT_TRUE(waitIdle(sequencer));
    EXPECT_FALSE(sequenceOnWindowThread);
    EXPECT_TRUE(callOnWindowThread);
    EXPECT_TRUE(restDuringCall); // the sequence waits: the window may read the panel
    EXPECT_TRUE(answered);
}

// The window goes while a sequence waits for it: the wait ends unanswered,
// what waited behind is dropped, and the sequence still runs to its end.
TEST(PanelSequencerTest, AShutdownAnswersAWaitingSequenceAndDropsTheQueue)
{
    bool windowCallRan = false;
    bool answered = true;
    std::atomic<bool> sequenceEnded{false};
    bool queuedRan = false;
    std::binary_semaphore waiting{0};
    {
        TPanelSequencer sequencer;
        sequencer.Request("capture", Where::Camera, [&] {
            waiting.release();
            answered = sequencer.OnWindowThread([&] { windowCallRan = true; });
            sequenceEnded = true;
        });
        sequencer.Request("close", Where::Camera, [&] { queuedRan = true; });
        // The window thread does not take the call: it shuts down instead.
        waiting.acquire();
        sequencer.Shutdown();
        EXPECT_TRUE(sequenceEnded);
        EXPECT_FALSE(sequencer.Running());
        EXPECT_FALSE(sequencer.Request("profile", Where::Camera, [&] { queuedRan = true; }));
        // The call posted before the shutdown finds nobody waiting.
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(windowCallRan);
    EXPECT_FALSE(answered);
    EXPECT_FALSE(queuedRan);
}

} // namespace
