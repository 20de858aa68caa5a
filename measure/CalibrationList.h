#pragma once
// All calibrations of the program, one of them current, stored in config.xml
// below Pixmira/config/calibrations.

#include "measure/Calibration.h"
#include "measure/MicrometerFinder.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pixmira {

class TXMLConfigFile;

// What the main window hands to the calibration dialog when the user confirms
// a calibration line: the picture's size, the line as drawn (view coordinates,
// start in left/top, end in right/bottom) and the view's zoom at the time.
struct TCalibrationInfo {
    int ImageWidth = 0;
    int ImageHeight = 0;
    struct {
        int left = 0, top = 0, right = 0, bottom = 0;
    } Line;
    double Zoom = 1.0;
};

// A stored magnification that the load left out (IsUsableEntry), with the
// name of its calibration.
struct TDroppedCalibrationEntry {
    std::string Calibration;
    TMagnification Entry;
};

class TCalibrationList {
public:
    // Opens `fileName` (root element "XML", no saving on CloseKey) and loads
    // the calibrations. A missing file or section gives an empty list; a
    // malformed file gives what could be read.
    explicit TCalibrationList(const std::filesystem::path& fileName);
    // Saves the list (an empty list writes nothing) unless SaveCalibrations
    // was called: the program saves itself at its end and tells the user of
    // a failure, so this is only the fall-back of an unusual exit path.
    // Errors are reported on stderr, never thrown.
    ~TCalibrationList();

    TCalibrationList(const TCalibrationList&) = delete;
    TCalibrationList& operator=(const TCalibrationList&) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    TCalibration& Item(int index) const { return *items_.at(static_cast<std::size_t>(index)); }

    // The current calibration, or nullptr. The pointer stays valid until that
    // calibration is deleted.
    TCalibration* Current() const { return current_; }

    // Appends the calibration and returns true, unless one with exactly the
    // same name (case-sensitive) exists: then nothing is added and the
    // calibration is dropped.
    bool AddCalibration(std::unique_ptr<TCalibration> calibration);

    // Removes the first calibration whose name equals `name` without regard to
    // case. When it was current, the calibration that takes its position
    // becomes current (the new last one when it was last; none when the list
    // is now empty).
    void DeleteCalibration(const std::string& name);

    // Makes the first calibration whose name equals `name` without regard to
    // case current; false, and no change, when there is none.
    bool SelectCalibration(const std::string& name);

    // Index of the first calibration with that name without regard to case,
    // or -1.
    int IndexOf(const std::string& name) const;

    // Writes the section: re-reads the file first so that branches written
    // meanwhile by other parts of the program survive, then replaces
    // Pixmira/config/calibrations. An empty list writes nothing. Throws
    // FileError when the file cannot be written.
    void SaveCalibrations();

    const std::filesystem::path& FileName() const { return fileName_; }

    // The division spacing of the stage micrometer last used for automatic
    // calibration, µm; stored with the calibrations. A missing or unusable
    // stored value reads as kDefaultDivisionUm.
    double DivisionUm = kDefaultDivisionUm;

    // The stored entries the load left out as unusable, once: the program
    // tells the user at start. The saved list no longer holds them.
    std::vector<TDroppedCalibrationEntry> TakeDroppedEntries();

private:
    void Load();

    std::filesystem::path fileName_;
    std::unique_ptr<TXMLConfigFile> file_;
    std::vector<std::unique_ptr<TCalibration>> items_;
    TCalibration* current_ = nullptr;
    bool saved_ = false;
    std::vector<TDroppedCalibrationEntry> droppedEntries_;
};

// Compares two names as the calibration list does for selecting and deleting:
// equal without regard to letter case (Unicode-aware).
bool SameNameIgnoringCase(const std::string& a, const std::string& b);

} // namespace pixmira
