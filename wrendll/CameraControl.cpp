/*
 * Lists the supported cameras, opens and closes them, and runs register reads, writes, actions and
 * downloads on them. A camera is named by its position in the list that enumerate builds, and has
 * to be opened with Connect before any exchange. Synchronous exchanges pass through guarded, which
 * holds the camera's busy flag for their duration; asynchronous actions take the same flag in
 * claimForWorker and the worker clears it. Callback registrations are shared by all cameras and
 * protected by a mutex, which is released before a callback is called.
 */
#include "wrendll/CameraControl.h"

#include "wrendll/Errors.h"
#include "wrendll/Exchanges.h"
#include "wrendll/Registers.h"
#include "wrendll/SupportedModels.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/utsname.h>
#include <system_error>
#include <unistd.h>

namespace pixmira::wren {

// Reads only the leading "major.minor" of the release and ignores the rest. "5.15.0-generic" gives
// 5 and 15 and passes; "2.4.37" gives 2 and 4 and is unsupported; "3" passes with minor left at 0.
SystemKind classifySystem(std::string_view systemName, std::string_view release)
{
    if (systemName != "Linux")
        return SystemKind::Unsupported;
    int major = 0;
    int minor = 0;
    size_t i = 0;
    const auto number = [&](int& out) {
        const size_t start = i;
        // The bound on `out` ends the loop after at most six significant digits, so a long run of
        // digits cannot overflow int.
        while (i < release.size() && release[i] >= '0' && release[i] <= '9' && out < 100000)
            out = out * 10 + (release[i++] - '0');
        return i > start;
    };
    if (!number(major))
        return SystemKind::Unsupported;
    if (i < release.size() && release[i] == '.') {
        ++i;
        number(minor);
    }
    return major > 2 || (major == 2 && minor >= 6) ? SystemKind::PassThrough : SystemKind::Unsupported;
}

SystemKind runningSystemKind()
{
    utsname name{};
    if (::uname(&name) != 0)
        return SystemKind::Unsupported;
    return classifySystem(name.sysname, name.release);
}

// The counter starts at zero, so the descriptor is not readable until notify adds to it.
WorkerSignal::WorkerSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

WorkerSignal::~WorkerSignal()
{
    ::close(fd_);
}

void WorkerSignal::notify()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

// A joinable std::thread must be joined or detached before it is replaced or destroyed, or the
// program terminates. A thread cannot join itself, so a call made from the worker's own callback
// detaches instead. Dropping the signal here does not close it under the worker, which holds its
// own share.
void CameraRecord::releaseWorker()
{
    if (worker.joinable()) {
        if (worker.get_id() == std::this_thread::get_id())
            worker.detach();
        else
            worker.join();
    }
    workerSignal.reset();
}

CameraControl::CameraControl(std::unique_ptr<DeviceCatalog> catalog, std::unique_ptr<ScsiTransport> transport)
    : catalog_(std::move(catalog)), transport_(std::move(transport))
{
}

CameraControl::~CameraControl()
{
    // Joins the workers while the mutex and transport they use still exist. Left to member
    // destruction, the mutex would go first, as it is declared after the list.
    cameras_.clear();
}

// Only a closed or absent disk node switches to the generic nodes. Any other error returns a
// failure code but leaves drive names chosen, so the optional has a value on every path and
// enumerate can dereference it.
int32_t CameraControl::InitControl()
{
    useDriveNames_ = true;
    const int error = catalog_->probeDriveAccess();
    if (error == 0)
        return 0;
    if (error == EACCES || error == EPERM || error == ENOENT) {
        // Disk nodes are closed to this user (or there are none): look for
        // cameras behind the generic nodes, which the camera's udev rule opens.
        useDriveNames_ = false;
        return 0;
    }
    return WREN_ERR_INIT_FAILED;
}

int32_t CameraControl::UseDriveNames(int32_t flag)
{
    useDriveNames_ = flag != 0;
    return flag;
}

int32_t CameraControl::enumerate()
{
    // Destroys the old records, which waits for their workers and closes their devices. Earlier
    // camera pointers and model name pointers become invalid, and an index may now mean another
    // camera.
    cameras_.clear();
    // Tests whether a choice was made, not what it is: a false set by UseDriveNames is kept and no
    // probe is made.
    if (!useDriveNames_)
        InitControl();
    for (const DeviceCandidate& candidate : catalog_->candidates(*useDriveNames_)) {
        int error = 0;
        std::unique_ptr<ScsiDevice> device = catalog_->open(candidate, error);
        if (!device)
            continue;
        const std::array<char, 16> raw = inquireProduct(*device);
        device.reset();
        // The 16-byte field may be full and have no terminator, so the length is bounded. A
        // product "ABC 12" is later stored as model "ABC".
        const std::string product(raw.data(), strnlen(raw.data(), raw.size()));
        if (!isSupportedProduct(product))
            continue;
        auto record = std::make_unique<CameraRecord>();
        record->devicePath = candidate.path;
        record->kind = candidate.kind;
        record->modelName = product.substr(0, product.find(' '));
        cameras_.push_back(std::move(record));
    }
    return static_cast<int32_t>(cameras_.size());
}

// The pointer is valid until the next enumerate. The sign is checked first because a negative
// index would turn into a huge size_t.
CameraRecord* CameraControl::find(int32_t camera)
{
    if (camera < 0 || static_cast<size_t>(camera) >= cameras_.size())
        return nullptr;
    return cameras_[static_cast<size_t>(camera)].get();
}

const char* CameraControl::modelName(int32_t camera)
{
    CameraRecord* record = find(camera);
    if (!record)
        raise(WREN_ERR_NO_CAMERA);
    return record->modelName.c_str();
}

int32_t CameraControl::Connect(int32_t camera)
{
    CameraRecord* record = find(camera);
    if (!record)
        return WREN_ERR_NO_CAMERA;
    if (record->connected())
        return 0;
    int error = 0;
    record->device = catalog_->open({record->kind, record->devicePath}, error);
    return record->device ? 0 : error;
}

int32_t CameraControl::DisConnect(int32_t camera)
{
    CameraRecord* record = find(camera);
    if (!record)
        return WREN_ERR_NO_CAMERA;
    if (!record->connected())
        return 0;
    // A running exchange still uses the device, so it must not be closed under it.
    if (record->busy)
        return WREN_ERR_BUSY;
    record->device.reset();
    return 0;
}

// The compare-and-exchange lets just one of two simultaneous callers in; the other raises
// WREN_ERR_BUSY instead of waiting. ClearBusy resets the flag on return and on an exception alike.
template <class Exchange> auto CameraControl::guarded(int32_t camera, Exchange&& exchange)
{
    CameraRecord* record = find(camera);
    if (!record)
        raise(WREN_ERR_NO_CAMERA);
    if (!record->connected())
        raise(WREN_ERR_NOT_CONNECTED);
    bool idle = false;
    if (!record->busy.compare_exchange_strong(idle, true))
        raise(WREN_ERR_BUSY);
    struct ClearBusy {
        CameraRecord& record;
        ~ClearBusy() { record.busy = false; }
    } clear{*record};
    return exchange(*record);
}

int32_t CameraControl::getInteger(int32_t camera, uint8_t reg)
{
    return guarded(camera, [&](CameraRecord& r) { return GetIntRegister(*transport_, camera, r, reg); });
}

int32_t CameraControl::setInteger(int32_t camera, uint8_t reg, int32_t value)
{
    return guarded(camera, [&](CameraRecord& r) { return SetIntRegister(*transport_, camera, r, reg, value); });
}

int32_t CameraControl::getPaired(int32_t camera, uint8_t reg)
{
    std::array<uint8_t, kPairedRegisterSize> pair{};
    guarded(camera, [&](CameraRecord& r) { return GetDataRegister(*transport_, camera, r, reg, pair, false); });
    return static_cast<int32_t>(getLe32(pair.data()));
}

int32_t CameraControl::setPaired(int32_t camera, uint8_t reg, int32_t value)
{
    std::array<uint8_t, kPairedRegisterSize> pair{};
    putLe32(pair.data(), static_cast<uint32_t>(value));
    putLe32(pair.data() + 4, static_cast<uint32_t>(kPairedConstant));
    return setRecord(camera, reg, pair);
}

// The result points into the one shared buffer and holds only until the next getText, whichever
// camera that names. Clearing happens under the guard, so a refused call leaves the old text
// alone.
const char* CameraControl::getText(int32_t camera, uint8_t reg)
{
    guarded(camera, [&](CameraRecord& r) {
        // A shorter text must not show the tail of the previous one.
        text_.fill('\0');
        const std::span<uint8_t> room(reinterpret_cast<uint8_t*>(text_.data()), kTextRegisterSize);
        return GetDataRegister(*transport_, camera, r, reg, room, false);
    });
    return text_.data();
}

int32_t CameraControl::setText(int32_t camera, uint8_t reg, const char* text, size_t maxLength)
{
    // Null is sent as an empty record, and a longer text is cut: 40 characters with a maxLength of
    // 32 send 32 bytes, without a terminator.
    const size_t length = text ? strnlen(text, maxLength) : 0;
    return setRecord(camera, reg, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text), length));
}

