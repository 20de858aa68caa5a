/*
 * Keeps the whole state of one simulated camera in memory and answers register reads, register
 * writes and actions from it. A write is checked against the register table and the model's limits
 * first, and it changes the state only when it is acknowledged. For a picture, exposure() turns
 * the settings into an aperture and a shutter time, conditionsFor() adds gains, noise and focus,
 * renderShot() draws into the shared canvas, and an encoder makes the file. The current picture
 * number and the transfer source then decide which bytes registers 12 and 14 deliver, so a picture
 * must be selected, captured or previewed before it can be read.
 */
#include "wrendll/sim/CameraState.h"

#include "wrendll/sim/SlideRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>

namespace pixmira::wren::sim {

namespace {

// The gate for all register access: a number without a row here is refused, the kind decides
// whether readInt() or readData() answers, and a false third field refuses writes. A new register
// needs a row here, a case in the matching read and write functions and, if it is a plain stored
// integer, a start value in the constructor. Register 39 is read-only because the protect flag is
// changed through an action.
constexpr RegisterInfo kRegisters[] = {
    {1, RegisterKind::Integer, true, "resolution"},
    {2, RegisterKind::Integer, true, "camera time"},
    {4, RegisterKind::Integer, true, "current picture"},
    {7, RegisterKind::Integer, true, "flash"},
    {10, RegisterKind::Integer, false, "picture count"},
    {11, RegisterKind::Integer, false, "remaining count"},
    {12, RegisterKind::Integer, false, "picture size"},
    {13, RegisterKind::Integer, false, "index size"},
    {14, RegisterKind::Data, false, "picture data"},
    {15, RegisterKind::Data, false, "index data"},
    {20, RegisterKind::Integer, true, "white balance"},
    {22, RegisterKind::Data, true, "camera id"},
    {23, RegisterKind::Integer, true, "power save host"},
    {24, RegisterKind::Integer, true, "power save camera"},
    {30, RegisterKind::Integer, true, "led"},
    {33, RegisterKind::Integer, true, "focus mode"},
    {35, RegisterKind::Integer, true, "lcd brightness"},
    {38, RegisterKind::Integer, true, "power save lcd"},
    {39, RegisterKind::Integer, false, "protect"},
    {46, RegisterKind::Data, false, "camera record"},
    {47, RegisterKind::Data, false, "picture record"},
    {67, RegisterKind::Data, false, "memory record"},
    {69, RegisterKind::Data, true, "exposure bias"},
    {70, RegisterKind::Integer, true, "metering"},
    {71, RegisterKind::Data, true, "optical zoom"},
    {72, RegisterKind::Integer, true, "electronic zoom"},
    {74, RegisterKind::Data, false, "picture tag record"},
    {79, RegisterKind::Data, false, "file name"},
    {83, RegisterKind::Integer, true, "folder"},
    {84, RegisterKind::Data, true, "folder name"},
    {85, RegisterKind::Integer, true, "iso speed"},
    {87, RegisterKind::Data, true, "capture record"},
    {91, RegisterKind::Data, false, "folder record"},
    {102, RegisterKind::Data, true, "exposure record"},
    {103, RegisterKind::Integer, true, "focus position"},
    {124, RegisterKind::Data, true, "custom record"},
};

// Sizes of the fixed data registers as the camera sends them.
constexpr std::size_t kTextSize = 32;
// Shared by the camera, picture and capture records. A write of the capture record must have
// exactly this length.
constexpr std::size_t kRecord32 = 32;
constexpr std::size_t kMemoryRecordSize = 88;
constexpr std::size_t kPictureTagSize = 76;
constexpr std::size_t kFolderRecordSize = 16;
constexpr std::size_t kExposureRecordSize = 20;
constexpr std::size_t kCustomRecordSize = 64;
// Part of the index format, not only a local size: indexData() sends it in the index header and
// register 13 uses it to announce the length. All three have to agree.
constexpr std::size_t kIndexEntrySize = 48;

// The lamp of the simulated microscope and the light it gives: a correct
// exposure at ISO 100 is 2^kSceneEv (f/2.8 at 1/60 s).
constexpr double kSceneEv = 9.0;
// The reference for white balance. A preset of exactly this temperature gives gains of 1.0 in all
// channels, as code 2 does.
constexpr double kLampKelvin = 3200.0;

constexpr const char* kMake = "KESTREL";
constexpr const char* kFirmware = "VX firmware 1.10";
// The same version as in the text above, as a number for the camera record. The text goes into the
// picture metadata, so both change together.
constexpr int kFirmwareVersion = 110;

struct WhiteBalancePreset {
    int kelvin;      // 0: automatic
    int lightSource; // EXIF light source
};

// The meaning of a white balance code differs between the two lists of codes
// that the models use.
WhiteBalancePreset whiteBalancePreset(const ModelInfo& model, int code)
{
    // Code 9 exists only in the longer list, so accepting it tells the two lists apart. Only code
    // 3 depends on this: 3000 K tungsten on the long list, 4200 K fluorescent on the other.
    const bool longList = model.acceptsWhiteBalance(9);
    switch (code) {
    case 0:
        return {0, 0};
    case 1:
        return {5500, 1};
    case 2:
        return {3200, 3};
    case 3:
        return longList ? WhiteBalancePreset{3000, 3} : WhiteBalancePreset{4200, 2};
    case 4:
        return {6700, 12};
    case 5:
        return {5000, 13};
    case 6:
        return {4200, 14};
    case 7:
        return {3500, 15};
    case 8:
        return {7500, 11};
    case 9:
        return {4500, 255};
    case 255:
        return {6500, 10};
    default:
        return {0, 0};
    }
}

// Channel gains (blue, green, red) of a preset under the lamp: a preset for
// warmer light than the lamp's leaves the picture with a cool cast, and the
// other way round.
std::array<double, 3> whiteBalanceGains(int kelvin)
{
    // Automatic balance and unknown codes arrive here as 0 and leave the colours alone. The check
    // also keeps the logarithm below away from zero.
    if (kelvin <= 0)
        return {1.0, 1.0, 1.0};
    // Distance from the lamp in doublings of the colour temperature. A 5500 K preset gives
    // log2(5500 / 3200), about 0.78, and so gains of about 0.77 for blue, 0.98 for green and 1.17
    // for red. The clamps keep extreme presets between 0.4 and 1.6.
    const double stops = std::log2(kelvin / kLampKelvin);
    return {std::clamp(1.0 - 0.30 * stops, 0.4, 1.6), std::clamp(1.0 - 0.03 * stops, 0.4, 1.6),
            std::clamp(1.0 + 0.22 * stops, 0.4, 1.6)};
}

int isoOf(int code)
{
    // Codes 0 and 1 both give ISO 100.
    return code == 2 ? 200 : code == 3 ? 400 : 100;
}

int exifFlash(int mode)
{
    // writeInt() lets only modes 0 to 3 into the flash register, so the default branch stands for
    // mode 0.
    switch (mode) {
    case 1:
        return 0x09; // fired, compulsory
    case 2:
        return 0x10; // off, did not fire
    case 3:
        return 0x58; // auto, did not fire, red-eye reduction
    default:
        return 0x18; // auto, did not fire
    }
}

// Nearest value of a table on a logarithmic scale.
int nearestLog(std::span<const int> table, double value)
{
    // The table must not be empty and the value must be above zero. Comparing ratios suits
    // apertures and times, which grow by factors: between 28 and 40 a value of 33.9 picks 40,
    // because its ratio is closer, although 28 is nearer by subtraction. On a tie the earlier
    // entry wins, since only a strictly smaller distance replaces it.
    int best = table.front();
    double bestDistance = 1e300;
    for (int v : table) {
        const double d = std::abs(std::log(v / value));
        if (d < bestDistance) {
            bestDistance = d;
            best = v;
        }
    }
    return best;
}

bool printableAscii(const std::string& s)
{
    // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above
    // 0x7E. An empty string passes.
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

std::string textUpToNul(ByteSpan data)
{
    // Copies the whole span first and cuts at the first NUL, so padding or leftovers behind the
    // terminator are dropped. Data without a NUL is kept in full, and the callers check its length
    // afterwards.
    std::string s(data.begin(), data.end());
    if (auto nul = s.find('\0'); nul != std::string::npos)
        s.resize(nul);
    return s;
}

// Seconds that read as local wall-clock time when they are broken down as UTC. The camera clock
// has no time zone, so the host's offset is added once here. At UTC+1 the result is 3600 more than
// time().
int64_t hostLocalTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return static_cast<int64_t>(now) + tm.tm_gmtoff;
}

void putText(Bytes& out, std::size_t offset, std::size_t room, const std::string& text)
{
    // Writes no terminator of its own: the target has to be zero-filled already, and the last byte
    // of the room is left untouched to end the text. Longer text is cut without an error. The room
    // must be at least 1, or the subtraction wraps around.
    const std::size_t n = std::min(text.size(), room - 1); // keep a terminator
    std::memcpy(out.data() + offset, text.data(), n);
}

} // namespace

const RegisterInfo* findRegister(int number)
{
    for (const auto& r : kRegisters)
        if (r.number == number)
            return &r;
    return nullptr;
}

// Gives nullptr for a number that is no action; runAction() refuses the same numbers.
const char* actionName(int action)
{
    switch (action) {
    case action::kEraseLast:
        return "erase last";
    case action::kEraseAll:
        return "erase all";
    case action::kCapture:
        return "capture";
    case action::kPreview:
        return "preview";
    case action::kErasePicture:
        return "erase picture";
    case action::kLcdMode:
        return "lcd mode";
    case action::kProtect:
        return "protect";
    default:
        return nullptr;
    }
}

CameraState::CameraState(const CameraConfig& config) : config_(config), model_(findModel(config.model))
{
    // Everything after this line dereferences the model, so an unknown name ends construction
    // here.
    if (!model_)
        throw std::invalid_argument("unknown camera model " + config.model);
    zoom_ = model_->zoomMin;
    cameraId_ = model_->name + " SN 0417";
    // The clock is kept as a difference from the host's, not as a time, so that it goes on
    // running. A configured start time of T reads as T + 5 five seconds later.
    clockOffset_ = config.clock.value_or(hostLocalTime()) - static_cast<int64_t>(std::time(nullptr));
    // Holds each integer register that is simply stored. readInt() fetches these with at(), which
    // throws for a missing key, so a register without its own case there must have an entry here.
    // Computed registers such as 2, 4, 10 to 13, 39 and 83 are left out.
    ints_ = {{1, model_->defaultResolution},
             {7, 0},
             {20, 0},
             {23, 600},
             {24, 180},
             {30, 0},
             {33, 2},
             {35, 5},
             {38, 60},
             {70, 5},
             {72, 0},
             {85, 0},
             {103, 121}};

    exposureRecord_.assign(kExposureRecordSize, 0);
    // Starts in mode 2, programmed automatic, with the model's widest aperture, the divisor 10 and
    // 1/60 s. In this mode exposure() works out its own values and ignores the stored aperture and
    // shutter.
    putLeI32(&exposureRecord_[0], 2);
    putLeI32(&exposureRecord_[4], model_->apertureCodes.front());
    putLeI32(&exposureRecord_[8], 10);
    putLeI32(&exposureRecord_[12], 16667);
    captureRecord_.assign(kRecord32, 0);
    putLeI32(&captureRecord_[0], 1);
    putLeI32(&captureRecord_[8], 1);
    customRecord_.assign(kCustomRecordSize, 0);
    for (std::size_t at : {12u, 20u, 32u})
        putLeI32(&customRecord_[at], 10);

    // Has to come after the registers and records are filled, because capture() reads them. It
    // stops at the first refusal, for example when the card is full, so fewer pictures than
    // requested may be present.
    for (int i = 0; i < config.preload; ++i)
        if (capture() != code::kAck)
            break;
    // capture() selects each picture it takes. Undoing that lets the camera start with pictures on
    // the card but none chosen, so register 12 reads 0 until the host selects one.
    if (config.preload > 0) {
        current_ = 0;
        source_ = Source::None;
    }
}

int64_t CameraState::cameraTime() const
{
    return static_cast<int64_t>(std::time(nullptr)) + clockOffset_;
}

// ------------------------------------------------------------ registers ---

std::optional<int32_t> CameraState::readInt(int reg) const
{
    // Unknown numbers and data registers give an empty result, which differs from a register whose
    // value is 0.
    const RegisterInfo* info = findRegister(reg);
    if (!info || info->kind != RegisterKind::Integer)
        return std::nullopt;
    switch (reg) {
    case 2:
        return static_cast<int32_t>(cameraTime());
    case 4:
        return current_;
    case 10:
        return static_cast<int32_t>(pictures_.size());
    case 11:
        return remainingCount();
    case 12: {
        // Uses the same source as register 14, so the announced size matches the bytes that
        // follow, whether they come from a picture or a preview. With nothing to transfer it is 0.
        auto source = transferSource();
        return source ? static_cast<int32_t>(source->size()) : 0;
    }
    case 13:
        // The length of indexData() without building it: 8 bytes of header and 48 for each
        // picture, so 152 for three pictures.
        return static_cast<int32_t>(8 + kIndexEntrySize * pictures_.size());
    case 39: {
        const StoredPicture* p = current();
        return p && p->protect ? 1 : 0;
    }
    case 83:
        return 1; // one folder on the card
    default:
        return ints_.at(reg);
    }
}

uint8_t CameraState::writeInt(int reg, int32_t v)
{
    const RegisterInfo* info = findRegister(reg);
    if (!info || info->kind != RegisterKind::Integer || !info->writable)
        return code::kRefused;
    // Both ends are included. The cases below either set ok and reach the common store at the end,
    // or return early because their value does not live in the integer map.
    auto within = [v](int lo, int hi) { return v >= lo && v <= hi; };
    bool ok = false;
    switch (reg) {
    case 1:
        ok = model_->resolution(v) != nullptr;
        break;
    case 2:
        if (v < 0)
            return code::kRefused;
        // Stores the difference from the host clock, so the camera time runs on from the value
        // just set.
        clockOffset_ = v - static_cast<int64_t>(std::time(nullptr));
        return code::kAck;
    case 4:
        // Picture numbers start at 1. On an empty card the range is 1 to 0, so every selection is
        // refused.
        if (!within(1, static_cast<int>(pictures_.size())))
            return code::kRefused;
        current_ = v;
        // Selecting a picture also takes the transfer registers away from a preview. Without this,
        // registers 12 and 14 would go on delivering the preview.
        source_ = Source::Picture;
        return code::kAck;
    case 7:
        ok = within(0, 3);
        break;
    case 20:
        ok = model_->acceptsWhiteBalance(v);
        break;
    case 23:
    case 24:
    case 38:
        ok = within(0, 65535);
        break;
    case 30:
        ok = within(0, 1);
        break;
    case 33:
        ok = within(1, 3);
        break;
    case 35:
        ok = within(0, 10);
        break;
    case 70:
        ok = within(1, 5);
        break;
    case 72:
        ok = within(0, 4);
        break;
    case 83:
        return v == 1 ? code::kAck : code::kRefused;
    case 85:
        ok = within(0, 3);
        break;
    case 103:
        ok = within(1, 240);
        break;
    default:
        break;
    }
    if (!ok)
        return code::kRefused;
    ints_[reg] = v;
    return code::kAck;
}

// Returns shared ownership of constant bytes. For register 14 this is the stored file itself and
// not a copy, so a caller that still holds it can finish a transfer even after the picture is
// erased. The other registers build a fresh block on each read.
std::optional<std::shared_ptr<const Bytes>> CameraState::readData(int reg) const
{
    const RegisterInfo* info = findRegister(reg);
    if (!info || info->kind != RegisterKind::Data)
        return std::nullopt;
    auto make = [](Bytes b) { return std::make_shared<const Bytes>(std::move(b)); };
    switch (reg) {
    case 14:
        if (auto source = transferSource())
            return source;
        // No picture chosen and no preview taken means there is no data at all, not an empty
        // block.
        return std::nullopt;
    case 15:
        return make(indexData());
    case 22:
        return make(textRegister(cameraId_));
    case 46:
        return make(cameraRecord());
    case 47:
        return make(pictureRecord());
    case 67:
        return make(memoryRecord());
    case 69:
    case 71: {
        Bytes b(8, 0);
        // Both registers share one form: the value in tenths, then the divisor 10. A bias of +0.7
        // is sent as 7 and 10.
        putLeI32(&b[0], reg == 69 ? exposureBias_ : zoom_);
        putLeI32(&b[4], 10);
        return make(std::move(b));
    }
    case 74:
        return make(pictureTagRecord());
    case 79: {
        const StoredPicture* p = current();
        return make(textRegister(p ? p->fileName : std::string()));
    }
    case 84:
        return make(textRegister(folderName_));
    case 87: {
        // Works on a copy: the resolution code and the TIFF flag in the last eight bytes are
        // filled in from the resolution register at each read, so they follow it without being
        // stored twice.
        Bytes b = captureRecord_;
        putLeI32(&b[24], ints_.at(1));
        const ResolutionMode* mode = model_->resolution(ints_.at(1));
        putLeI32(&b[28], mode && mode->format == PictureFormat::Tiff ? 1 : 0);
        return make(std::move(b));
    }
    case 91:
        return make(folderRecord());
    case 102:
        return make(exposureRecord_);
    case 124:
        return make(customRecord_);
    default:
        return std::nullopt;
    }
}

uint8_t CameraState::writeData(int reg, ByteSpan data)
{
    const RegisterInfo* info = findRegister(reg);
    if (!info || info->kind != RegisterKind::Data || !info->writable)
        return code::kRefused;
    switch (reg) {
    case 22: {
        if (data.size() > kTextSize)
            return code::kRefused;
        std::string text = textUpToNul(data);
        // One byte of the register is kept for the terminator, so 31 characters are the most. 32
        // bytes without a NUL pass the size check above and are refused here. An empty id is
        // accepted.
        if (text.size() > kTextSize - 1 || !printableAscii(text))
            return code::kRefused;
        cameraId_ = std::move(text);
        return code::kAck;
    }
    case 69:
    case 71: {
        // A value and its divisor: the camera works in tenths.
        if (data.size() != 8 || readLeI32(data, 4) != 10)
            return code::kRefused;
        const int32_t v = readLeI32(data, 0);
        if (reg == 69) {
            // In tenths of an exposure step, so from -2 to +2. exposure() turns it into a factor
            // of two per step.
            if (v < -20 || v > 20)
                return code::kRefused;
            exposureBias_ = v;
        } else {
            if (v < model_->zoomMin || v > model_->zoomMax)
                return code::kRefused;
            zoom_ = v;
        }
        return code::kAck;
    }
    case 84: {
        if (data.size() > kTextSize)
            return code::kRefused;
        std::string name = textUpToNul(data);
        // One to eight letters, digits or underscores. The upper limit matches the folder record,
        // which has room for eight characters and a terminator.
        const bool valid = !name.empty() && name.size() <= 8 && std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        });
        if (!valid)
            return code::kRefused;
        folderName_ = std::move(name);
        return code::kAck;
    }
    case 87:
        return writeCaptureRecord(data);
    case 102:
        return writeExposure(data);
    case 124:
        if (data.size() != kCustomRecordSize)
            return code::kRefused;
        customRecord_.assign(data.begin(), data.end());
        return code::kAck;
    default:
        return code::kRefused;
    }
}

