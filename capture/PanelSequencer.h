#pragma once
// TPanelSequencer: where the camera panel's sequences run, one at a time.
//
// A camera sequence (connect, a profile, a setting, a capture, the card,
// disconnect) runs as straight-line code on the sequencer's own thread, so
// that the window thread never waits for the camera and never runs a nested
// event loop. Whatever the sequence needs of the window (a message, a
// question, the progress, the controls) it asks through OnWindowThread(),
// which runs the request on the window thread while the sequence waits.
// Work that must run on the window thread and needs the panel at rest (the
// live video set up again, the settings dialog's OK) is a window request.
//
// The rule for requests that arrive while a sequence runs: they wait their
// turn and run in the order they came; a request of a name that already
// waits takes the waiting one's place (the newest zoom position, the last
// profile chosen), so nothing runs twice for one wish.
//
// Threads: Request(), Running() and Shutdown() on the window thread only.

#include <QObject>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace pixmira {

class TPanelSequencer : public QObject {
    Q_OBJECT
public:
    enum class Where {
        Camera, // on the sequence thread: talks to the camera
        Window  // on the window thread, while no sequence runs
    };

    TPanelSequencer();
    // Shutdown(), then the thread ends.
    ~TPanelSequencer() override;
    TPanelSequencer(const TPanelSequencer&) = delete;
    TPanelSequencer& operator=(const TPanelSequencer&) = delete;

    // Runs `work` now when nothing runs or waits (a window request before
    // returning), else queues it, in the place of a waiting request of the
    // same name if there is one. False after Shutdown(): nothing runs.
    bool Request(const QString& name, Where where, std::function<void()> work);
    // A request runs or waits.
    bool Running() const { return running_; }
    // The window thread may read and change the panel's state: no camera
    // sequence runs, or the one that runs waits for this thread.
    bool PanelAtRest() const { return !sequenceRunning_ || windowCalls_ > 0; }
    // The name of the request that runs (empty when none).
    QString Current() const { return current_; }

    // From a camera sequence: runs `call` on the window thread and returns
    // once it ran. On the window thread: runs it at once. After Shutdown()
    // nothing runs any more and the result is false.
    bool OnWindowThread(const std::function<void()>& call);
    // The calling thread is the sequence thread.
    bool OnSequenceThread() const;

    // The window goes away: queued requests are dropped, a running sequence
    // finishes without the window (OnWindowThread returns false at once),
    // and the thread ends before this returns.
    void Shutdown();

signals:
    void Started(const QString& name);
    void Finished(const QString& name);
    // Nothing runs or waits any more.
    void Idle();

private:
    struct Entry {
        QString name;
        Where where;
        std::function<void()> work;
    };
    void startNext();
    void runWindowRequest(Entry entry);
    void cameraSequenceEnded();
    void threadLoop();

    std::deque<Entry> waiting_;
    bool running_ = false;
    bool sequenceRunning_ = false;
    int windowCalls_ = 0;
    bool advancing_ = false;
    QString current_;

    // Shared with the sequence thread.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> sequence_; // handed to the thread
    bool stopping_ = false;
    bool shutDown_ = false;
    std::thread::id threadId_;
    // Last: the thread starts once everything it uses exists.
    std::thread thread_;
};

} // namespace pixmira
