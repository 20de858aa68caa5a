#include "ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace pixmira {

namespace {
std::atomic<int> configuredThreads{0};
}

void setImagingThreadCount(int threads)
{
    configuredThreads.store(std::max(0, threads));
}

int imagingThreadCount()
{
    const int configured = configuredThreads.load();
    if (configured > 0)
        return configured;
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// What the threads of one forEachChunk share. Helpers hold it by shared
// pointer, so a helper that starts after the caller returned still finds it.
struct ChunkQueue {
    int chunks = 0;
    const std::function<std::function<void(int)>()>* makeWorker = nullptr; // valid while chunks remain
    std::atomic<int> next{0};
    std::mutex lock;
    std::condition_variable allDone;
    int completed = 0; // under lock
    std::exception_ptr error;

    void run()
    {
        int chunk = next.fetch_add(1);
        if (chunk >= chunks)
            return; // nothing claimed: the caller's data is not touched
        std::function<void(int)> worker;
        try {
            worker = (*makeWorker)();
        } catch (...) {
            fail(std::current_exception());
        }
        for (; chunk < chunks; chunk = next.fetch_add(1)) {
            if (worker) {
                try {
                    worker(chunk);
                } catch (...) {
                    fail(std::current_exception());
                }
            }
            std::lock_guard guard(lock);
            if (++completed == chunks)
                allDone.notify_all();
        }
    }

    void fail(std::exception_ptr e)
    {
        std::lock_guard guard(lock);
        if (!error)
            error = e;
    }
};

} // namespace

void forEachChunk(int chunks, const std::function<std::function<void(int chunk)>()>& makeWorker)
{
    if (chunks <= 0)
        return;
    const int threads = std::min(chunks, std::max(1, imagingThreadCount()));
    if (threads == 1) {
        auto worker = makeWorker();
        for (int c = 0; c < chunks; ++c)
            worker(c);
        return;
    }
    auto queue = std::make_shared<ChunkQueue>();
    queue->chunks = chunks;
    queue->makeWorker = &makeWorker;
    for (int t = 1; t < threads; ++t) {
        try {
            std::thread([queue] { queue->run(); }).detach();
        } catch (const std::system_error&) {
            break; // no more threads: the others (at least this one) do the work
        }
    }
    queue->run();
    std::unique_lock guard(queue->lock);
    queue->allDone.wait(guard, [&] { return queue->completed == chunks; });
    if (queue->error)
        std::rethrow_exception(queue->error);
}

void forEachRowChunk(int count, int chunk, const std::function<void(int begin, int end)>& body)
{
    if (count <= 0)
        return;
    chunk = std::max(1, chunk);
    const int chunks = (count + chunk - 1) / chunk;
    forEachChunk(chunks, [&] { return [&](int c) { body(c * chunk, std::min(count, c * chunk + chunk)); }; });
}

void parallelRows(int count, int grain, const std::function<void(int begin, int end)>& body)
{
    if (count <= 0)
        return;
    grain = std::max(1, grain);
    // A few chunks per thread balance a busy core without much hand-out cost.
    const int threads = imagingThreadCount();
    const int share = (count + threads * 4 - 1) / (threads * 4);
    forEachRowChunk(count, std::max(grain, share), body);
}

} // namespace pixmira
