// The C interface of wren.h: every call runs the exports inside one guard that
// turns whatever they throw into a return code and a message for this thread.
#include "wrendll/CInterfaceErrors.h"
#include "wrendll/CameraControl.h"
#include "wrendll/LibraryState.h"
#include "wrendll/Registers.h"
#include "wrendll/ScsiDevice.h"
#include "wrendll/include/WrenDLL.h"
#include "wrendll/include/wren.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

using namespace pixmira::wren;

namespace {

// Throws, so call it only inside a guarded body; outside one the exception would run into the C
// caller.
void requireArgument(bool ok, const char* what)
{
    if (!ok)
        throw CallError{WREN_ERR_INVALID_ARGUMENT, what};
}

// Runs `body`, which may throw anything; 0 or the code of what it threw.
template <class Body> int guarded(const char* function, int camera, Body&& body) noexcept
{
    // The body may throw a CallError with its own text, a bare int code or any C++ exception;
    // recordFailure turns each into the return code. Since the function is noexcept, an exception
    // leaving recordFailure itself would end the process.
    try {
        body();
        return WREN_OK;
    } catch (...) {
        return recordFailure(function, camera, std::current_exception());
    }
}

// A null text is copied as an empty one. Text that does not fit is cut without an error and still
// terminated: "ABCDE" in a buffer of 4 arrives as "ABC".
void copyText(const char* text, char* buffer, size_t size)
{
    requireArgument(buffer != nullptr && size > 0, "the text buffer is null or empty");
    std::snprintf(buffer, size, "%s", text ? text : "");
}

// The progress of the current download in this thread. The exports keep
// their progress registration library-wide, so the forwarder stays registered
// after a download and does nothing until the next one sets the context.
struct DownloadProgress {
    int camera;
    // The size of the whole picture in bytes, handed to the callback with each report beside the
    // running count.
    size_t total;
    wren_progress_callback callback;
    void* user;
};
// Set only while a DownloadScope lives. Being per thread, it keeps downloads in different threads
// from reporting to each other's callback; a report that arrives on a thread without a download is
// dropped.
thread_local DownloadProgress* t_download = nullptr;

void forwardProgress(int32_t camera, const int32_t* counts, void*)
{
    // The callback and its user pointer come from the thread's context, not from the unnamed last
    // parameter, because the registration may date from an earlier download.
    if (DownloadProgress* d = t_download; d && d->callback)
        d->callback(camera, static_cast<size_t>(counts[0]), d->total, d->user);
}

// Clears the context on every way out, including an exception from GetPicture, so that the
// forwarder still registered cannot reach a context that is gone. It resets to null and not to an
// earlier value, so there can be one scope per thread at a time.
struct DownloadScope {
    explicit DownloadScope(DownloadProgress& progress) { t_download = &progress; }
    ~DownloadScope() { t_download = nullptr; }
    DownloadScope(const DownloadScope&) = delete;
    DownloadScope& operator=(const DownloadScope&) = delete;
};

// Selects picture `number` (0: the last one) and gives its size.
size_t selectPicture(int camera, int number)
{
    const int32_t count = GetPropPicCount(camera);
    if (count <= 0)
        throw CallError{WREN_ERR_NO_PICTURE, "the card holds no pictures"};
    if (number < 0 || number > count)
        throw CallError{WREN_ERR_INVALID_ARGUMENT, "there is no picture " + std::to_string(number) +
                                                       " (the card holds " + std::to_string(count) +
                                                       ", numbered from 1)"};
    // With 12 pictures on the card, 0 selects number 12, and 13 has already been refused above.
    const int32_t chosen = number == 0 ? count : number;
    // Has to come before the size is read and the picture fetched, as neither of those calls takes
    // a picture number. The selection on the camera stays changed after the call.
    SetPropCurrentPicture(camera, chosen);
    const int32_t size = GetPropPicSize(camera);
    if (size <= 0)
        throw CallError{WREN_ERR_NO_PICTURE, "the camera reports picture " + std::to_string(chosen) + " as empty"};
    return static_cast<size_t>(size);
}

void downloadSelected(int camera, void* buffer, size_t size, wren_progress_callback progress, void* user)
{
    // Declared before the scope and so destroyed after it: the thread's pointer is cleared while
    // the context still exists.
    DownloadProgress context{camera, size, progress, user};
    DownloadScope scope(context);
    // The size comes from the int32_t that selectPicture checked, so the cast back loses nothing.
    GetPicture(camera, static_cast<int32_t>(size), buffer, &forwardProgress, nullptr);
}

// Writes `data` to a new file beside `path` and renames it into place, so that
// `path` never holds half a picture.
void writeFileWhole(const std::string& path, const std::vector<uint8_t>& data)
{
    // Together with the process id this keeps the temporary names of threads and processes apart.
    static std::atomic<unsigned> serial{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        // The temporary file lies in the same directory as the target, because rename cannot move
        // a file to another file system.
        temporary = path + ".part" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        // O_EXCL refuses a name that is already taken, so no existing file is overwritten; the
        // loop then tries the next number. Any other error, such as a missing directory, ends the
        // loop at once.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw CallError{WREN_ERR_SYSTEM + errno, "cannot create a file beside " + path + ": " + std::strerror(errno)};
    size_t written = 0;
    int error = 0;
    while (written < data.size()) {
        // One call may write less than asked for, so the loop goes on from where the last one
        // stopped. A signal before anything was written (EINTR) only means trying again.
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        written += static_cast<size_t>(n);
    }
    // The file is closed even after a failed write, and close can itself report a write error. The
    // first error is the one kept.
    if (::close(fd) != 0 && !error)
        error = errno;
    // Replaces an existing file in a single step, and only once everything has been written and
    // closed.
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    // The error was saved in a variable because unlink may change errno. A file already at the
    // path is still the old one, and the caller gets errno back as the distance from
    // WREN_ERR_SYSTEM.
    if (error) {
        ::unlink(temporary.c_str());
        throw CallError{WREN_ERR_SYSTEM + error, "cannot write " + path + ": " + std::strerror(error)};
    }
}

} // namespace

// Defines a complete wren_get_ function, whose name also goes into the failure record. If the
// export throws, the caller's value is left as it was.
#define WREN_INT_GETTER(name, exported)                                                                                \
    int wren_get_##name(int camera, int* value)                                                                        \
    {                                                                                                                  \
        return guarded("wren_get_" #name, camera, [&] {                                                                \
            requireArgument(value != nullptr, "the value pointer is null");                                            \
            *value = exported(camera);                                                                                 \
        });                                                                                                            \
    }