uint8_t CameraState::writeCaptureRecord(ByteSpan data)
{
    if (data.size() != kRecord32)
        return code::kRefused;
    const int32_t mode = readLeI32(data, 0), timer = readLeI32(data, 4), burst = readLeI32(data, 8),
                  stamp = readLeI32(data, 12);
    // Every field is checked before anything is copied, so a refused write leaves the old record
    // whole.
    if (mode < 1 || mode > 2 || timer < 0 || timer > 30 || burst < 0 || burst > 9 || stamp < 0 || stamp > 1)
        return code::kRefused;
    // Bytes 16 to 31 report the camera's own state; writes leave them alone.
    std::copy(data.begin(), data.begin() + 16, captureRecord_.begin());
    return code::kAck;
}

uint8_t CameraState::writeExposure(ByteSpan data)
{
    if (data.size() != kExposureRecordSize)
        return code::kRefused;
    const int32_t mode = readLeI32(data, 0), aperture = readLeI32(data, 4), divisor = readLeI32(data, 8),
                  shutter = readLeI32(data, 12), reserved = readLeI32(data, 16);
    if (mode < 1 || mode > 4 || (divisor != 10 && divisor != 0) || reserved != 0)
        return code::kRefused;
    // Only the values that the mode takes from the host are checked: both in mode 1, the aperture
    // in mode 3, the shutter in mode 4. The others are stored and read back as sent, which does no
    // harm because exposure() does not use them in that mode. A change of modes has to be made in
    // both functions.
    const bool apertureGiven = mode == 1 || mode == 3;
    const bool shutterGiven = mode == 1 || mode == 4;
    if (apertureGiven && !model_->acceptsAperture(aperture))
        return code::kRefused;
    if (shutterGiven && !model_->acceptsShutter(shutter))
        return code::kRefused;
    exposureRecord_.assign(data.begin(), data.end());
    return code::kAck;
}

