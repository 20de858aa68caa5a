#pragma once
// A calibration of one camera and microscope pair: the pixel size calibrated
// at each magnification of the microscope.
//
// Pixel sizes are normalised to a picture 1000 pixels wide (µm covered by one
// pixel of such a picture), so one calibration serves every resolution the
// camera delivers: a picture W pixels wide has PixelSize * 1000 / W µm per
// pixel.

#include <cstdint>
#include <string>
#include <vector>

namespace pixmira {

class TXMLConfigFile;

// The camera state a pixel size was calibrated at: the camera's optical zoom
// and picture quality decide the pixel size as much as the microscope does.
// Unknown (entries stored before it was recorded, or made without a camera)
// when the model is empty.
struct TCameraSetting {
    std::string Model; // "VX-A" ... "VX-H"
    int Zoom = 0;      // the camera's zoom code
    int Quality = 0;   // the camera's resolution code (picture quality and size)

    bool Known() const { return !Model.empty(); }
    friend bool operator==(const TCameraSetting&, const TCameraSetting&) = default;
};

struct TMagnification {
    TMagnification() = default;
    TMagnification(double pixelSize, double magnification, TCameraSetting camera = {})
        : PixelSize(pixelSize), Magnification(magnification), Camera(std::move(camera))
    {
    }

    double PixelSize = 0;     // µm per pixel of a picture 1000 pixels wide
    double Magnification = 0; // as typed by the user; the key of the table (exact comparison)
    TCameraSetting Camera;    // what the camera was set to when calibrated
};

class TCalibration {
public:
    TCalibration() = default;
    explicit TCalibration(std::string name) : Name(std::move(name)) {}

    std::string Name;               // camera name + " - " + microscope name
    std::int32_t Units = 0;         // stored and loaded unchanged, used by nothing else
    double ActiveMagnification = 0; // the magnification used for measuring; 0 = none

    int Count() const { return static_cast<int>(entries_.size()); }
    const TMagnification& Item(int index) const { return entries_.at(static_cast<std::size_t>(index)); }
    const std::vector<TMagnification>& Items() const { return entries_; }

    // Adds an entry. Returns true when no entry with that magnification
    // existed. An existing entry is replaced when `replace` is true and left
    // alone (nothing added) otherwise. Entries stay sorted by ascending
    // magnification; the first entry of an empty calibration becomes the
    // active magnification.
    bool AddMagnification(bool replace, double pixelSize, double magnification, const TCameraSetting& camera = {});

    // The entry calibrated at exactly this camera setting (model, zoom and
    // quality), or nullptr: an entry of another zoom or quality, or one whose
    // setting is unknown, is never taken for it.
    const TMagnification* EntryFor(const TCameraSetting& camera) const;
    // Whether any entry records the camera setting it was made at (files
    // written before settings were recorded have none).
    bool RecordsCameraSettings() const;

    // Removes every entry with exactly this magnification. The active
    // magnification is left as it is, even when it no longer exists.
    void DeleteMagnification(double magnification);
    void Clear() { entries_.clear(); }

    // Makes active the magnification whose "%2.2f" text equals `text` (the
    // last such entry when several format alike); no change when none does.
    void SelectActiveMagnification(const std::string& text);

    // Extremes over all entries; with no entries the minimum functions give
    // 2147483647.0 and the maximum functions -2147483647.0.
    double MinPixelSize() const;
    double MaxPixelSize() const;
    double MinMagnification() const;
    double MaxMagnification() const;

    // µm per pixel of a picture `imageWidth` pixels wide at `magnification`,
    // from the first entry with exactly that magnification; -1 when there is
    // none (or the width is not positive).
    double ScaleFor(int imageWidth, double magnification) const;

    // Reads the entries from the file's current element (a calibration
    // element): its "active" attribute and one child per entry with
    // "magnification" and "pixelsize". The file's current element is the
    // same afterwards. An entry that IsUsableEntry refuses is not added but
    // appended to `dropped` when given.
    void LoadFromXml(TXMLConfigFile& file, std::vector<TMagnification>* dropped = nullptr);

private:
    std::vector<TMagnification> entries_;
};

// The largest pixel size taken from a stored file: 1e6 µm per pixel of a
// picture 1000 pixels wide is a picture 1 km across. Larger values are
// damage, and their lengths overflow into "inf" on the way to the picture.
inline constexpr double kMaxStoredPixelSize = 1e6;

// Whether a stored entry can be measured with: a magnification and a pixel
// size that are finite and positive, the pixel size at most
// kMaxStoredPixelSize.
bool IsUsableEntry(const TMagnification& entry);

// "%2.2f" with the system's decimal separator: how magnifications are shown in
// the main window's list and matched by SelectActiveMagnification.
std::string MagnificationText(double magnification);

} // namespace pixmira
