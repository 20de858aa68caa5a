// The 82 exported functions: each forwards to the library's one CameraControl.
#include "wrendll/CameraControl.h"
#include "wrendll/Errors.h"
#include "wrendll/LibraryState.h"
#include "wrendll/Records.h"
#include "wrendll/Registers.h"

#include <cstring>

using namespace pixmira::wren;

namespace {

// Created when the library is loaded, destroyed when it is unloaded. On a
// kernel without SCSI pass-through the state is not created: InitControl then
// returns WREN_ERR_INIT_FAILED, enumeration finds nothing and every camera
// call raises WREN_ERR_NO_CAMERA.
struct LibraryState {
    // Set once in the constructor and not changed afterwards, so a null pointer here stays null
    // for as long as the library is loaded. The catalog is built with its default roots, /sys and
    // /dev.
    std::unique_ptr<CameraControl> control;
    LibraryState()
    {
        if (runningSystemKind() != SystemKind::Unsupported)
            control = std::make_unique<CameraControl>(std::make_unique<SystemDeviceCatalog>());
    }
};

// Hidden in this file by the unnamed namespace; code elsewhere reaches it through libraryControl()
// and libraryControlOrRaise().
LibraryState g_library;

// Lets the exports below chain a call without a null test: when there is no control, the exception
// leaves the export before anything is sent.
CameraControl& control()
{
    return libraryControlOrRaise();
}

// The return value is the register's content alone. A missing control arrives as an exception, so
// no number has to be set aside to mean failure.
int32_t getInt(int32_t camera, uint8_t reg)
{
    return control().getInteger(camera, reg);
}
int32_t setInt(int32_t camera, uint8_t reg, int32_t value)
{
    return control().setInteger(camera, reg, value);
}

// Size is fixed at compile time by the caller and must match the register, because the field
// offsets used afterwards count from the start of the whole record. The array is returned by
// value, so concurrent calls share no buffer here. The result of getRecord is not passed on.
template <size_t Size> std::array<uint8_t, Size> readRecord(int32_t camera, uint8_t reg)
{
    std::array<uint8_t, Size> record{};
    control().getRecord(camera, reg, record);
    return record;
}

// A null target is skipped, which lets callers of the separate-value functions ask for just the
// fields they want. T is deduced from both arguments, so an int16_t target with an int32_t value
// does not compile; that is why the 16-bit field has its own reader.
template <class T> void store(T* target, T value)
{
    if (target)
        *target = value;
}

// Copies raw bytes and adds no terminating zero, so the target needs room for exactly size bytes
// and must not be treated as a C string on the strength of this copy.
void storeArea(char* target, const uint8_t* source, size_t size)
{
    if (target)
        std::memcpy(target, source, size);
}

} // namespace

// The pointer is lent, not given: g_library keeps ownership, and callers must not delete it.
CameraControl* pixmira::wren::libraryControl()
{
    return g_library.control.get();
}

CameraControl& pixmira::wren::libraryControlOrRaise()
{
    if (!g_library.control)
        raise(WREN_ERR_NO_CAMERA);
    return *g_library.control;
}

