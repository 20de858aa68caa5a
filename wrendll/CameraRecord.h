#pragma once
// One camera found by enumeration.

#include "wrendll/ScsiDevice.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace pixmira::wren {

// The descriptor handed out for an asynchronous capture or preview; readable
// once the worker has finished. Shared by the record and the worker, so that
// it stays valid for the worker even after the record let go of it.
class WorkerSignal {
public:
    WorkerSignal();
    ~WorkerSignal();
    WorkerSignal(const WorkerSignal&) = delete;
    WorkerSignal& operator=(const WorkerSignal&) = delete;
    int descriptor() const { return fd_; }
    void notify();

private:
    int fd_;
};

struct CameraRecord {
    std::string devicePath;
    DeviceKind kind = DeviceKind::Generic;
    std::string modelName; // product identification up to its first space
    // The open device; null while not connected.
    std::unique_ptr<ScsiDevice> device;
    std::atomic<bool> busy{false};
    // Progress of the current data transfer.
    int32_t transferred = 0;
    int32_t lastBlock = 0;
    // The worker of the last asynchronous capture or preview.
    std::thread worker;
    std::shared_ptr<WorkerSignal> workerSignal;

    bool connected() const { return device != nullptr; }
    // Waits for the worker unless called from it.
    void releaseWorker();
    ~CameraRecord() { releaseWorker(); }
};

} // namespace pixmira::wren
