#pragma once
// libWrenDLL.so: remote control of the camera over its SCSI vendor protocol.
//
// Calling order: InitControl (first) -> optionally UseDriveNames ->
// GetPropCameraCount (enumerates; camera indexes are positions in that list) ->
// Connect(camera) -> per-camera calls -> DisConnect(camera). A new
// GetPropCameraCount discards every camera record: disconnect first, and never
// enumerate while an asynchronous Capture or Preview is running.
//
// ERROR CONTRACT. Every per-camera export reports failure by throwing a C++
// exception whose object is the code itself, never by a return value:
//   - WREN_ERR_BUSY (30) is thrown as the enumeration type tagWREN_ERROR;
//   - every other library code (13, 14, 15, 16, 24, 26, 31, 32) as `int`;
//   - a failure of the operating system while talking to the device is thrown
//     as `uint32_t` (unsigned int) holding the errno value (ETIMEDOUT when a
//     command did not complete within 45 seconds).
// Catch the three types separately: `catch (tagWREN_ERROR)`, `catch (int)`,
// `catch (uint32_t)`; a C++ catch does not convert between them. The exports
// have C linkage so that they are found by their plain names, but because
// they throw, every caller must be C++ built with the same C++ ABI and
// exception model as the library (g++/clang++ with the Itanium ABI on
// Linux, exceptions enabled). C and other callers use wren.h instead, whose
// functions return the codes.
// InitControl, Connect and DisConnect return their codes instead of throwing;
// UseDriveNames and GetPropCameraCount never throw.
//
// Thread use: one thread at a time. The busy flag of a camera keeps a second
// operation off it while one runs (in particular while the worker thread of an
// asynchronous Capture or Preview holds it): the second one throws
// WREN_ERR_BUSY. It is not a lock between threads that call at the same moment.
//
// Memory: nothing is allocated on one side and freed on the other. Text results
// point into library memory (valid as stated per export); picture and record
// bytes are copied into buffers the caller owns, never past the size stated.
//
// Where cameras are found: SCSI generic nodes (/dev/sg*) or SCSI disk nodes
// (/dev/sd*) listed in /sys (see InitControl), then the simulated cameras named
// in the environment variable WREN_SIMULATORS (Unix socket paths of
// wren-camsim, separated by colons). A device is accepted only when its SCSI
// product identification contains one of the comma-separated names of the
// value "Type_S" in the section [Software\Kestrel\Wren\SupportedCamera] of the
// INI file $XDG_CONFIG_HOME/kestrel/wren.ini (default ~/.config/kestrel/wren.ini),
// or, failing that, of kestrel/wren.ini under each folder of $XDG_CONFIG_DIRS
// (default /etc/xdg). Section and value names compare without regard to case.
// When none of these files exists, the library's own list of the models it
// knows (VX-A to VX-H) is used.

#include "WrenErrors.h"

#include <stdint.h>

#if defined(WRENDLL_BUILDING)
#define WRENDLL_API __attribute__((visibility("default")))
#else
#define WRENDLL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// The library's error codes (tagWREN_ERROR, WREN_ERR_...) are in WrenErrors.h.

// Sizes of the caller buffers (bytes).
enum {
    WREN_TEXT_SIZE = 32,          // text registers (camera ID, file name, folder name)
    WREN_CAPTURE_PROP_SIZE = 32,  // GetCaptureProp / SetCaptureProp
    WREN_CAMERA_PROP_SIZE = 32,   // GetCameraProp
    WREN_PICTURE_PROP_SIZE = 32,  // GetPictureProp
    WREN_PICTAG_PROP_SIZE = 76,   // GetPicTagProp (the camera may send fewer bytes)
    WREN_MEMORY_PROP_SIZE = 88,   // GetMemoryProp (the camera may send fewer bytes)
    WREN_FOLDER_PROP_SIZE = 16,   // GetFolderProp
    WREN_EXPOSURE_PROP_SIZE = 20, // GetExposureProp / SetExposureProp
    WREN_CUSTOM_VALUE_SIZE = 64,  // GetCustomValue / SetCustomValue
    WREN_PICTAG_AREA_SIZE = 20,   // the area of GetPicTagProp3
    WREN_MEMORY_AREA_SIZE = 32,   // each of the two areas of GetMemoryProp3
    WREN_FOLDER_AREA_SIZE = 9     // the area of GetFolderProp3
};

// Completion of an asynchronous Capture or Preview, called in the library's
// worker thread after the camera's busy flag was cleared (so it may start the
// next operation on the camera). `reserved` is always 0; `user` is the value
// given at registration. The call does not tell success from failure.
typedef void (*WrenCompletionCallback)(int32_t camera, int32_t reserved, void* user);

