#pragma once
// TOptions: the program-wide settings (camera model and profile, capture
// source, working folders, measuring colour and units, print layout), kept in
// the branch PixmiraPRO of config.xml in the data folder:
//
//   PixmiraPRO\General  Profile PicOnCard CapSource VideoFormat CameraType MeasureColor UnitsMM
//   PixmiraPRO\Folders  SaveFolder SaveResultFolder SaveTimerFolder
//   PixmiraPRO\Print    PrintOptions MarginLeft MarginTop MarginRight MarginBottom
//                       PrintWidth PrintHeight Aspect
//
// The other branches of the file belong to their owners and are kept when the
// options are written. A legacy config.ini in the data folder is imported once
// (it wins over config.xml), written to config.xml and deleted.
//
// Life cycle in the program: ApplicationOptions is created and loaded at start
// (Load), windows change the fields directly while the program runs, and
// Save() writes config.xml once at the end unless DoNotSave is set. Reload()
// reads everything again into the same object (the reload-config request).

#include "config/AppPaths.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace pixmira {

// Elements of the print options set. Elements 2 and 5 exist in the stored
// form but are never set. FitToPage and CustomSize are print modes; neither of
// them means the mode "Original size".
enum class TPrintOption : uint8_t {
    FitToPage = 0,  // "Fit to page"
    CustomSize = 1, // "Custom size"
    Unused2 = 2,
    ImageName = 3, // "Image name"
    DateTime = 4,  // "Date and time"
    Unused5 = 5,
};

// A set of TPrintOption.
class TPrintOptions {
public:
    constexpr TPrintOptions() = default;
    constexpr TPrintOptions(std::initializer_list<TPrintOption> elements)
    {
        for (TPrintOption element : elements)
            Include(element);
    }

    constexpr bool Contains(TPrintOption element) const { return (bits_ & mask(element)) != 0; }
    constexpr void Include(TPrintOption element) { bits_ = static_cast<uint8_t>(bits_ | mask(element)); }
    constexpr void Exclude(TPrintOption element) { bits_ = static_cast<uint8_t>(bits_ & ~mask(element)); }
    constexpr void Set(TPrintOption element, bool included)
    {
        if (included)
            Include(element);
        else
            Exclude(element);
    }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr bool operator==(const TPrintOptions&) const = default;

    // The stored integer: element e is bit 6 - e (FitToPage 64, CustomSize 32,
    // ImageName 8, DateTime 4); bit 0 is never set. The empty set is 0.
    constexpr int32_t ToStored() const
    {
        uint32_t value = 0;
        for (int e = 0; e <= 5; ++e) {
            if (Contains(static_cast<TPrintOption>(e)))
                value += 1;
            value *= 2;
        }
        return static_cast<int32_t>(value);
    }
    // The inverse; bit 0 and the bits above 6 are ignored (1 is the empty set).
    static constexpr TPrintOptions FromStored(int32_t stored)
    {
        TPrintOptions options;
        uint32_t value = static_cast<uint32_t>(stored);
        for (int e = 5; e >= 0; --e) {
            value >>= 1;
            if ((value & 1) != 0)
                options.Include(static_cast<TPrintOption>(e));
        }
        return options;
    }

private:
    static constexpr uint8_t mask(TPrintOption element)
    {
        return static_cast<uint8_t>(1u << static_cast<int>(element));
    }
    uint8_t bits_ = 0;
};

// Properties of the live video picture. Owned by the options; read and written
// by the camera control panel under CaptureDevice\Config\LiveImage. The
// initial values are the panel's read defaults; -1 means "not set".
struct TLiveImageProperties {
    int Width = 320;
    int Height = 240;
    int TVFormat = 16;
    int Input = 2;
    int Brightness = -1;
    int Contrast = -1;
    int Saturation = -1;
    int Hue = -1;
    int BorderZoom = -1; // 0..kMaxBorderZoom slider steps
    // The overlays over the live video the user chose, and the grid's
    // spacing in µm (0: chosen automatically for the field shown).
    bool ScaleBar = false;
    bool Grid = false;
    bool Crosshair = false;
    bool MeasuringLine = false;
    double GridSpacingUm = 0;
};

