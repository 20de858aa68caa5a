// Work moved off the window thread: its result or exception comes back, and
// the window thread goes on with its timers (and so its painting) meanwhile.
#include "common/ui/BackgroundWork.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using namespace pixmira;
using namespace std::chrono_literals;

class BackgroundWorkTest : public QObject {
    Q_OBJECT
private slots:
    void timersAndPaintingGoOnWhileTheWorkRuns()
    {
        // The work waits for a timer of the window thread and for a paint
        // of a window: both happen only if that thread is not blocked.
        QWidget window;
        std::atomic<int> paints{0};
        struct PaintCounter : QObject {
            std::atomic<int>* count;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint)
                    ++*count;
                return false;
            }
        } counter;
        counter.count = &paints;
        window.installEventFilter(&counter);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        std::atomic<bool> timerRan{false};
        QTimer::singleShot(0, &window, [&] {
            timerRan = true;
            window.update();
        });
        const int before = paints;
        BackgroundTask<int> task([&] {
            for (int i = 0; i < 1000 && !(timerRan && paints > before); ++i)
                std::this_thread::sleep_for(5ms);
            return timerRan && paints > before ? 42 : -1;
        });
        QCOMPARE(task.waitWhileWindowsPaint(), 42);
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }

    void aTaskStartedEarlierIsWaitedForWithoutEvents()
    {
        std::atomic<bool> release{false};
        BackgroundTask<int> task([&] {
            while (!release)
                std::this_thread::sleep_for(1ms);
            return 7;
        });
        QVERIFY(!task.finishesWithin(20ms));
        release = true;
        QVERIFY(task.finishesWithin(10s));
        // Done already: the result comes without a busy cursor or events.
        bool timerRan = false;
        QTimer::singleShot(0, [&] { timerRan = true; });
        QCOMPARE(task.waitWhileWindowsPaint(), 7);
        QVERIFY(!timerRan);
        QCoreApplication::processEvents();
        QVERIFY(timerRan);
    }

    void anExceptionOfTheWorkIsThrownToTheCaller()
    {
        bool caught = false;
        try {
            BackgroundTask<int> task(
                []() -> int { throw std::runtime_error("Cannot read a.jpg: Input/output error"); });
            task.waitWhileWindowsPaint();
        } catch (const std::runtime_error& e) {
            caught = QString(e.what()) == QLatin1String("Cannot read a.jpg: Input/output error");
        }
        QVERIFY(caught);
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }
};

QTEST_MAIN(BackgroundWorkTest)
#include "BackgroundWorkTest.moc"