// Progress of a transfer, called in the calling thread after every received
// packet, before the next one is fetched. counts[0] = bytes received so far in
// this transfer, counts[1] = bytes of the last packet. `counts` is valid for
// the duration of the call only.
typedef void (*WrenProgressCallback)(int32_t camera, const int32_t* counts, void* user);

// Result of an asynchronous Capture or Preview: a descriptor (> 0) that
// becomes readable (poll() for POLLIN) when the worker has finished. It
// belongs to the library, which closes it at the next asynchronous start on
// the same camera or when the camera list is discarded; do not close it or
// read from it.
typedef intptr_t WrenThreadHandle;

// ---- Connection management -------------------------------------------------

// Must be the first call. Decides how real cameras are looked for: by SCSI
// disk nodes (/dev/sd*, "drive names") when the first of them can be opened for
// reading and writing, by SCSI generic nodes (/dev/sg*) when opening it is
// refused (EACCES/EPERM) or no disk node exists. Returns 0, or
// WREN_ERR_INIT_FAILED (29) when the first disk node fails for another
// reason (drive names stay on) or the library state could not be created.
WRENDLL_API int32_t InitControl(void);
// Overrides InitControl's choice: non-zero = /dev/sd* nodes, 0 = /dev/sg*
// nodes. Returns the flag.
WRENDLL_API int32_t UseDriveNames(int32_t flag);
// Discards the camera list, enumerates again and returns the number found.
WRENDLL_API int32_t GetPropCameraCount(void);
// The camera's model name (its SCSI product identification up to the first
// space). Points into the camera's record; valid until the next enumeration.
// Throws WREN_ERR_NO_CAMERA (as int) for an index outside the list.
WRENDLL_API const char* GetPropConnectCamera(int32_t camera);
// Opens the camera's device. Returns 0, the errno of the failed open, or
// WREN_ERR_NO_CAMERA (24) for an index outside the list.
WRENDLL_API int32_t Connect(int32_t camera);
// Closes the camera's device. Returns 0, WREN_ERR_BUSY (30) while the camera is
// busy (the device stays open), or WREN_ERR_NO_CAMERA (24) for a bad index.
WRENDLL_API int32_t DisConnect(int32_t camera);

// ---- Integer properties -----------------------------------------------------
// Getters return the register's signed 32-bit value. Setters return a non-zero
// value (the acknowledgement code) that callers need not interpret.

WRENDLL_API int32_t GetPropResolution(int32_t camera);
WRENDLL_API int32_t SetPropResolution(int32_t camera, int32_t value);
WRENDLL_API int32_t GetPropCameraTime(int32_t camera);
WRENDLL_API int32_t SetPropCameraTime(int32_t camera, int32_t value);
// Selects the picture (1 to GetPropPicCount) that GetPropPicSize,
// GetPropFileName, GetPicture and ErasePicture refer to.
WRENDLL_API int32_t SetPropCurrentPicture(int32_t camera, int32_t value);
WRENDLL_API int32_t GetPropFlash(int32_t camera);
WRENDLL_API int32_t SetPropFlash(int32_t camera, int32_t value);
WRENDLL_API int32_t GetPropPicCount(int32_t camera);
WRENDLL_API int32_t GetRemainCount(int32_t camera);
// Size in bytes of the current picture: the buffer size for GetPicture.
WRENDLL_API int32_t GetPropPicSize(int32_t camera);
// Size in bytes of the index data: the buffer size for GetIndex.
WRENDLL_API int32_t GetPropIndexSize(int32_t camera);
WRENDLL_API int32_t GetPropWhiteBalance(int32_t camera);
WRENDLL_API int32_t SetPropWhiteBalance(int32_t camera, int32_t value);
WRENDLL_API int32_t GetPropPowerSaveHost(int32_t camera);
WRENDLL_API int32_t SetPropPowerSaveHost(int32_t camera, int32_t value);
WRENDLL_API int32_t GetPropPowerSaveCamera(int32_t camera);
WRENDLL_API int32_t SetPropPowerSaveCamera(int32_t camera, int32_t value);
WRENDLL_API int32_t SetPropLed(int32_t camera, int32_t value);
WRENDLL_API int32_t GetPropFocusMode(int32_t camera);
WRENDLL_API int32_t SetPropFocusMode(int32_t camera, int32_t value);
WRENDLL_API int32_t GetPropLCDBrightness(int32_t camera);
WRENDLL_API int32_t SetPropLCDBrightness(int32_t camera, int32_t value);
WRENDLL_API int32_t GetPropPowerSaveLCD(int32_t camera);
WRENDLL_API int32_t SetPropPowerSaveLCD(int32_t camera, int32_t value);
WRENDLL_API int32_t GetPropProtect(int32_t camera);
// Runs the camera's protect action with the value; the result means nothing.
WRENDLL_API int32_t SetPropProtect(int32_t camera, int32_t value);
WRENDLL_API int32_t GetPropMetering(int32_t camera);
WRENDLL_API int32_t SetPropMetering(int32_t camera, int32_t value);
WRENDLL_API int32_t GetPropElectricZoom(int32_t camera);
WRENDLL_API int32_t SetPropElectricZoom(int32_t camera, int32_t value);
// Read: the number of folders. Write: selects the current folder.
WRENDLL_API int32_t GetPropFolderCount(int32_t camera);
WRENDLL_API int32_t SetPropFolderNo(int32_t camera, int32_t value);
WRENDLL_API int32_t GetPropIsoSpeed(int32_t camera);
WRENDLL_API int32_t SetPropIsoSpeed(int32_t camera, int32_t value);
WRENDLL_API int32_t GetPropFocusPosition(int32_t camera);
WRENDLL_API int32_t SetPropFocusPosition(int32_t camera, int32_t value);