// The largest grid spacing taken from a stored file, µm (a 10 cm grid over
// a microscope's field is damage, not a choice).
inline constexpr double kMaxGridSpacingUm = 1e5;

// The live-image page's border zoom slider runs from 0 to this.
inline constexpr int kMaxBorderZoom = 100;

// Camera model names by CameraType.
inline constexpr std::array<std::string_view, 8> CameraModelNames = {"VX-E", "VX-C", "VX-B", "VX-A",
                                                                     "VX-D", "VX-F", "VX-G", "VX-H"};

class TOptions {
public:
    // Default values for the data folder `folder` (its config.xml and
    // config.ini, and the default working folders under it). Reads nothing.
    explicit TOptions(std::filesystem::path folder = dataFolder());
    // Writes config.xml when the options were loaded with Load or Reload and
    // neither Save() has been called nor DoNotSave is set; errors are reported
    // on stderr. The program calls Save() itself at shutdown, so this is only
    // the fall-back of an unusual exit path.
    ~TOptions();

    TOptions(const TOptions&) = delete;
    TOptions& operator=(const TOptions&) = delete;

    // --- Settings ---
    int Profile = 1;              // camera settings profile selected at start
    bool PicOnCard = false;       // keep captured pictures on the memory card
    std::string CapSource;        // name of the video capture device
    int VideoFormat = 32;         // video format code of the capture source
    int CameraType = 0;           // camera model index 0..7, see ModelName()
    std::string SaveFolder;       // initial folder of the picture save dialog
    std::string SaveTimerFolder;  // folder for timed picture sequences
    std::string SaveResultFolder; // initial folder for exported results
    uint32_t MeasureColor = 255;  // colour of measuring lines, 0x00BBGGRR
    bool UnitsMM = false;         // show lengths in millimetres
    TPrintOptions PrintOptions;   // print mode, image name, date and time
    int MarginLeft = 0;           // page margins in mm
    int MarginTop = 0;
    int MarginRight = 0;
    int MarginBottom = 0;
    int PrintWidth = 0; // custom print size in mm
    int PrintHeight = 0;
    bool Aspect = false; // keep proportions for the custom print size
    TLiveImageProperties LiveImage;

    // Set by start-up when it starts the set-up wizard instead of the program:
    // nothing is written to config.xml then.
    bool DoNotSave = false;
    // The options came from config.ini during the last Load or Reload; start-up
    // then skips its check for config.xml.
    bool LegacyImported = false;

    // The model name of CameraType ("VX-E" .. "VX-H"; "VX-E" outside 0..7).
    std::string_view ModelName() const;

    // Reads the options: from config.ini when it exists in the folder (then
    // writes config.xml with the imported values and deletes config.ini),
    // otherwise from config.xml. Missing or malformed values and a missing or
    // malformed file give the defaults; never throws for bad content.
    void Load();

    // The same initialisation again on this object: defaults, new live image
    // properties, Load().
    void Reload();

    // Sets every field to its default (the folder defaults under the folder).
    void SetDefaults();

    // Writes the options into config.xml (creating the file and the data
    // folder when needed), keeping the file's other branches. Does nothing and
    // returns false when DoNotSave is set. Throws FileError when the file
    // cannot be written; the previous file is then unchanged.
    bool Save();

    const std::filesystem::path& Folder() const { return folder_; }
    std::filesystem::path ConfigFileName() const { return folder_ / "config.xml"; }
    std::filesystem::path LegacyFileName() const { return folder_ / "config.ini"; }

private:
    void readXml();
    void readIni();
    void writeXml();

    std::filesystem::path folder_;
    bool writeOnDestroy_ = false;
};

// The program's options, set by the program at start (owned by it) and used by
// every window. Null in programs and tests that do not set it.
extern TOptions* ApplicationOptions;

} // namespace pixmira