// -------------------------------------------------------------- records ---

Bytes CameraState::textRegister(const std::string& text) const
{
    Bytes b(kTextSize, 0);
    putText(b, 0, kTextSize, text);
    return b;
}

Bytes CameraState::cameraRecord() const
{
    Bytes b(kRecord32, 0);
    // Reports the model's largest picture, not the resolution that is set now.
    const ResolutionMode& big = model_->largest();
    putLeI32(&b[0], model_->productNumber);
    putLeI32(&b[4], kFirmwareVersion);
    putLeI32(&b[8], big.width);
    putLeI32(&b[12], big.height);
    putLe16(&b[16], 100); // battery, percent
    putLeI32(&b[24], 1);  // powered by the AC adapter
    putLeI32(&b[28], lcdMode_);
    return b;
}

Bytes CameraState::pictureRecord() const
{
    // Stays all zero when no picture is selected. Valid picture numbers start at 1, so a zero in
    // the first field tells the host so.
    Bytes b(kRecord32, 0);
    if (const StoredPicture* p = current()) {
        putLeI32(&b[0], current_);
        putLeI32(&b[4], p->width);
        putLeI32(&b[8], p->height);
        putLeI32(&b[12], p->format == PictureFormat::Tiff ? 1 : 0);
        putLeI32(&b[16], static_cast<int32_t>(p->bytes->size()));
        putLeI32(&b[20], p->resolutionCode);
        putLeI32(&b[24], static_cast<int32_t>(p->time));
        putLeI32(&b[28], p->protect ? 1 : 0);
    }
    return b;
}