// ---- Paired values ----------------------------------------------------------
// The camera holds two values; a read returns the first, a write sends the
// value followed by 10 and returns the number of packets sent (1).

WRENDLL_API int32_t GetPropOpticalZoom(int32_t camera);
WRENDLL_API int32_t SetPropOpticalZoom(int32_t camera, int32_t value);
WRENDLL_API int32_t GetPropExpoBias(int32_t camera);
WRENDLL_API int32_t SetPropExpoBias(int32_t camera, int32_t value);

// ---- Texts ------------------------------------------------------------------
// The getters return a pointer to the library's one text buffer (at most
// WREN_TEXT_SIZE characters, always terminated); every text read overwrites it.

WRENDLL_API const char* GetPropCameraID(int32_t camera);
WRENDLL_API const char* GetPropFileName(int32_t camera);
WRENDLL_API const char* GetPropFolderName(int32_t camera);
// Writes at most the first 31 characters (without terminator); the caller's
// text is not modified. Returns the number of packets sent.
WRENDLL_API int32_t SetPropCameraID(int32_t camera, const char* text);
// Writes the whole text (without terminator). Returns the number of packets sent.
WRENDLL_API int32_t SetPropFolderName(int32_t camera, const char* text);

// ---- Records ----------------------------------------------------------------
// Getters read the record into the caller's buffer of the stated size and
// return 1; bytes the camera did not send are left as they were. Setters write
// the record's size from the buffer and return the number of packets sent.

WRENDLL_API int32_t GetCaptureProp(int32_t camera, uint8_t record[WREN_CAPTURE_PROP_SIZE]);
WRENDLL_API int32_t SetCaptureProp(int32_t camera, const uint8_t record[WREN_CAPTURE_PROP_SIZE]);
WRENDLL_API int32_t GetCameraProp(int32_t camera, uint8_t record[WREN_CAMERA_PROP_SIZE]);
WRENDLL_API int32_t GetPictureProp(int32_t camera, uint8_t record[WREN_PICTURE_PROP_SIZE]);
WRENDLL_API int32_t GetPicTagProp(int32_t camera, uint8_t record[WREN_PICTAG_PROP_SIZE]);
WRENDLL_API int32_t GetMemoryProp(int32_t camera, uint8_t record[WREN_MEMORY_PROP_SIZE]);
WRENDLL_API int32_t GetFolderProp(int32_t camera, uint8_t record[WREN_FOLDER_PROP_SIZE]);
// Exposure record: mode at 0, aperture at 4, the constant 10 at 8, shutter at 12, 0 at 16.
WRENDLL_API int32_t GetExposureProp(int32_t camera, uint8_t record[WREN_EXPOSURE_PROP_SIZE]);
WRENDLL_API int32_t SetExposureProp(int32_t camera, const uint8_t record[WREN_EXPOSURE_PROP_SIZE]);
WRENDLL_API int32_t GetCustomValue(int32_t camera, uint8_t record[WREN_CUSTOM_VALUE_SIZE]);
WRENDLL_API int32_t SetCustomValue(int32_t camera, const uint8_t record[WREN_CUSTOM_VALUE_SIZE]);

// ---- Records as separate values ---------------------------------------------
// Getters return the signed 32-bit little-endian fields at the byte offsets
// named; fields the camera did not send read as 0.

// Offsets 0, 4, 8, 12, 24, 28.
WRENDLL_API void GetCaptureProp3(int32_t camera, int32_t* v0, int32_t* v4, int32_t* v8, int32_t* v12, int32_t* v24,
                                 int32_t* v28);
// Writes the four values to offsets 0, 4, 8, 12 and zero to 16-31.
WRENDLL_API int32_t SetCaptureProp3(int32_t camera, int32_t v0, int32_t v4, int32_t v8, int32_t v12);
// Offsets 0, 4, 8, 12, a 16-bit field at 16, then 24, 28; also returns the value at 28.
WRENDLL_API int32_t GetCameraProp3(int32_t camera, int32_t* v0, int32_t* v4, int32_t* v8, int32_t* v12, int16_t* v16,
                                   int32_t* v24, int32_t* v28);
