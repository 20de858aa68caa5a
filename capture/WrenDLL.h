#pragma once
// TWrenDLL: the program's one door to the camera library. It hides the
// camera index (always the first camera found), turns every failed property
// write into the one error "Error setting property", downloads a stored
// picture with its camera file name, and forwards the download's progress.
//
// Errors: every method that talks to the camera throws CameraError. The
// property setters and the four record methods throw it with the message
// "Error setting property" (the library's code stays in code() for the log);
// every other method carries the library's own code and a description.
//
// Threads: the methods are called from one thread at a time (the panel's
// sequence thread). Each library call goes through the runner (see
// CameraCallRunner.h), which may watch it.

#include "capture/CameraCallRunner.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pixmira {

using PictureBytes = std::vector<uint8_t>;

// The exposure record: mode, aperture code, the constant 10, shutter time
// in microseconds, 0.
struct ExposureRecord {
    int32_t Mode = 0;
    int32_t Aperture = 0;
    int32_t Constant = 0;
    int32_t Shutter = 0;
    int32_t Reserved = 0;
    bool operator==(const ExposureRecord&) const = default;
};

// The capture record; the program only changes its first field (the
// capture mode).
struct CaptureRecord {
    std::array<uint8_t, 32> Bytes{};
    int32_t FirstField() const;
    void SetFirstField(int32_t value);
};

class TWrenDLL {
public:
    // Sets CameraIndex to 0 and calls the library's InitControl (its result
    // is not examined).
    TWrenDLL();
    ~TWrenDLL();
    TWrenDLL(const TWrenDLL&) = delete;
    TWrenDLL& operator=(const TWrenDLL&) = delete;

    // Not owned; null returns to direct calls.
    void SetRunner(CameraCallRunner* runner);

    const int32_t CameraIndex = 0;
    // The file bytes and the camera's file name of the last download; they
    // keep the previous download when one fails.
    PictureBytes PictureStream;
    std::string PictureFileName;
    // During a download, after every packet: (sender, always null; bytes so
    // far; bytes of the last packet). Delivered through the runner.
    std::function<void(void* sender, int32_t received, int32_t lastPacket)> OnProgress;
    // The byte size of the picture DownloadPicture fetches (or fetched last).
    int32_t DownloadSize = 0;
    // The last failed call found the camera silent for the library's whole
    // time-out (until the next Connect): another command would only wait
    // as long again.
    bool CameraSilent() const { return cameraSilent_; }

    void InitControl();
    int GetPropCameraCount();
    void Connect();    // result not examined
    void DisConnect(); // result not examined

    // The program always passes 0 (synchronous).
    intptr_t Capture(int32_t async);
    int EraseAll();
    int EraseLast();
    int ErasePicture();

    int GetPropPicCount();
    int GetRemainCount();
    int GetPropOpticalZoom();
    int GetPropFlash();
    int GetPropPicSize();
    std::string GetPropFileName();

    // Guarded writes: any failure throws "Error setting property".
    void SetPropCurrentPicture(int32_t value);
    void SetPropOpticalZoom(int32_t value);
    void SetPropFocusMode(int32_t value);
    void SetPropFlash(int32_t value);
    void SetPropResolution(int32_t value);
    void SetPropWhiteBalance(int32_t value);
    void SetPropExpoBias(int32_t value);
    void SetPropMetering(int32_t value);
    void SetPropIsoSpeed(int32_t value);
    void SetPropFocusPosition(int32_t value);
    void SetLcdMode(int32_t mode); // 2 on, 1 off
    void SetExposureProp(const ExposureRecord& record);
    ExposureRecord GetExposureProp();
    void SetCaptureProp(const CaptureRecord& record);
    CaptureRecord GetCaptureProp();

    // Downloads picture `number` (-1, or a number above the count: the last
    // one) into PictureStream and sets PictureFileName. Throws the library's
    // error for the count, size, picture and name steps, and "Error setting
    // property" when the picture cannot be selected.
    void DownloadPicture(int number);

    // A reported picture size above this is taken as a garbled answer.
    static constexpr int32_t kLargestPicture = 512 * 1024 * 1024;

private:
    template <class F> auto call(const char* what, F&& f);
    template <class F> void guardedWrite(F&& f);
    static void progressForwarder(int32_t camera, const int32_t* counts, void* user);

    DirectCallRunner direct_;
    CameraCallRunner* runner_ = &direct_;
    bool cameraSilent_ = false;
};

} // namespace pixmira
