#pragma once
// The library's state: the camera list from the last enumeration, the shared
// text result buffer, the transport and the callback registrations. The
// exports forward to one instance created when the library is loaded.

#include "wrendll/CameraRecord.h"
#include "wrendll/DeviceCatalog.h"
#include "wrendll/ScsiTransport.h"
#include "wrendll/include/WrenDLL.h"

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace pixmira::wren {

// Whether the running kernel can carry the camera protocol (SG_IO with the
// version 3 request layout needs Linux 2.6 or later). Unsupported = 0.
enum class SystemKind { Unsupported = 0, PassThrough = 1 };
SystemKind classifySystem(std::string_view systemName, std::string_view release);
SystemKind runningSystemKind();

class CameraControl {
public:
    explicit CameraControl(std::unique_ptr<DeviceCatalog> catalog,
                           std::unique_ptr<ScsiTransport> transport = std::make_unique<DeviceTransport>());
    ~CameraControl();
    CameraControl(const CameraControl&) = delete;
    CameraControl& operator=(const CameraControl&) = delete;

    // Connection management (return codes, never raise).
    int32_t InitControl();
    int32_t UseDriveNames(int32_t flag);
    int32_t enumerate();
    int32_t Connect(int32_t camera);
    int32_t DisConnect(int32_t camera);
    // Raises WREN_ERR_NO_CAMERA for an index outside the list.
    const char* modelName(int32_t camera);

    // Per-camera operations, each under the guard: WREN_ERR_NO_CAMERA (24) for
    // a bad index, WREN_ERR_NOT_CONNECTED (26) when not connected,
    // WREN_ERR_BUSY (30) while busy; busy is always cleared again.
    int32_t getInteger(int32_t camera, uint8_t reg);
    int32_t setInteger(int32_t camera, uint8_t reg, int32_t value);
    int32_t getPaired(int32_t camera, uint8_t reg);
    int32_t setPaired(int32_t camera, uint8_t reg, int32_t value);
    const char* getText(int32_t camera, uint8_t reg);
    int32_t setText(int32_t camera, uint8_t reg, const char* text, size_t maxLength);
    // Reads into `record`; bytes the camera does not send stay unchanged.
    int32_t getRecord(int32_t camera, uint8_t reg, std::span<uint8_t> record);
    int32_t setRecord(int32_t camera, uint8_t reg, std::span<const uint8_t> record);
    int32_t runAction(int32_t camera, uint8_t action, uint8_t parameter);
    // Capture or preview, synchronous or on a worker thread.
    intptr_t startAction(int32_t camera, uint8_t action, int32_t async, WrenCompletionCallback callback, void* user);
    // Capture or preview on a worker thread that tells how it ended: `finished`
    // gets null or the error the action raised, in the worker after busy was
    // cleared; the completion registration of startAction is left alone. When
    // no thread can be started the action runs in the caller's thread and
    // `finished` is called there before this returns. Raises the guard's errors.
    using ActionFinished = std::function<void(std::exception_ptr)>;
    void startReportedAction(int32_t camera, uint8_t action, ActionFinished finished);
    // Waits until the camera's last worker has finished (true), or at most
    // `timeoutMs` (false). True at once when no worker was started.
    bool waitForWorker(int32_t camera, int timeoutMs);
    // Picture, preview or index download with progress.
    int32_t transfer(int32_t camera, uint8_t reg, int32_t size, void* buffer, WrenProgressCallback callback,
                     void* user);

    CameraRecord* find(int32_t camera);
    ScsiTransport& transport() { return *transport_; }
    std::optional<bool> useDriveNames() const { return useDriveNames_; }

private:
    template <class Exchange> auto guarded(int32_t camera, Exchange&& exchange);
    static void forwardProgress(int32_t camera, const CameraRecord& record, void* user);
    void worker(int32_t cameraIndex, CameraRecord* record, uint8_t action, std::shared_ptr<WorkerSignal> signal,
                const ActionFinished& finished);
    // Starts the worker with busy set; false when no thread could be started
    // (busy is still set then).
    bool startWorker(int32_t camera, CameraRecord& record, uint8_t action, ActionFinished finished);
    CameraRecord& claimForWorker(int32_t camera);

    std::unique_ptr<DeviceCatalog> catalog_;
    std::unique_ptr<ScsiTransport> transport_;
    std::vector<std::unique_ptr<CameraRecord>> cameras_;
    // The one text result buffer; one byte more than a text register holds so
    // that a full 32-character text is still terminated.
    std::array<char, 33> text_{};
    std::optional<bool> useDriveNames_;

    std::mutex callbackMutex_;
    WrenCompletionCallback completion_ = nullptr;
    void* completionUser_ = nullptr;
    WrenProgressCallback progress_ = nullptr;
    void* progressUser_ = nullptr;
};

} // namespace pixmira::wren
