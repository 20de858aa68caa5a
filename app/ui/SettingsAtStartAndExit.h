#pragma once
// The program's settings files at its start and at its end, where what goes
// wrong is told to the user in a message (ShowAppMessage) instead of the
// error output that nobody reads:
//  - at start, every configuration file that is left untouched for the run
//    (one that cannot be read, a damaged one that cannot be kept aside), and
//    every stored calibration entry that cannot be measured with;
//  - at the end, a failed save of the calibrations or of the options, with
//    the file, the system's reason and the fact that the previous file is
//    kept.

class QWidget;

namespace pixmira {

class TCalibrationList;
class TOptions;

// One warning per file left untouched since the last call
// (TXMLConfigFile::TakeUntouchedFileNotices).
void ShowConfigurationNotices(QWidget* parent = nullptr);

// One warning per calibration entry that the load left out as unusable
// (TCalibrationList::TakeDroppedEntries), naming the calibration, the entry
// and the file.
void ShowCalibrationNotices(TCalibrationList& calibrations, QWidget* parent = nullptr);

// Saves the calibrations, then the options (either may be null). Each
// failure is shown as an error message; the other save still runs. True when
// everything was saved.
bool SaveSettingsAtExit(TCalibrationList* calibrations, TOptions* options, QWidget* parent = nullptr);

} // namespace pixmira