// Whatever the export returns is ignored, so this suits only exports that report failure by
// throwing. One that returns an error code needs a function of its own, as wren_connect has.
#define WREN_INT_SETTER(name, exported)                                                                                \
    int wren_set_##name(int camera, int value)                                                                         \
    {                                                                                                                  \
        return guarded("wren_set_" #name, camera, [&] { exported(camera, value); });                                   \
    }

extern "C" {

// Runs outside guarded, so asking for the message does not record a new failure over it.
const char* wren_last_error(void)
{
    return lastErrorMessage();
}

const char* wren_error_name(int code)
{
    return errorName(code);
}

int wren_init(void)
{
    return guarded("wren_init", kNoCamera, [] {
        if (const int32_t result = InitControl(); result != 0)
            throw CallError{result, "the camera library could not be set up"};
    });
}

int wren_camera_count(int* count)
{
    return guarded("wren_camera_count", kNoCamera, [&] {
        requireArgument(count != nullptr, "the count pointer is null");
        *count = GetPropCameraCount();
    });
}

int wren_camera_model(int camera, char* buffer, size_t size)
{
    return guarded("wren_camera_model", camera, [&] {
        // Repeats the test in copyText on purpose: the argument of copyText is evaluated first, so
        // without this line the camera would be asked before a bad buffer is noticed. The other
        // text getters do the same.
        requireArgument(buffer != nullptr && size > 0, "the text buffer is null or empty");
        copyText(GetPropConnectCamera(camera), buffer, size);
    });
}

int wren_connect(int camera)
{
    return guarded("wren_connect", camera, [&] {
        // Separates "no such camera" from a device that cannot be opened. A library that has not
        // been set up counts as having no camera.
        CameraControl* control = libraryControl();
        if (!control || !control->find(camera))
            throw static_cast<int>(WREN_ERR_NO_CAMERA);
        // The result is treated as an errno value and shifted by WREN_ERR_SYSTEM, so ENOENT, which
        // is 2, is returned as WREN_ERR_SYSTEM + 2.
        if (const int32_t error = Connect(camera); error != 0)
            throw CallError{WREN_ERR_SYSTEM + error,
                            std::string("cannot open the camera's device: ") + std::strerror(error)};
    });
}

int wren_disconnect(int camera)
{
    return guarded("wren_disconnect", camera, [&] {
        CameraControl* control = libraryControl();
        if (!control || !control->find(camera))
            throw static_cast<int>(WREN_ERR_NO_CAMERA);
        // Unlike the result of Connect, this one is passed on unshifted as the return code.
        if (const int32_t result = DisConnect(camera); result != 0)
            throw static_cast<int>(result);
    });
}

int wren_set_timeout(int milliseconds)
{
    return guarded("wren_set_timeout", kNoCamera, [&] {
        requireArgument(milliseconds > 0, "the time-out must be at least 1 ms");
        // Takes no camera, so the setting is not tied to a single one.
        setCommandTimeoutMs(milliseconds);
    });
}

// Each line expands to a whole function, hence no semicolons. The current picture and the LED can
// only be set; the picture count, the remaining count and the two sizes can only be read. The
// picture size belongs to the current picture, which both download calls change as well.
WREN_INT_GETTER(resolution, GetPropResolution)
WREN_INT_SETTER(resolution, SetPropResolution)
WREN_INT_GETTER(camera_time, GetPropCameraTime)
WREN_INT_SETTER(camera_time, SetPropCameraTime)
WREN_INT_GETTER(flash, GetPropFlash)
WREN_INT_SETTER(flash, SetPropFlash)
WREN_INT_GETTER(white_balance, GetPropWhiteBalance)
WREN_INT_SETTER(white_balance, SetPropWhiteBalance)
WREN_INT_GETTER(power_save_host, GetPropPowerSaveHost)
WREN_INT_SETTER(power_save_host, SetPropPowerSaveHost)
WREN_INT_GETTER(power_save_camera, GetPropPowerSaveCamera)
WREN_INT_SETTER(power_save_camera, SetPropPowerSaveCamera)
WREN_INT_GETTER(focus_mode, GetPropFocusMode)
WREN_INT_SETTER(focus_mode, SetPropFocusMode)
WREN_INT_GETTER(lcd_brightness, GetPropLCDBrightness)
WREN_INT_SETTER(lcd_brightness, SetPropLCDBrightness)
WREN_INT_GETTER(power_save_lcd, GetPropPowerSaveLCD)
WREN_INT_SETTER(power_save_lcd, SetPropPowerSaveLCD)
WREN_INT_GETTER(protect, GetPropProtect)
WREN_INT_SETTER(protect, SetPropProtect)
WREN_INT_GETTER(metering, GetPropMetering)
WREN_INT_SETTER(metering, SetPropMetering)
WREN_INT_GETTER(electric_zoom, GetPropElectricZoom)
WREN_INT_SETTER(electric_zoom, SetPropElectricZoom)
WREN_INT_GETTER(folder_no, GetPropFolderCount)
WREN_INT_SETTER(folder_no, SetPropFolderNo)
WREN_INT_GETTER(iso_speed, GetPropIsoSpeed)
WREN_INT_SETTER(iso_speed, SetPropIsoSpeed)
WREN_INT_GETTER(focus_position, GetPropFocusPosition)
WREN_INT_SETTER(focus_position, SetPropFocusPosition)
WREN_INT_GETTER(optical_zoom, GetPropOpticalZoom)
WREN_INT_SETTER(optical_zoom, SetPropOpticalZoom)
WREN_INT_GETTER(expo_bias, GetPropExpoBias)
WREN_INT_SETTER(expo_bias, SetPropExpoBias)
WREN_INT_SETTER(current_picture, SetPropCurrentPicture)
WREN_INT_SETTER(led, SetPropLed)
WREN_INT_GETTER(pictures, GetPropPicCount)
WREN_INT_GETTER(remaining, GetRemainCount)
WREN_INT_GETTER(picture_size, GetPropPicSize)
WREN_INT_GETTER(index_size, GetPropIndexSize)

int wren_get_camera_id(int camera, char* buffer, size_t size)
{
    return guarded("wren_get_camera_id", camera, [&] {
        requireArgument(buffer != nullptr && size > 0, "the text buffer is null or empty");
        copyText(GetPropCameraID(camera), buffer, size);
    });
}

int wren_set_camera_id(int camera, const char* text)
{
    return guarded("wren_set_camera_id", camera, [&] {
        requireArgument(text != nullptr, "the text is null");
        SetPropCameraID(camera, text);
    });
}

int wren_get_folder_name(int camera, char* buffer, size_t size)
{
    return guarded("wren_get_folder_name", camera, [&] {
        requireArgument(buffer != nullptr && size > 0, "the text buffer is null or empty");
        copyText(GetPropFolderName(camera), buffer, size);
    });
}

int wren_set_folder_name(int camera, const char* text)
{
    return guarded("wren_set_folder_name", camera, [&] {
        requireArgument(text != nullptr, "the text is null");
        SetPropFolderName(camera, text);
    });
}

int wren_capture(int camera)
{
    return guarded("wren_capture", camera, [&] { libraryControlOrRaise().runAction(camera, kActionCapture, 0); });
}

int wren_capture_async(int camera, wren_capture_callback callback, void* user)
{
    // The return code tells only whether the capture could be started; how it ended goes to the
    // callback. The values are captured by copy because the lambda may run after this function has
    // returned, and whatever `user` points to must last until then.
    return guarded("wren_capture_async", camera, [&] {
        libraryControlOrRaise().startReportedAction(
            camera, kActionCapture, [camera, callback, user](std::exception_ptr error) {
                // The message is recorded on the thread that runs this lambda, so the callback is
                // the place to read wren_last_error. A failure is recorded even when there is no
                // callback.
                const int status = error ? recordFailure("wren_capture_async", camera, error) : WREN_OK;
                if (callback)
                    callback(camera, status, user);
            });
    });
}

int wren_wait(int camera, int timeout_ms)
{
    return guarded("wren_wait", camera, [&] {
        CameraControl& control = libraryControlOrRaise();
        if (!control.find(camera))
            throw static_cast<int>(WREN_ERR_NO_CAMERA);
        // Any negative time-out is passed on as -1. Nothing here stops the capture when the time
        // is up, so the caller can wait again.
        if (!control.waitForWorker(camera, timeout_ms < 0 ? -1 : timeout_ms))
            throw CallError{WREN_ERR_TIMED_OUT, "the capture did not end within " + std::to_string(timeout_ms) + " ms"};
    });
}

int wren_download(int camera, int number, void* buffer, size_t size, size_t* length, wren_progress_callback progress,
                  void* user)
{
    return guarded("wren_download", camera, [&] {
        requireArgument(length != nullptr, "the length pointer is null");
        // A null buffer is allowed with size 0, which is the way to ask for the length alone.
        requireArgument(buffer != nullptr || size == 0, "the buffer is null");
        const size_t pictureSize = selectPicture(camera, number);
        *length = pictureSize;
        // The length is already stored by now. For a picture of 50000 bytes and a buffer of 40000
        // the caller gets this code and the length 50000, nothing is downloaded, and it can call
        // again with enough room.
        if (pictureSize > size)
            throw CallError{WREN_ERR_BUFFER_TOO_SMALL, "the picture has " + std::to_string(pictureSize) +
                                                           " bytes, the buffer " + std::to_string(size)};
        // Passes the size of the picture, not of the buffer, so the total in the progress reports
        // is the real one.
        downloadSelected(camera, buffer, pictureSize, progress, user);
    });
}

int wren_download_file(int camera, int number, const char* path, wren_progress_callback progress, void* user)
{
    return guarded("wren_download_file", camera, [&] {
        requireArgument(path != nullptr && *path, "the file name is null or empty");
        const size_t pictureSize = selectPicture(camera, number);
        // The picture is held in memory as a whole and the disk is touched only after the download
        // has succeeded, so a failed transfer leaves no file behind.
        std::vector<uint8_t> picture(pictureSize);
        downloadSelected(camera, picture.data(), pictureSize, progress, user);
        writeFileWhole(path, picture);
    });
}

} // extern "C"