// Offsets 0, 4, 8, 16, 20, 28.
WRENDLL_API void GetPictureProp3(int32_t camera, int32_t* v0, int32_t* v4, int32_t* v8, int32_t* v16, int32_t* v20,
                                 int32_t* v28);
// Offsets 0, 4, 8, 12, the 20 bytes at 20, then 40, 56, 60, 64, 68.
WRENDLL_API void GetPicTagProp3(int32_t camera, int32_t* v0, int32_t* v4, int32_t* v8, int32_t* v12,
                                char area20[WREN_PICTAG_AREA_SIZE], int32_t* v40, int32_t* v56, int32_t* v60,
                                int32_t* v64, int32_t* v68);
// Offset 0, the 32 bytes at 4, the 32 bytes at 36, then 68, 72.
WRENDLL_API void GetMemoryProp3(int32_t camera, int32_t* v0, char area4[WREN_MEMORY_AREA_SIZE],
                                char area36[WREN_MEMORY_AREA_SIZE], int32_t* v68, int32_t* v72);
// The first 9 bytes, then the values at 8 and 12.
WRENDLL_API void GetFolderProp3(int32_t camera, char area0[WREN_FOLDER_AREA_SIZE], int32_t* v8, int32_t* v12);
// Offsets 0 (mode), 4 (aperture), 12 (shutter).
WRENDLL_API void GetExposureProp3(int32_t camera, int32_t* v0, int32_t* v4, int32_t* v12);
// Writes mode, aperture and shutter to 0, 4, 12, the constant 10 to 8 and 0 to 16.
WRENDLL_API int32_t SetExposureProp3(int32_t camera, int32_t v0, int32_t v4, int32_t v12);
// Thirteen values at 0, 4, 8, 16, 24, 28, 36, 40, 44, 48, 52, 56, 60; returns the last.
WRENDLL_API int32_t GetCustomValue3(int32_t camera, int32_t* v0, int32_t* v4, int32_t* v8, int32_t* v16, int32_t* v24,
                                    int32_t* v28, int32_t* v36, int32_t* v40, int32_t* v44, int32_t* v48, int32_t* v52,
                                    int32_t* v56, int32_t* v60);
// Writes the thirteen values to the same offsets and 10 to 12, 20 and 32.
WRENDLL_API int32_t SetCustomValue3(int32_t camera, int32_t v0, int32_t v4, int32_t v8, int32_t v16, int32_t v24,
                                    int32_t v28, int32_t v36, int32_t v40, int32_t v44, int32_t v48, int32_t v52,
                                    int32_t v56, int32_t v60);

// ---- Capture, preview, transfer, erase, display -----------------------------

// Takes a picture (Capture) or a preview (Preview). A non-null callback is
// registered with its user value, replacing the previous registration (one
// for all cameras); a null one keeps the previous registration.
// async == 0: returns 0 once the camera reports the action completed; the
// callback is not called; errors are thrown.
// async != 0: returns a WrenThreadHandle at once; the camera stays busy until
// the worker has finished; the registered callback is then called whether the
// action succeeded or failed (errors of the action are not reported). Returns
// 0 when no thread could be started (the action then ran in the caller's thread).
WRENDLL_API WrenThreadHandle Capture(int32_t camera, int32_t async, WrenCompletionCallback callback, void* user);
WRENDLL_API WrenThreadHandle Preview(int32_t camera, int32_t async, WrenCompletionCallback callback, void* user);
// Download the current picture, the preview, or the index data into `buffer`
// of `size` bytes (GetPropPicSize / GetPropIndexSize tell the size). A non-null
// progress callback is registered with its user value (one registration for
// all cameras); a null one keeps the previous registration. No byte is stored
// past `size`: a camera that sends more throws WREN_ERR_BAD_RESPONSE. Returns 1.
WRENDLL_API int32_t GetPicture(int32_t camera, int32_t size, void* buffer, WrenProgressCallback progress, void* user);
WRENDLL_API int32_t GetPreview(int32_t camera, int32_t size, void* buffer, WrenProgressCallback progress, void* user);
WRENDLL_API int32_t GetIndex(int32_t camera, int32_t size, void* buffer, WrenProgressCallback progress, void* user);
// Erase the current picture, every picture, or the last one. Results mean nothing.
WRENDLL_API int32_t ErasePicture(int32_t camera);
WRENDLL_API int32_t EraseAll(int32_t camera);
WRENDLL_API int32_t EraseLast(int32_t camera);
// The camera's display / live output mode (the program passes 2 = on, 1 = off).
WRENDLL_API int32_t SetLcdMode(int32_t camera, int32_t mode);

#ifdef __cplusplus
}
#endif