Bytes CameraState::pictureTagRecord() const
{
    Bytes b(kPictureTagSize, 0);
    if (const StoredPicture* p = current()) {
        // The settings saved with the picture when it was taken. Later register writes do not
        // change what an old picture reports.
        const ShotRecord& s = p->shot;
        putLeI32(&b[0], s.exposureMicroseconds);
        putLeI32(&b[4], s.apertureCode);
        putLeI32(&b[8], s.iso);
        putLeI32(&b[12], s.whiteBalance);
        putLeI32(&b[16], s.exposureMode);
        // An EXIF date has 19 characters, so with its terminator it fills bytes 20 to 39 exactly,
        // up to the flash field.
        putText(b, 20, 20, exifDateTime(p->time));
        putLeI32(&b[40], s.flash);
        putLeI32(&b[44], s.zoom); // focal length in tenths of a millimetre
        putLeI32(&b[56], s.zoom);
        putLeI32(&b[60], s.exposureBias);
        putLeI32(&b[64], s.metering);
        putLeI32(&b[68], s.focusMode);
        putLeI32(&b[72], current_);
    }
    return b;
}

Bytes CameraState::memoryRecord() const
{
    Bytes b(kMemoryRecordSize, 0);
    putLeI32(&b[0], 1); // card present, writable
    putText(b, 4, 32, "WREN CARD");
    char type[32];
    std::snprintf(type, sizeof type, "CompactFlash %lld MB", static_cast<long long>(config_.cardBytes / (1024 * 1024)));
    putText(b, 36, 32, type);
    // Card sizes are sent in units of 1024 bytes, rounded down, which lets cards beyond 2 GB fit a
    // signed 32-bit field.
    putLeI32(&b[68], static_cast<int32_t>(config_.cardBytes / 1024));
    putLeI32(&b[72], static_cast<int32_t>(freeBytes() / 1024));
    putLeI32(&b[76], static_cast<int32_t>(pictures_.size()));
    putLeI32(&b[80], remainingCount());
    putLeI32(&b[84], 100);
    return b;
}

