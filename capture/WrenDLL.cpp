/*
 * Wraps the camera library's global functions in methods that report failure by CameraError. Each
 * library call travels through call, which hands it to the current runner, and there through
 * translated, which turns the library's thrown codes into CameraError. Property setters and the
 * record transfers add guardedWrite on top, which replaces the error by one general message.
 * Records cross the border as little-endian bytes, and DownloadPicture joins several of these
 * calls into one transfer.
 */
#include "capture/WrenDLL.h"

#include "capture/CameraError.h"
#include "wrendll/include/WrenDLL.h"

#include <cerrno>
#include <cstring>
#include <type_traits>

namespace pixmira {

namespace {

// Writes the lowest byte first whatever the host's byte order: 258 becomes 02 01 00 00. The
// unsigned copy keeps the shifts free of sign extension, so -1 becomes four FF bytes.
void putLe32(uint8_t* at, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The inverse of putLe32: four FF bytes give -1 again.
int32_t readLe32(const uint8_t* at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(at[i]) << (8 * i);
    return static_cast<int32_t>(v);
}

// The library throws bare codes; they become CameraError here, in the
// thread that made the call, so that the runner carries one type back.
template <class F> auto translated(const char* what, F&& f)
{
    // Handlers match a thrown number by its exact type, so the enum, int and uint32_t each need
    // their own. The type also tells the source: uint32_t is a system error, the other two are
    // library errors. Other exceptions pass through unchanged.
    try {
        return f();
    } catch (tagWREN_ERROR code) {
        throw CameraError(CameraError::Source::Library, code, std::string(what) + ": " + CameraLibraryErrorText(code));
    } catch (int code) {
        throw CameraError(CameraError::Source::Library, code, std::string(what) + ": " + CameraLibraryErrorText(code));
    } catch (uint32_t error) {
        throw CameraError(CameraError::Source::System, static_cast<int>(error),
                          std::string(what) + ": " + CameraSystemErrorText(error));
    }
}

} // namespace

int32_t CaptureRecord::FirstField() const
{
    return readLe32(Bytes.data());
}
void CaptureRecord::SetFirstField(int32_t value)
{
    // Only the first four bytes change; the rest of the record keeps its content.
    putLe32(Bytes.data(), value);
}

// Runs f through the runner and returns its result. The lambdas refer to f and to the local
// result, so run must not return before f has finished. The void case has its own branch because
// there is no result to store.
template <class F> auto TWrenDLL::call(const char* what, F&& f)
{
    using Result = std::invoke_result_t<F&>;
    try {
        if constexpr (std::is_void_v<Result>) {
            runner_->run(what, [&] { translated(what, f); });
        } else {
            Result result{};
            runner_->run(what, [&] { result = translated(what, f); });
            return result;
        }
    } catch (const CameraError& e) {
        // Remembers that the camera did not answer in time; the error still goes on to the caller.
        // Connect clears the mark.
        if (e.source() == CameraError::Source::System && e.code() == ETIMEDOUT)
            cameraSilent_ = true;
        throw;
    }
}

// The inner call sees the original error first, so a timeout is still noted in cameraSilent_
// although the caller then gets source Program. The numeric code survives for a CameraError and is
// 0 for other exceptions.
template <class F> void TWrenDLL::guardedWrite(F&& f)
{
    try {
        call("write", std::forward<F>(f));
    } catch (const CameraError& e) {
        throw CameraError(CameraError::Source::Program, e.code(), "Error setting property");
    } catch (const std::exception& e) {
        throw CameraError(CameraError::Source::Program, 0, "Error setting property");
    }
}

TWrenDLL::TWrenDLL()
{
    // Runs before SetRunner can have been called, so it uses the runner that runner_ starts with.
    InitControl();
}

TWrenDLL::~TWrenDLL() = default;

void TWrenDLL::SetRunner(CameraCallRunner* runner)
{
    // Null switches back to direct_. Only the pointer is kept, so a runner must outlive the calls
    // made through it.
    runner_ = runner ? runner : &direct_;
}

void TWrenDLL::InitControl()
{
    call("InitControl", [] { return ::InitControl(); });
}

int TWrenDLL::GetPropCameraCount()
{
    return call("GetPropCameraCount", [] { return ::GetPropCameraCount(); });
}

void TWrenDLL::Connect()
{
    // Cleared before the call, so that a timeout while connecting sets it again.
    cameraSilent_ = false;
    call("Connect", [this] { return ::Connect(CameraIndex); });
}

void TWrenDLL::DisConnect()
{
    call("DisConnect", [this] { return ::DisConnect(CameraIndex); });
}

intptr_t TWrenDLL::Capture(int32_t async)
{
    return call("Capture", [this, async] { return ::Capture(CameraIndex, async, nullptr, nullptr); });
}

int TWrenDLL::EraseAll()
{
    return call("EraseAll", [this] { return ::EraseAll(CameraIndex); });
}

int TWrenDLL::EraseLast()
{
    return call("EraseLast", [this] { return ::EraseLast(CameraIndex); });
}

int TWrenDLL::ErasePicture()
{
    return call("ErasePicture", [this] { return ::ErasePicture(CameraIndex); });
}

int TWrenDLL::GetPropPicCount()
{
    return call("GetPropPicCount", [this] { return ::GetPropPicCount(CameraIndex); });
}

int TWrenDLL::GetRemainCount()
{
    return call("GetRemainCount", [this] { return ::GetRemainCount(CameraIndex); });
}

int TWrenDLL::GetPropOpticalZoom()
{
    return call("GetPropOpticalZoom", [this] { return ::GetPropOpticalZoom(CameraIndex); });
}

int TWrenDLL::GetPropFlash()
{
    return call("GetPropFlash", [this] { return ::GetPropFlash(CameraIndex); });
}

int TWrenDLL::GetPropPicSize()
{
    return call("GetPropPicSize", [this] { return ::GetPropPicSize(CameraIndex); });
}

std::string TWrenDLL::GetPropFileName()
{
    // The text lives in the library's buffer until the next text read: it is
    // copied in the same call.
    return call("GetPropFileName", [this] {
        const char* text = ::GetPropFileName(CameraIndex);
        // A null text becomes an empty string, since std::string must not be built from a null
        // pointer.
        return std::string(text ? text : "");
    });
}

// The leading :: selects the library's global function; without it the name would mean the method
// itself.
#define PIXMIRA_GUARDED_SETTER(Name)                                                                                   \
    void TWrenDLL::Name(int32_t value)                                                                                 \
    {                                                                                                                  \
        guardedWrite([this, value] { return ::Name(CameraIndex, value); });                                            \
    }

PIXMIRA_GUARDED_SETTER(SetPropCurrentPicture)
PIXMIRA_GUARDED_SETTER(SetPropOpticalZoom)
PIXMIRA_GUARDED_SETTER(SetPropFocusMode)
PIXMIRA_GUARDED_SETTER(SetPropFlash)
PIXMIRA_GUARDED_SETTER(SetPropResolution)
PIXMIRA_GUARDED_SETTER(SetPropWhiteBalance)
PIXMIRA_GUARDED_SETTER(SetPropExpoBias)
PIXMIRA_GUARDED_SETTER(SetPropMetering)
PIXMIRA_GUARDED_SETTER(SetPropIsoSpeed)
PIXMIRA_GUARDED_SETTER(SetPropFocusPosition)
PIXMIRA_GUARDED_SETTER(SetLcdMode)
#undef PIXMIRA_GUARDED_SETTER

void TWrenDLL::SetExposureProp(const ExposureRecord& record)
{
    // Five 32-bit fields follow each other at offsets 0 to 16. Mode 3 with Aperture 56 starts 03
    // 00 00 00 38 00 00 00. GetExposureProp must read the same order.
    uint8_t bytes[WREN_EXPOSURE_PROP_SIZE] = {};
    putLe32(bytes + 0, record.Mode);
    putLe32(bytes + 4, record.Aperture);
    putLe32(bytes + 8, record.Constant);
    putLe32(bytes + 12, record.Shutter);
    putLe32(bytes + 16, record.Reserved);
    guardedWrite([this, &bytes] { return ::SetExposureProp(CameraIndex, bytes); });
}

ExposureRecord TWrenDLL::GetExposureProp()
{
    // Zeroed first, so bytes the library leaves unwritten read as 0.
    uint8_t bytes[WREN_EXPOSURE_PROP_SIZE] = {};
    guardedWrite([this, &bytes] { return ::GetExposureProp(CameraIndex, bytes); });
    return {readLe32(bytes + 0), readLe32(bytes + 4), readLe32(bytes + 8), readLe32(bytes + 12), readLe32(bytes + 16)};
}

void TWrenDLL::SetCaptureProp(const CaptureRecord& record)
{
    static_assert(sizeof record.Bytes == WREN_CAPTURE_PROP_SIZE);
    // The library works on a copy, so the caller's record stays as it was.
    CaptureRecord copy = record;
    guardedWrite([this, &copy] { return ::SetCaptureProp(CameraIndex, copy.Bytes.data()); });
}

CaptureRecord TWrenDLL::GetCaptureProp()
{
    CaptureRecord record;
    guardedWrite([this, &record] { return ::GetCaptureProp(CameraIndex, record.Bytes.data()); });
    return record;
}

void TWrenDLL::progressForwarder(int32_t /*camera*/, const int32_t* counts, void* user)
{
    // The user pointer is the object that DownloadPicture passed along with this function.
    auto* self = static_cast<TWrenDLL*>(user);
    if (!self || !counts)
        return;
    // The two counts are copied out because the notification may run after the library has reused
    // its array. It also holds self, so the object must still exist then.
    const int32_t received = counts[0];
    const int32_t lastPacket = counts[1];
    self->runner_->notify([self, received, lastPacket] {
        if (self->OnProgress)
            self->OnProgress(nullptr, received, lastPacket);
    });
}

void TWrenDLL::DownloadPicture(int number)
{
    const int count = GetPropPicCount();
    // With 12 pictures, -1 and 15 both select 12, while 5 stays 5.
    const int selected = number == -1 || number > count ? count : number;
    // Must come before the size, data and name calls, which take no picture number and refer to
    // the selected one.
    SetPropCurrentPicture(selected);
    const int size = GetPropPicSize();
    // Checked before allocating: a negative size would turn into a huge unsigned one. Size 0 is
    // accepted and gives an empty block.
    if (size < 0 || size > kLargestPicture)
        throw CameraError(CameraError::Source::Library, WREN_ERR_BAD_RESPONSE,
                          "GetPropPicSize: the camera reported an impossible picture size of " + std::to_string(size) +
                              " bytes");
    PictureBytes block(static_cast<std::size_t>(size)); // zero-filled
    // Already holds the new size while progress is reported.
    DownloadSize = size;
    call("GetPicture", [this, &block] {
        return ::GetPicture(CameraIndex, static_cast<int32_t>(block.size()), block.data(), &TWrenDLL::progressForwarder,
                            this);
    });
    PictureFileName = GetPropFileName();
    // Stored only after the transfer and the name read have succeeded; if either throws,
    // PictureStream and PictureFileName keep their former values.
    PictureStream = std::move(block);
}

} // namespace pixmira
