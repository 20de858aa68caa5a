#include "ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace pixmira {

namespace {
std::atomic<int> configuredThreads{0};
}

void setImagingThreadCount(int threads) { configuredThreads.store(std::max(0, threads)); }

int imagingThreadCount()
{
    const int configured = configuredThreads.load();
    if (configured > 0)
        return configured;
    return std::max(1u, std::thread::hardware_concurrency());
}

void parallelRows(int count, int grain, const std::function<void(int begin, int end)>& body)
{
    if (count <= 0)
        return;
    grain = std::max(1, grain);
    const int parts = std::clamp(count / grain, 1, imagingThreadCount());
    if (parts == 1) {
        body(0, count);
        return;
    }

    std::exception_ptr firstError;
    std::mutex errorLock;
    auto run = [&](int part) {
        const int begin = static_cast<int>(static_cast<long long>(count) * part / parts);
        const int end = static_cast<int>(static_cast<long long>(count) * (part + 1) / parts);
        try {
            body(begin, end);
        } catch (...) {
            std::lock_guard lock(errorLock);
            if (!firstError)
                firstError = std::current_exception();
        }
    };

    std::vector<std::jthread> helpers;
    helpers.reserve(static_cast<size_t>(parts - 1));
    for (int part = 1; part < parts; ++part)
        helpers.emplace_back(run, part);
    run(0);
    helpers.clear(); // joins
    if (firstError)
        std::rethrow_exception(firstError);
}

} // namespace pixmira