Bytes CameraState::folderRecord() const
{
    Bytes b(kFolderRecordSize, 0);
    putText(b, 0, 9, folderName_);
    putLeI32(&b[8], 0x100); // bit 8: the current folder (byte 8 stays the name's terminator)
    putLeI32(&b[12], static_cast<int32_t>(pictures_.size()));
    return b;
}

Bytes CameraState::indexData() const
{
    Bytes b;
    appendLe32(b, static_cast<uint32_t>(pictures_.size()));
    appendLe32(b, kIndexEntrySize);
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
        const StoredPicture& p = pictures_[i];
        const std::size_t at = b.size();
        // Grows the block by one zeroed entry before writing into it. Entries are addressed from
        // the offset taken before, since growing may move the buffer. Entry i starts at 8 + 48 *
        // i, so the third picture starts at byte 104.
        b.resize(at + kIndexEntrySize, 0);
        putLe32(&b[at], static_cast<uint32_t>(i + 1));
        putText(b, at + 4, 16, p.fileName);
        putLe32(&b[at + 20], static_cast<uint32_t>(p.bytes->size()));
        putLe32(&b[at + 24], static_cast<uint32_t>(p.width));
        putLe32(&b[at + 28], static_cast<uint32_t>(p.height));
        putLe32(&b[at + 32], static_cast<uint32_t>(p.time));
        putLe32(&b[at + 36], static_cast<uint32_t>(p.resolutionCode));
        putLe32(&b[at + 40], p.protect ? 1 : 0);
        putLe32(&b[at + 44], p.format == PictureFormat::Tiff ? 1 : 0);
    }
    return b;
}

// ----------------------------------------------------------------- card ---

const StoredPicture* CameraState::current() const
{
    // The one place that checks the selection; 0 means none. The pointer leads into the picture
    // vector, so it must not be kept across a capture, a stored file or an erase.
    if (current_ < 1 || current_ > static_cast<int>(pictures_.size()))
        return nullptr;
    return &pictures_[static_cast<std::size_t>(current_ - 1)];
}

std::shared_ptr<const Bytes> CameraState::transferSource() const
{
    // A preview stays the source, even with a picture selected, until a picture is selected or
    // captured.
    if (source_ == Source::Preview)
        return preview_;
    if (source_ == Source::Picture)
        if (const StoredPicture* p = current())
            return p->bytes;
    return nullptr;
}

int64_t CameraState::usedBytes() const
{
    // Counts real file sizes. Estimates are used only to predict how many more pictures fit.
    int64_t used = 0;
    for (const auto& p : pictures_)
        used += static_cast<int64_t>(p.bytes->size());
    return used;
}

int64_t CameraState::freeBytes() const
{
    return std::max<int64_t>(0, config_.cardBytes - usedBytes());
}

// What the camera reserves for a picture before it knows its size: generous
// for JPEG, exact for TIFF.
int64_t CameraState::estimateBytes(const ResolutionMode& mode) const
{
    const int64_t pixels = static_cast<int64_t>(mode.width) * mode.height;
    // Three bytes per pixel and 4096 bytes for the header and tags: 640 x 480 gives 921,600 +
    // 4,096 = 925,696.
    if (mode.format == PictureFormat::Tiff)
        return pixels * 3 + 4096;
    const double perPixel = mode.jpegQuality >= 95   ? 0.55
                            : mode.jpegQuality >= 85 ? 0.35
                            : mode.jpegQuality >= 75 ? 0.22
                                                     : 0.15;
    return static_cast<int64_t>(pixels * perPixel) + 8192;
}

