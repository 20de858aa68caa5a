#pragma once
// The simulated camera itself: its registers and records, the memory card
// with its pictures, the display mode, and the actions that change them.
// Not thread-safe; SimulatedCamera serialises every access under its lock.

#include "imaging/core/Bitmap24.h"
#include "wrendll/sim/Bytes.h"
#include "wrendll/sim/CameraModels.h"
#include "wrendll/sim/CameraProtocol.h"
#include "wrendll/sim/PictureWriter.h"
#include "wrendll/sim/SlideRelief.h"
#include "wrendll/sim/SlideRenderer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pixmira::wren::sim {

struct CameraConfig {
    std::string model = "VX-E";
    int cardPictures = 0;                        // most pictures the card takes; 0: as many as fit
    int64_t cardBytes = 128LL * 1024 * 1024;     // card capacity
    std::size_t packetSize = kDefaultPacketData; // data bytes per packet of a data-register read
    int preload = 0;                             // pictures already on the card at start
    std::optional<int64_t> clock;                // camera clock at start; default: the host's local time
    SlideRelief depth;                           // the slide's relief; flat by default
};

enum class RegisterKind { Integer, Data };

struct RegisterInfo {
    int number;
    RegisterKind kind;
    bool writable;
    const char* name;
};

// The register table as the camera implements it; nullptr for unknown numbers.
const RegisterInfo* findRegister(int number);
const char* actionName(int action);

// What a capture recorded (the picture tag record and the EXIF data).
struct ShotRecord {
    int exposureMicroseconds = 0;
    int apertureCode = 0;
    int iso = 100;
    int whiteBalance = 0;
    int exposureMode = 2;
    int flash = 0;
    int zoom = 71;
    int exposureBias = 0;
    int metering = 5;
    int focusMode = 2;
};

struct StoredPicture {
    int fileNumber = 0;
    std::string fileName;
    std::shared_ptr<const Bytes> bytes;
    int width = 0;
    int height = 0;
    int resolutionCode = 0;
    PictureFormat format = PictureFormat::Jpeg;
    bool protect = false;
    int64_t time = 0;
    ShotRecord shot;
};

// The exposure the camera settles on for the next shot.
struct ExposureChoice {
    int shutterMicroseconds;
    int apertureCode;
    int iso;
    double light; // relative to a correct exposure
};

class CameraState {
public:
    explicit CameraState(const CameraConfig& config);

    const ModelInfo& model() const { return *model_; }
    const CameraConfig& config() const { return config_; }

    // Integer registers: nullopt when the register is not an integer one.
    std::optional<int32_t> readInt(int reg) const;
    // Applies a write; returns code::kAck or code::kRefused.
    uint8_t writeInt(int reg, int32_t value);
    // Data registers: nullopt when the register is not a readable data one
    // or has nothing to send (register 14 with no picture selected).
    std::optional<std::shared_ptr<const Bytes>> readData(int reg) const;
    uint8_t writeData(int reg, ByteSpan data);

    // Runs an action; code::kAck when done, code::kRefused when the camera
    // cannot do it (card full, no such picture, protected, bad parameter).
    uint8_t runAction(int action, int parameter);

    // Puts a ready-made file on the card (tests and preloading); false when
    // the card has no room for it.
    bool storeFile(const std::string& fileName, Bytes bytes);

    const std::vector<StoredPicture>& pictures() const { return pictures_; }
    int currentPicture() const { return current_; }
    int remainingCount() const;
    int lcdMode() const { return lcdMode_; }
    // The analogue video output is on in display mode 2 only.
    bool liveOutputOn() const { return lcdMode_ == 2; }
    // What the camera sees right now, as its analogue output shows it: the
    // zoom, the exposure it would settle on and the white balance.
    ShotConditions liveConditions() const;
    // The focus position the optics stand at: register 103 in manual focus;
    // in auto and macro focus the camera focuses the centre of the field.
    int focusPositionInUse() const;
    int64_t cameraTime() const;
    int zoom() const { return zoom_; }
    int resolutionCode() const { return ints_.at(1); }
    int64_t freeBytes() const;
    ExposureChoice exposure() const;

    // Text for `wren-camsim --describe`: model, resolution codes and the
    // specimen's scale at each zoom.
    std::string describe() const;

private:
    uint8_t capture();
    uint8_t preview();
    uint8_t erase(std::size_t index);
    void pictureRemoved(std::size_t index);
    int64_t usedBytes() const;
    int64_t estimateBytes(const ResolutionMode& mode) const;
    ShotMetadata metadataFor(const ShotRecord& shot, int width, int height) const;
    ShotRecord currentShot(const ExposureChoice& e) const;
    ShotConditions conditionsFor(const ExposureChoice& e) const;
    void renderShot(const ExposureChoice& e, int width, int height, uint32_t seed);
    const StoredPicture* current() const;
    std::shared_ptr<const Bytes> transferSource() const;
    Bytes indexData() const;
    Bytes cameraRecord() const;
    Bytes pictureRecord() const;
    Bytes pictureTagRecord() const;
    Bytes memoryRecord() const;
    Bytes folderRecord() const;
    Bytes textRegister(const std::string& text) const;
    uint8_t writeExposure(ByteSpan data);
    uint8_t writeCaptureRecord(ByteSpan data);

    CameraConfig config_;
    const ModelInfo* model_;
    std::map<int, int32_t> ints_; // plain integer registers
    int64_t clockOffset_ = 0;     // camera clock minus host clock
    int zoom_;
    int exposureBias_ = 0;
    std::string cameraId_;
    std::string folderName_ = "100WREN_";
    Bytes exposureRecord_;
    Bytes captureRecord_;
    Bytes customRecord_;
    int lcdMode_ = 1;

    std::vector<StoredPicture> pictures_;
    int current_ = 0; // 1-based; 0: none selected
    int nextFileNumber_ = 1;
    enum class Source { None, Picture, Preview } source_ = Source::None;
    std::shared_ptr<const Bytes> preview_;
    uint32_t shotCounter_ = 0;
    pixmira::Bitmap24 canvas_; // reused between shots
};

} // namespace pixmira::wren::sim