int32_t CameraControl::getRecord(int32_t camera, uint8_t reg, std::span<uint8_t> record)
{
    return guarded(camera,
                   [&](CameraRecord& r) { return GetDataRegister(*transport_, camera, r, reg, record, false).result; });
}

int32_t CameraControl::setRecord(int32_t camera, uint8_t reg, std::span<const uint8_t> record)
{
    return guarded(camera, [&](CameraRecord& r) { return SetDataRegister(*transport_, camera, r, reg, record); });
}

// Success is always 1; a failure leaves as an exception.
int32_t CameraControl::runAction(int32_t camera, uint8_t action, uint8_t parameter)
{
    guarded(camera, [&](CameraRecord& r) {
        RunAction(*transport_, camera, r, action, parameter);
        return 0;
    });
    return 1;
}

void CameraControl::worker(int32_t cameraIndex, CameraRecord* record, uint8_t action,
                           std::shared_ptr<WorkerSignal> signal, const ActionFinished& finished)
{
    std::exception_ptr error;
    try {
        RunAction(*transport_, cameraIndex, *record, action, 0);
    } catch (...) {
        // The plain asynchronous form reports nothing but its completion.
        error = std::current_exception();
    }
    // Cleared before the callback, so that the callback can itself start the next action on this
    // camera. The record is not touched after this; the signal used below is the worker's own
    // share.
    record->busy = false;
    if (finished) {
        try {
            finished(error);
        } catch (...) {
            // Nothing may leave the thread.
        }
        signal->notify();
        return;
    }
    WrenCompletionCallback callback = nullptr;
    void* user = nullptr;
    {
        // Copies the registration and unlocks before calling, since a callback that registers
        // another through startAction would otherwise lock the same mutex twice.
        std::lock_guard lock(callbackMutex_);
        callback = completion_;
        user = completionUser_;
    }
    if (callback)
        callback(cameraIndex, 0, user);
    signal->notify();
}