int CameraState::remainingCount() const
{
    const ResolutionMode* mode = model_->resolution(ints_.at(1));
    // Depends on the resolution that is set, so writing register 1 changes the count. If a picture
    // limit is configured, the smaller number counts: with a limit of 10 and 8 pictures stored, at
    // most 2 remain however much room there is.
    int64_t byRoom = freeBytes() / estimateBytes(mode ? *mode : model_->largest());
    if (config_.cardPictures > 0)
        byRoom = std::min<int64_t>(byRoom, config_.cardPictures - static_cast<int64_t>(pictures_.size()));
    return static_cast<int>(std::clamp<int64_t>(byRoom, 0, 9999));
}

// Puts a finished file on the card without taking a picture. It is checked by its real size and
// draws from the same file numbers as capture(), but unlike capture() it leaves the selected
// picture and the transfer source as they are.
bool CameraState::storeFile(const std::string& fileName, Bytes bytes)
{
    if (config_.cardPictures > 0 && static_cast<int>(pictures_.size()) >= config_.cardPictures)
        return false;
    if (static_cast<int64_t>(bytes.size()) > freeBytes())
        return false;
    StoredPicture p;
    p.fileNumber = nextFileNumber_++;
    p.fileName = fileName;
    p.bytes = std::make_shared<const Bytes>(std::move(bytes));
    p.time = cameraTime();
    pictures_.push_back(std::move(p));
    return true;
}

void CameraState::pictureRemoved(std::size_t index)
{
    const int number = static_cast<int>(index) + 1;
    // Expects the index the picture had before it was erased. If the selected picture is gone,
    // nothing is selected any more, but a preview stays readable. If an earlier one is gone, the
    // number moves down so that it still means the same picture: with 3 selected, erasing picture
    // 1 makes it 2.
    if (current_ == number) {
        current_ = 0;
        if (source_ == Source::Picture)
            source_ = Source::None;
    } else if (current_ > number) {
        --current_;
    }
}

uint8_t CameraState::erase(std::size_t index)
{
    if (index >= pictures_.size() || pictures_[index].protect)
        return code::kRefused;
    pictures_.erase(pictures_.begin() + static_cast<std::ptrdiff_t>(index));
    pictureRemoved(index);
    return code::kAck;
}

// -------------------------------------------------------------- actions ---

uint8_t CameraState::runAction(int act, int parameter)
{
    switch (act) {
    case action::kEraseLast:
        if (parameter != 0 || pictures_.empty())
            return code::kRefused;
        return erase(pictures_.size() - 1);
    case action::kEraseAll:
        if (parameter != 0)
            return code::kRefused;
        // Goes backwards because erasing shifts the later pictures down; going forwards would skip
        // some. With three pictures and the second protected, indexes 2 and 0 go and 1 stays. The
        // action is acknowledged even if protected pictures remain or the card was empty.
        for (std::size_t i = pictures_.size(); i-- > 0;)
            erase(i); // protected pictures stay
        return code::kAck;
    case action::kCapture:
        return parameter == 0 ? capture() : code::kRefused;
    case action::kPreview:
        return parameter == 0 ? preview() : code::kRefused;
    case action::kErasePicture:
        if (parameter != 0 || !current())
            return code::kRefused;
        return erase(static_cast<std::size_t>(current_ - 1));
    case action::kLcdMode:
        if (parameter != 1 && parameter != 2)
            return code::kRefused;
        lcdMode_ = parameter;
        return code::kAck;
    case action::kProtect:
        if ((parameter != 0 && parameter != 1) || !current())
            return code::kRefused;
        pictures_[static_cast<std::size_t>(current_ - 1)].protect = parameter == 1;
        return code::kAck;
    default:
        return code::kRefused;
    }
}

ExposureChoice CameraState::exposure() const
{
    const int mode = readLeI32(exposureRecord_, 0);
    const int iso = isoOf(ints_.at(85));
    // The wanted light as a factor: a bias of +10 tenths asks for 2.0, twice the normal exposure.
    const double target = std::pow(2.0, exposureBias_ / 10.0);
    // Light on the sensor relative to a correct exposure: t / N^2 * 2^EV * ISO/100.
    auto light = [&](int shutterUs, int apertureCode) {
        const double n = apertureCode / 10.0;
        return shutterUs * 1e-6 / (n * n) * std::pow(2.0, kSceneEv) * iso / 100.0;
    };
    // The table runs from slow to fast, so cutting it after the model's fastest row removes the
    // times this model cannot reach.
    const auto shutterRows = shutterTimes().first(static_cast<std::size_t>(model_->fastestShutterRow) + 1);
    auto shutterFor = [&](int apertureCode) {
        const double n = apertureCode / 10.0;
        // The formula for light above, solved for the time. At f/2.8, ISO 100 and no bias this is
        // 7.84 / 512 s, about 15,300 microseconds, which is then rounded to a row of the table.
        const double t = n * n / (std::pow(2.0, kSceneEv) * iso / 100.0) * target;
        return nearestLog(shutterRows, t * 1e6);
    };

    ExposureChoice e{};
    e.iso = iso;
    switch (mode) {
    case 1: // manual: the photographer's values; the bias does not apply
        e.apertureCode = readLeI32(exposureRecord_, 4);
        e.shutterMicroseconds = readLeI32(exposureRecord_, 12);
        break;
    case 3: // aperture priority
        e.apertureCode = readLeI32(exposureRecord_, 4);
        e.shutterMicroseconds = shutterFor(e.apertureCode);
        break;
    case 4: { // shutter priority
        e.shutterMicroseconds = readLeI32(exposureRecord_, 12);
        // The same formula solved for the square of the f-number. 16,667 microseconds at ISO 100
        // without bias gives about 8.53, so f/2.92, and the nearest aperture code to 29.2 is
        // chosen.
        const double n2 = e.shutterMicroseconds * 1e-6 * std::pow(2.0, kSceneEv) * iso / 100.0 / target;
        e.apertureCode = nearestLog(model_->apertureCodes, std::sqrt(n2) * 10.0);
        break;
    }
    default: // programmed automatic: wide open, the shutter follows
        e.apertureCode = model_->apertureCodes.front();
        e.shutterMicroseconds = shutterFor(e.apertureCode);
        break;
    }
    // Calculated from the rounded values, not from the target. The difference left by rounding,
    // and any error in manual settings, therefore shows in the picture's brightness; 1.0 is a
    // correct exposure.
    e.light = light(e.shutterMicroseconds, e.apertureCode);
    return e;
}