extern "C" {

// ---- Connection management

int32_t InitControl(void)
{
    // The connection functions returning int32_t test the pointer themselves and answer with a
    // plain value, so a caller can start up on an unsupported system without catching anything.
    return g_library.control ? g_library.control->InitControl() : WREN_ERR_INIT_FAILED;
}
int32_t UseDriveNames(int32_t flag)
{
    // Without a control the flag is handed back unchanged and is not remembered.
    return g_library.control ? g_library.control->UseDriveNames(flag) : flag;
}
int32_t GetPropCameraCount(void)
{
    return g_library.control ? g_library.control->enumerate() : 0;
}
const char* GetPropConnectCamera(int32_t camera)
{
    // This one returns a text and has no code to give back, so it goes through control() and
    // raises when there is no control.
    return control().modelName(camera);
}
int32_t Connect(int32_t camera)
{
    return g_library.control ? g_library.control->Connect(camera) : WREN_ERR_NO_CAMERA;
}
int32_t DisConnect(int32_t camera)
{
    return g_library.control ? g_library.control->DisConnect(camera) : WREN_ERR_NO_CAMERA;
}

// ---- Integer properties

int32_t GetPropResolution(int32_t camera)
{
    // The integer properties pass the value through unchanged, with no range check at this level.
    // Where a getter and a setter both use getInt and setInt for a property, they name the same
    // register, so a new pair should do so too.
    return getInt(camera, kRegResolution);
}
int32_t SetPropResolution(int32_t camera, int32_t value)
{
    return setInt(camera, kRegResolution, value);
}
int32_t GetPropCameraTime(int32_t camera)
{
    return getInt(camera, kRegCameraTime);
}
int32_t SetPropCameraTime(int32_t camera, int32_t value)
{
    return setInt(camera, kRegCameraTime, value);
}
int32_t SetPropCurrentPicture(int32_t camera, int32_t value)
{
    // This register is only written through the exports; there is no matching getter. The same
    // holds for SetPropLed.
    return setInt(camera, kRegCurrentPicture, value);
}
int32_t GetPropFlash(int32_t camera)
{
    return getInt(camera, kRegFlash);
}
int32_t SetPropFlash(int32_t camera, int32_t value)
{
    return setInt(camera, kRegFlash, value);
}
int32_t GetPropPicCount(int32_t camera)
{
    return getInt(camera, kRegPicCount);
}
int32_t GetRemainCount(int32_t camera)
{
    return getInt(camera, kRegRemainCount);
}
int32_t GetPropPicSize(int32_t camera)
{
    return getInt(camera, kRegPicSize);
}
int32_t GetPropIndexSize(int32_t camera)
{
    return getInt(camera, kRegIndexSize);
}
int32_t GetPropWhiteBalance(int32_t camera)
{
    return getInt(camera, kRegWhiteBalance);
}
int32_t SetPropWhiteBalance(int32_t camera, int32_t value)
{
    return setInt(camera, kRegWhiteBalance, value);
}
int32_t GetPropPowerSaveHost(int32_t camera)
{
    return getInt(camera, kRegPowerSaveHost);
}
int32_t SetPropPowerSaveHost(int32_t camera, int32_t value)
{
    return setInt(camera, kRegPowerSaveHost, value);
}
int32_t GetPropPowerSaveCamera(int32_t camera)
{
    return getInt(camera, kRegPowerSaveCamera);
}
int32_t SetPropPowerSaveCamera(int32_t camera, int32_t value)
{
    return setInt(camera, kRegPowerSaveCamera, value);
}
int32_t SetPropLed(int32_t camera, int32_t value)
{
    return setInt(camera, kRegLed, value);
}
int32_t GetPropFocusMode(int32_t camera)
{
    return getInt(camera, kRegFocusMode);
}
int32_t SetPropFocusMode(int32_t camera, int32_t value)
{
    return setInt(camera, kRegFocusMode, value);
}
int32_t GetPropLCDBrightness(int32_t camera)
{
    return getInt(camera, kRegLcdBrightness);
}
int32_t SetPropLCDBrightness(int32_t camera, int32_t value)
{
    return setInt(camera, kRegLcdBrightness, value);
}
int32_t GetPropPowerSaveLCD(int32_t camera)
{
    return getInt(camera, kRegPowerSaveLcd);
}
int32_t SetPropPowerSaveLCD(int32_t camera, int32_t value)
{
    return setInt(camera, kRegPowerSaveLcd, value);
}
int32_t GetPropProtect(int32_t camera)
{
    return getInt(camera, kRegProtect);
}
int32_t SetPropProtect(int32_t camera, int32_t value)
{
    // Reading protection is a register read, but changing it is an action with a one-byte
    // parameter. The cast keeps the low 8 bits, so 1 stays 1 while 256 becomes 0 and -1 becomes
    // 255.
    return control().runAction(camera, kActionProtect, static_cast<uint8_t>(value));
}
int32_t GetPropMetering(int32_t camera)
{
    return getInt(camera, kRegMetering);
}
int32_t SetPropMetering(int32_t camera, int32_t value)
{
    return setInt(camera, kRegMetering, value);
}
int32_t GetPropElectricZoom(int32_t camera)
{
    return getInt(camera, kRegElectricZoom);
}
int32_t SetPropElectricZoom(int32_t camera, int32_t value)
{
    return setInt(camera, kRegElectricZoom, value);
}
int32_t GetPropFolderCount(int32_t camera)
{
    // GetPropFolderCount and SetPropFolderNo use the same register under different names: it is
    // exported as a count when read and as a number when written, so the getter is not offered as
    // a way to read back the setter's value.
    return getInt(camera, kRegFolder);
}
int32_t SetPropFolderNo(int32_t camera, int32_t value)
{
    return setInt(camera, kRegFolder, value);
}
int32_t GetPropIsoSpeed(int32_t camera)
{
    return getInt(camera, kRegIsoSpeed);
}
int32_t SetPropIsoSpeed(int32_t camera, int32_t value)
{
    return setInt(camera, kRegIsoSpeed, value);
}
int32_t GetPropFocusPosition(int32_t camera)
{
    return getInt(camera, kRegFocusPosition);
}
int32_t SetPropFocusPosition(int32_t camera, int32_t value)
{
    return setInt(camera, kRegFocusPosition, value);
}

// ---- Paired values

int32_t GetPropOpticalZoom(int32_t camera)
{
    // The optical zoom and exposure bias go through getPaired and setPaired rather than getInt and
    // setInt. Keep both directions on that path, so that a value read here can be written back in
    // the same form.
    return control().getPaired(camera, kRegOpticalZoom);
}
int32_t SetPropOpticalZoom(int32_t camera, int32_t value)
{
    return control().setPaired(camera, kRegOpticalZoom, value);
}
int32_t GetPropExpoBias(int32_t camera)
{
    return control().getPaired(camera, kRegExpoBias);
}
int32_t SetPropExpoBias(int32_t camera, int32_t value)
{
    return control().setPaired(camera, kRegExpoBias, value);
}

// ---- Texts

const char* GetPropCameraID(int32_t camera)
{
    // The pointer is passed on as CameraControl returns it, without a copy, so how long it stays
    // valid is decided there and the caller must not free it.
    return control().getText(camera, kRegCameraId);
}
const char* GetPropFileName(int32_t camera)
{
    return control().getText(camera, kRegFileName);
}
const char* GetPropFolderName(int32_t camera)
{
    return control().getText(camera, kRegFolderName);
}
int32_t SetPropCameraID(int32_t camera, const char* text)
{
    return control().setText(camera, kRegCameraId, text, kCameraIdMaxLength);
}
int32_t SetPropFolderName(int32_t camera, const char* text)
{
    // SIZE_MAX puts no length limit on the folder name from this side, unlike the camera ID, which
    // is held to kCameraIdMaxLength.
    return control().setText(camera, kRegFolderName, text, SIZE_MAX);
}

// ---- Records

int32_t GetCaptureProp(int32_t camera, uint8_t* record)
{
    // The span is built from a bare pointer and a fixed size, so nothing here can notice a short
    // buffer: the caller must supply at least kCaptureRecordSize bytes. The same rule applies to
    // each record function in this group, with its own size constant.
    return control().getRecord(camera, kRegCaptureRecord, {record, kCaptureRecordSize});
}
int32_t SetCaptureProp(int32_t camera, const uint8_t* record)
{
    return control().setRecord(camera, kRegCaptureRecord, {record, kCaptureRecordSize});
}
int32_t GetCameraProp(int32_t camera, uint8_t* record)
{
    return control().getRecord(camera, kRegCameraRecord, {record, kCameraRecordSize});
}
int32_t GetPictureProp(int32_t camera, uint8_t* record)
{
    return control().getRecord(camera, kRegPictureRecord, {record, kPictureRecordSize});
}
int32_t GetPicTagProp(int32_t camera, uint8_t* record)
{
    return control().getRecord(camera, kRegPicTagRecord, {record, kPicTagRecordSize});
}
int32_t GetMemoryProp(int32_t camera, uint8_t* record)
{
    return control().getRecord(camera, kRegMemoryRecord, {record, kMemoryRecordSize});
}
int32_t GetFolderProp(int32_t camera, uint8_t* record)
{
    return control().getRecord(camera, kRegFolderRecord, {record, kFolderRecordSize});
}
int32_t GetExposureProp(int32_t camera, uint8_t* record)
{
    return control().getRecord(camera, kRegExposureRecord, {record, kExposureRecordSize});
}
int32_t SetExposureProp(int32_t camera, const uint8_t* record)
{
    return control().setRecord(camera, kRegExposureRecord, {record, kExposureRecordSize});
}
int32_t GetCustomValue(int32_t camera, uint8_t* record)
{
    return control().getRecord(camera, kRegCustomRecord, {record, kCustomRecordSize});
}
int32_t SetCustomValue(int32_t camera, const uint8_t* record)
{
    return control().setRecord(camera, kRegCustomRecord, {record, kCustomRecordSize});
}

// ---- Records as separate values

void GetCaptureProp3(int32_t camera, int32_t* v0, int32_t* v4, int32_t* v8, int32_t* v12, int32_t* v24, int32_t* v28)
{
    // In these functions the number in a parameter's name is its byte offset in the record, so v24
    // comes from byte 24. One read supplies all the values, which therefore belong to the same
    // moment. If it fails, the exception leaves before the first store and the caller's variables
    // keep their old contents.
    const auto r = readRecord<kCaptureRecordSize>(camera, kRegCaptureRecord);
    store(v0, fieldAt(r, 0));
    store(v4, fieldAt(r, 4));
    store(v8, fieldAt(r, 8));
    store(v12, fieldAt(r, 12));
    store(v24, fieldAt(r, 24));
    store(v28, fieldAt(r, 28));
}

int32_t SetCaptureProp3(int32_t camera, int32_t v0, int32_t v4, int32_t v8, int32_t v12)
{
    // Takes only the first four fields; those at 24 and 28, which GetCaptureProp3 returns, cannot
    // be given. No read comes first, so the rest of the record is whatever packCaptureRecord puts
    // there, not the camera's present content.
    return control().setRecord(camera, kRegCaptureRecord, packCaptureRecord(v0, v4, v8, v12));
}

int32_t GetCameraProp3(int32_t camera, int32_t* v0, int32_t* v4, int32_t* v8, int32_t* v12, int16_t* v16, int32_t* v24,
                       int32_t* v28)
{
    const auto r = readRecord<kCameraRecordSize>(camera, kRegCameraRecord);
    store(v0, fieldAt(r, 0));
    store(v4, fieldAt(r, 4));
    store(v8, fieldAt(r, 8));
    store(v12, fieldAt(r, 12));
    // The one 16-bit field among these functions.
    store(v16, field16At(r, 16));
    store(v24, fieldAt(r, 24));
    store(v28, fieldAt(r, 28));
    // The field at 28 is also the return value, so a caller may pass null for v28 and still
    // receive it.
    return fieldAt(r, 28);
}

void GetPictureProp3(int32_t camera, int32_t* v0, int32_t* v4, int32_t* v8, int32_t* v16, int32_t* v20, int32_t* v28)
{
    // The offsets skip 12 and 24: those fields are not handed out and can be seen only in the raw
    // record from GetPictureProp.
    const auto r = readRecord<kPictureRecordSize>(camera, kRegPictureRecord);
    store(v0, fieldAt(r, 0));
    store(v4, fieldAt(r, 4));
    store(v8, fieldAt(r, 8));
    store(v16, fieldAt(r, 16));
    store(v20, fieldAt(r, 20));
    store(v28, fieldAt(r, 28));
}

void GetPicTagProp3(int32_t camera, int32_t* v0, int32_t* v4, int32_t* v8, int32_t* v12, char* area20, int32_t* v40,
                    int32_t* v56, int32_t* v60, int32_t* v64, int32_t* v68)
{
    const auto r = readRecord<kPicTagRecordSize>(camera, kRegPicTagRecord);
    store(v0, fieldAt(r, 0));
    store(v4, fieldAt(r, 4));
    store(v8, fieldAt(r, 8));
    store(v12, fieldAt(r, 12));
    // The area starts at byte 20 and the next field at 40, so a size above 20 would run into v40.
    // The caller's buffer must hold WREN_PICTAG_AREA_SIZE bytes.
    storeArea(area20, r.data() + 20, WREN_PICTAG_AREA_SIZE);
    store(v40, fieldAt(r, 40));
    store(v56, fieldAt(r, 56));
    store(v60, fieldAt(r, 60));
    store(v64, fieldAt(r, 64));
    store(v68, fieldAt(r, 68));
}

void GetMemoryProp3(int32_t camera, int32_t* v0, char* area4, char* area36, int32_t* v68, int32_t* v72)
{
    const auto r = readRecord<kMemoryRecordSize>(camera, kRegMemoryRecord);
    store(v0, fieldAt(r, 0));
    // The two areas start 32 bytes apart, and the second starts 32 bytes before v68, so
    // WREN_MEMORY_AREA_SIZE cannot exceed 32 without overlapping what follows.
    storeArea(area4, r.data() + 4, WREN_MEMORY_AREA_SIZE);
    storeArea(area36, r.data() + 36, WREN_MEMORY_AREA_SIZE);
    store(v68, fieldAt(r, 68));
    store(v72, fieldAt(r, 72));
}

void GetFolderProp3(int32_t camera, char* area0, int32_t* v8, int32_t* v12)
{
    const auto r = readRecord<kFolderRecordSize>(camera, kRegFolderRecord);
    // The area opens the record and v8 follows at byte 8, which leaves it at most 8 bytes.
    storeArea(area0, r.data(), WREN_FOLDER_AREA_SIZE);
    store(v8, fieldAt(r, 8));
    store(v12, fieldAt(r, 12));
}

void GetExposureProp3(int32_t camera, int32_t* v0, int32_t* v4, int32_t* v12)
{
    const auto r = readRecord<kExposureRecordSize>(camera, kRegExposureRecord);
    store(v0, fieldAt(r, 0));
    store(v4, fieldAt(r, 4));
    store(v12, fieldAt(r, 12));
}

int32_t SetExposureProp3(int32_t camera, int32_t v0, int32_t v4, int32_t v12)
{
    // Accepts the same three offsets that GetExposureProp3 returns. The field at 8 is in neither
    // list, so reading and then writing the three values does not carry it over.
    return control().setRecord(camera, kRegExposureRecord, packExposureRecord(v0, v4, v12));
}

int32_t GetCustomValue3(int32_t camera, int32_t* v0, int32_t* v4, int32_t* v8, int32_t* v16, int32_t* v24, int32_t* v28,
                        int32_t* v36, int32_t* v40, int32_t* v44, int32_t* v48, int32_t* v52, int32_t* v56,
                        int32_t* v60)
{
    const auto r = readRecord<kCustomRecordSize>(camera, kRegCustomRecord);
    // The order must match kCustomValueOffsets entry by entry: targets[3] is v16, so the fourth
    // offset has to be 16. The loop is bounded by the offset table, which therefore must not grow
    // beyond the 13 pointers here.
    int32_t* targets[13] = {v0, v4, v8, v16, v24, v28, v36, v40, v44, v48, v52, v56, v60};
    for (size_t i = 0; i < kCustomValueOffsets.size(); ++i)
        store(targets[i], fieldAt(r, kCustomValueOffsets[i]));
    // As in GetCameraProp3, the last field is returned as well as stored, so it arrives even when
    // v60 is null.
    return fieldAt(r, 60);
}

int32_t SetCustomValue3(int32_t camera, int32_t v0, int32_t v4, int32_t v8, int32_t v16, int32_t v24, int32_t v28,
                        int32_t v36, int32_t v40, int32_t v44, int32_t v48, int32_t v52, int32_t v56, int32_t v60)
{
    // Same order as the targets in GetCustomValue3; swapping two entries would still compile but
    // write the values to each other's offsets.
    const int32_t values[13] = {v0, v4, v8, v16, v24, v28, v36, v40, v44, v48, v52, v56, v60};
    return control().setRecord(camera, kRegCustomRecord, packCustomRecord(values));
}

// ---- Capture, preview, transfer, erase, display

WrenThreadHandle Capture(int32_t camera, int32_t async, WrenCompletionCallback callback, void* user)
{
    // Capture and Preview differ only in the action number. The async flag, callback and user
    // pointer are passed on untouched, and the handle returned is the one startAction gives.
    return control().startAction(camera, kActionCapture, async, callback, user);
}
WrenThreadHandle Preview(int32_t camera, int32_t async, WrenCompletionCallback callback, void* user)
{
    return control().startAction(camera, kActionPreview, async, callback, user);
}
int32_t GetPicture(int32_t camera, int32_t size, void* buffer, WrenProgressCallback progress, void* user)
{
    // GetPicture and GetPreview make the same call on the same register, so the choice of function
    // does not select the image; that depends on what the camera holds there at the time.
    return control().transfer(camera, kRegPicture, size, buffer, progress, user);
}
int32_t GetPreview(int32_t camera, int32_t size, void* buffer, WrenProgressCallback progress, void* user)
{
    return control().transfer(camera, kRegPicture, size, buffer, progress, user);
}
int32_t GetIndex(int32_t camera, int32_t size, void* buffer, WrenProgressCallback progress, void* user)
{
    return control().transfer(camera, kRegIndex, size, buffer, progress, user);
}
int32_t ErasePicture(int32_t camera)
{
    // The parameter is 0 and no picture number goes along, so the caller cannot name the picture
    // in this call. The three erase functions differ only in their action number.
    return control().runAction(camera, kActionErasePicture, 0);
}
int32_t EraseAll(int32_t camera)
{
    return control().runAction(camera, kActionEraseAll, 0);
}
int32_t EraseLast(int32_t camera)
{
    return control().runAction(camera, kActionEraseLast, 0);
}
int32_t SetLcdMode(int32_t camera, int32_t mode)
{
    // Only the low 8 bits of mode are sent, so 256 would arrive as 0.
    return control().runAction(camera, kActionLcdMode, static_cast<uint8_t>(mode));
}

} // extern "C"