CameraRecord& CameraControl::claimForWorker(int32_t camera)
{
    CameraRecord* record = find(camera);
    if (!record)
        raise(WREN_ERR_NO_CAMERA);
    if (!record->connected())
        raise(WREN_ERR_NOT_CONNECTED);
    // Checked before releaseWorker, which would otherwise wait for a whole running action. The
    // exchange further down is still needed, as another caller may claim the camera in between.
    if (record->busy)
        raise(WREN_ERR_BUSY);
    // The previous worker has cleared busy; it may still be finishing its callback.
    record->releaseWorker();
    bool idle = false;
    if (!record->busy.compare_exchange_strong(idle, true))
        raise(WREN_ERR_BUSY);
    return *record;
}

// The signal is made before the thread so that both can share it. The thread keeps a plain pointer
// to the record, which stays put because the list holds records by unique_ptr.
bool CameraControl::startWorker(int32_t camera, CameraRecord& record, uint8_t action, ActionFinished finished)
{
    try {
        auto signal = std::make_shared<WorkerSignal>();
        record.workerSignal = signal;
        record.worker = std::thread(&CameraControl::worker, this, camera, &record, action, signal, std::move(finished));
        return true;
    } catch (const std::system_error&) {
        record.workerSignal.reset();
    } catch (const std::bad_alloc&) {
        record.workerSignal.reset();
    }
    return false;
}