// Freezes the settings that the picture's tag record and metadata report. It takes the same
// exposure choice the picture was drawn with, so that the records agree with the image.
ShotRecord CameraState::currentShot(const ExposureChoice& e) const
{
    ShotRecord s;
    s.exposureMicroseconds = e.shutterMicroseconds;
    s.apertureCode = e.apertureCode;
    s.iso = e.iso;
    s.whiteBalance = ints_.at(20);
    s.exposureMode = readLeI32(exposureRecord_, 0);
    s.flash = ints_.at(7);
    s.zoom = zoom_;
    s.exposureBias = exposureBias_;
    s.metering = ints_.at(70);
    s.focusMode = ints_.at(33);
    return s;
}

ShotMetadata CameraState::metadataFor(const ShotRecord& s, int width, int height) const
{
    ShotMetadata m;
    m.make = kMake;
    m.model = model_->name;
    m.software = kFirmware;
    m.description = "Stage micrometer, 10 um divisions";
    // The true scale and the position of the scale's middle mark are written into the user
    // comment, so a measurement made on the picture can be checked against the file alone. They
    // depend on zoom and picture size, which must be those of the drawn image.
    const SpecimenGeometry g = specimenGeometry(s.zoom, width, height);
    char comment[200];
    std::snprintf(comment, sizeof comment,
                  "wren-camsim specimen: um_per_pixel=%.9g zoom=%d field_um=%.6g mark500_x=%.1f baseline_y=%.1f",
                  g.umPerPixel, s.zoom, fieldWidthMicrometres(s.zoom), g.centreX, g.centreY);
    m.userComment = comment;
    if (config_.depth.active()) {
        std::snprintf(comment, sizeof comment, " focus_position=%d focus_offset=%d", focusPositionInUse(),
                      config_.depth.focusOffset);
        m.userComment += comment;
    }
    m.cameraTime = cameraTime();
    m.exposureMicroseconds = s.exposureMicroseconds;
    m.apertureCode = s.apertureCode;
    m.exposureProgram = s.exposureMode;
    m.iso = s.iso;
    // exposure() ignores the bias in manual mode, so the file reports none there.
    m.exposureBiasTenths = s.exposureMode == 1 ? 0 : s.exposureBias;
    m.meteringMode = s.metering;
    const WhiteBalancePreset wb = whiteBalancePreset(*model_, s.whiteBalance);
    m.lightSource = wb.lightSource;
    m.whiteBalanceManual = s.whiteBalance != 0;
    m.flash = exifFlash(s.flash);
    m.focalLengthTenthsMm = s.zoom;
    return m;
}

ShotConditions CameraState::conditionsFor(const ExposureChoice& e) const
{
    ShotConditions shot;
    shot.zoom = zoom_;
    shot.exposure = e.light;
    shot.gains = whiteBalanceGains(whiteBalancePreset(*model_, ints_.at(20)).kelvin);
    // Noise rises with sensitivity: 1.2 at ISO 100, 2.0 at 200 and 3.5 at 400.
    shot.noise = e.iso >= 400 ? 3.5 : e.iso >= 200 ? 2.0 : 1.2;
    const SlideRelief& depth = config_.depth;
    // On a flat slide the relief fields keep their defaults, and the focus settings have no
    // influence on the picture.
    if (depth.active()) {
        const int position = focusPositionInUse();
        shot.reliefUm = depth.reliefUm;
        shot.reliefSeed = depth.seed;
        shot.focalPlaneUm = focalPlaneUm(depth, position);
        shot.magnification = magnificationAt(depth, position);
    }
    return shot;
}

int CameraState::focusPositionInUse() const
{
    constexpr int kManualFocus = 3;
    // Focus modes other than manual go to the position where the centre of the field is sharp. In
    // manual mode the position register counts. The two callers in this class ask only when the
    // slide has relief.
    if (ints_.at(33) != kManualFocus && config_.depth.active())
        return config_.depth.focusOffset;
    return ints_.at(103);
}

ShotConditions CameraState::liveConditions() const
{
    // What a picture taken now would look like, without drawing it and without using up a shot
    // number or a file number.
    return conditionsFor(exposure());
}

void CameraState::renderShot(const ExposureChoice& e, int width, int height, uint32_t seed)
{
    ShotConditions shot = conditionsFor(e);
    shot.seed = seed;
    // Captures and previews share this canvas, so the result must be encoded before the next
    // picture is drawn.
    canvas_.resize(width, height);
    renderSpecimen(shot, canvas_);
}

uint8_t CameraState::capture()
{
    const ResolutionMode* mode = model_->resolution(ints_.at(1));
    // Refuses before the costly drawing when the estimate leaves no room or the four digits of the
    // file name are used up.
    if (!mode || remainingCount() <= 0 || nextFileNumber_ > 9999)
        return code::kRefused;
    const ExposureChoice e = exposure();
    // The counter goes up before use, for previews as well, so each drawing gets a different seed.
    renderShot(e, mode->width, mode->height, ++shotCounter_);
    StoredPicture p;
    p.shot = currentShot(e);
    p.width = mode->width;
    p.height = mode->height;
    p.resolutionCode = mode->code;
    p.format = mode->format;
    p.time = cameraTime();
    const ShotMetadata meta = metadataFor(p.shot, p.width, p.height);
    Bytes file = mode->format == PictureFormat::Tiff ? encodeTiff(canvas_.constView(), meta)
                                                     : encodeJpegWithExif(canvas_.constView(), mode->jpegQuality, meta);
    // The first check used an estimate; this one uses the real size. A refusal here leaves the
    // card, the selection and the file number as they were.
    if (static_cast<int64_t>(file.size()) > freeBytes())
        return code::kRefused;
    // Taken only after the last possible refusal, so a failed shot leaves no gap in the names.
    // Number 7 becomes WREN0007.JPG. Erasing does not give numbers back.
    p.fileNumber = nextFileNumber_++;
    char name[16];
    std::snprintf(name, sizeof name, "WREN%04d.%s", p.fileNumber, mode->format == PictureFormat::Tiff ? "TIF" : "JPG");
    p.fileName = name;
    p.bytes = std::make_shared<const Bytes>(std::move(file));
    pictures_.push_back(std::move(p));
    // Must follow the insertion: the new size is the new picture's number, and the host can read
    // it at once without selecting it.
    current_ = static_cast<int>(pictures_.size());
    source_ = Source::Picture;
    return code::kAck;
}

uint8_t CameraState::preview()
{
    const ExposureChoice e = exposure();
    // A fixed small size, whatever resolution is set. Nothing is stored on the card, so a preview
    // also works when the card is full, and the selected picture stays selected.
    renderShot(e, 320, 240, ++shotCounter_);
    preview_ = std::make_shared<const Bytes>(encodeJpeg(canvas_.constView(), 70));
    source_ = Source::Preview;
    return code::kAck;
}

// ------------------------------------------------------------- describe ---

namespace {

void describeDepth(std::ostream& out, const ModelInfo& model, const SlideRelief& depth)
{
    if (!depth.active()) {
        out << "relief_um 0 (flat slide: sharp at every focus position)\n";
        return;
    }
    char line[160];
    std::snprintf(line, sizeof line,
                  "relief_um %g seed %u (a tilt plus bumps; heights span this over the widest field)\n", depth.reliefUm,
                  depth.seed);
    out << line;
    // Two lines of output go through one buffer of 160 bytes. Longer wording would be cut without
    // an error and would lose the line break at its end.
    std::snprintf(line, sizeof line,
                  "focus_offset %d (the field's centre is sharp there; auto focus goes there)\n"
                  "focus_step_um %g (focal plane travel per focus position 1..240)\n",
                  depth.focusOffset, kFocusStepUm);
    out << line;
    std::snprintf(line, sizeof line,
                  "breathing_percent %g per 100 focus positions (magnification %.5f at 1, %.5f at 240)\n",
                  depth.breathingPercent, magnificationAt(depth, 1), magnificationAt(depth, 240));
    out << line;
    out << "# depth_of_field <zoom> <um> <focus positions>\n";
    std::vector<int> zooms;
    // Samples the zoom range in steps of 30 and adds the end separately, so that it appears
    // exactly once: a range of 70 to 210 would give 70, 100, 130, 160, 190 and 210.
    for (int z = model.zoomMin; z < model.zoomMax; z += 30)
        zooms.push_back(z);
    zooms.push_back(model.zoomMax);
    for (int z : zooms) {
        std::snprintf(line, sizeof line, "depth_of_field %d %.2f %.2f\n", z, depthOfFieldUm(z),
                      depthOfFieldUm(z) / kFocusStepUm);
        out << line;
    }
}

} // namespace

// Produces plain text with one fact per line, a keyword first and its values after it; lines that
// start with # explain the columns.
std::string CameraState::describe() const
{
    std::ostringstream out;
    out << "model " << model_->name << "\n";
    out << "vendor " << kMake << "\n";
    out << "zoom_range " << model_->zoomMin << " " << model_->zoomMax << "\n";
    out << "field_width_um " << kFieldConstant << " / zoom\n";
    out << "# the 500 um mark is at x = (width - 1) / 2, the baseline at y = (height - 1) / 2;\n";
    // Division 50 is the middle mark, as 10 * 50 - 500 is 0. In a picture 640 wide it lies at x =
    // 319.5, and at 2 um per pixel division 60 lies 100 um further, at 369.5.
    out << "# division k (0..100) at x = (width - 1) / 2 + (10 k - 500) / um_per_pixel\n";
    out << "# resolution <code> <width> <height> <format> <label>\n";
    for (const auto& r : model_->resolutions)
        out << "resolution " << r.code << " " << r.width << " " << r.height << " "
            << (r.format == PictureFormat::Tiff ? "tiff" : "jpeg") << " " << r.label << "\n";
    // Several resolution codes can share a width, and the scale depends only on zoom and width, so
    // each width gets one column. The heading and the rows below run through this same sorted
    // list, which keeps the columns in line.
    std::vector<int> widths;
    for (const auto& r : model_->resolutions)
        if (std::find(widths.begin(), widths.end(), r.width) == widths.end())
            widths.push_back(r.width);
    std::sort(widths.begin(), widths.end());
    out << "# scale <zoom> <field_um> then um_per_pixel at widths";
    for (int w : widths)
        out << " " << w;
    out << "\n";
    std::vector<int> zooms;
    for (int z = model_->zoomMin; z < model_->zoomMax; z += 30)
        zooms.push_back(z);
    zooms.push_back(model_->zoomMax);
    char line[64];
    for (int z : zooms) {
        std::snprintf(line, sizeof line, "scale %d %.4f", z, fieldWidthMicrometres(z));
        out << line;
        for (int w : widths) {
            std::snprintf(line, sizeof line, " %.6f", micrometresPerPixel(z, w));
            out << line;
        }
        out << "\n";
    }
    describeDepth(out, *model_, config_.depth);
    return out.str();
}

} // namespace pixmira::wren::sim