// A null callback keeps the earlier registration. Returns 0 when the action ran in this thread,
// otherwise a descriptor that the record still owns and the caller must not close.
intptr_t CameraControl::startAction(int32_t camera, uint8_t action, int32_t async, WrenCompletionCallback callback,
                                    void* user)
{
    if (callback) {
        std::lock_guard lock(callbackMutex_);
        completion_ = callback;
        completionUser_ = user;
    }
    if (!async) {
        runAction(camera, action, 0);
        return 0;
    }
    CameraRecord& record = claimForWorker(camera);
    if (startWorker(camera, record, action, {}))
        return record.workerSignal->descriptor();
    // No thread: run the action here; the completion callback is not called.
    try {
        RunAction(*transport_, camera, record, action, 0);
    } catch (...) {
        record.busy = false;
        throw;
    }
    record.busy = false;
    return 0;
}

void CameraControl::startReportedAction(int32_t camera, uint8_t action, ActionFinished finished)
{
    CameraRecord& record = claimForWorker(camera);
    // Passes a copy of `finished`, because startWorker may have moved its argument away before
    // failing and the fallback below still needs it.
    if (startWorker(camera, record, action, finished))
        return;
    std::exception_ptr error;
    try {
        RunAction(*transport_, camera, record, action, 0);
    } catch (...) {
        error = std::current_exception();
    }
    record.busy = false;
    if (finished)
        finished(error);
}

// Polls without reading, so a finished worker's descriptor stays readable and later waits return
// at once. An interrupted poll (EINTR) says nothing about the worker and is repeated.
bool CameraControl::waitForWorker(int32_t camera, int timeoutMs)
{
    CameraRecord* record = find(camera);
    if (!record || !record->workerSignal)
        return true;
    pollfd p{record->workerSignal->descriptor(), POLLIN, 0};
    while (true) {
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// Static so that it fits the transport's plain function slot; `user` carries the CameraControl.
// The two counts live on the stack, so the callback must copy them to keep them.
void CameraControl::forwardProgress(int32_t camera, const CameraRecord& record, void* user)
{
    auto* self = static_cast<CameraControl*>(user);
    WrenProgressCallback callback = nullptr;
    void* callbackUser = nullptr;
    {
        std::lock_guard lock(self->callbackMutex_);
        callback = self->progress_;
        callbackUser = self->progressUser_;
    }
    if (!callback)
        return;
    const int32_t counts[2] = {record.transferred, record.lastBlock};
    callback(camera, counts, callbackUser);
}

// A null callback does not switch progress off: a callback from an earlier transfer stays
// registered and is used again.
int32_t CameraControl::transfer(int32_t camera, uint8_t reg, int32_t size, void* buffer, WrenProgressCallback callback,
                                void* user)
{
    if (callback) {
        std::lock_guard lock(callbackMutex_);
        progress_ = callback;
        progressUser_ = user;
        transport_->progressSlot = ProgressSlot{&CameraControl::forwardProgress, this};
    }
    // A null buffer or a size of zero or less gives an empty destination; a negative size cast
    // directly would become a huge length.
    const size_t room = buffer && size > 0 ? static_cast<size_t>(size) : 0;
    const std::span<uint8_t> destination(static_cast<uint8_t*>(buffer), room);
    return guarded(camera, [&](CameraRecord& r) {
        return GetDataRegister(*transport_, camera, r, reg, destination, true).result;
    });
}

} // namespace pixmira::wren
