/*
 * Turns trouble with the settings files into messages for the user. The two notice functions take
 * what loading has collected and show one warning per item, so they belong after the files are
 * loaded. The saving function runs two independent saves and folds their outcomes into one flag.
 */
#include "SettingsAtStartAndExit.h"

#include "common/ui/AppMessages.h"
#include "config/Options.h"
#include "config/XMLConfigFile.h"
#include "measure/CalibrationList.h"

#include <QCoreApplication>

namespace pixmira {

void ShowConfigurationNotices(QWidget* parent)
{
    for (const std::string& notice : TXMLConfigFile::TakeUntouchedFileNotices())
        ShowAppMessage(QString::fromLocal8Bit(notice.c_str()), AppMessageKind::Warning, parent);
}

void ShowCalibrationNotices(TCalibrationList& calibrations, QWidget* parent)
{
    // Looked up once, because every dropped entry comes from this one file.
    const QString file = QString::fromStdString(calibrations.FileName().string());
    // All four texts go into a single arg() call, so a "%1" inside a calibration's name is not
    // replaced in turn. With 15 significant digits 0.1 reads as 0.1, without the binary rounding
    // tail.
    for (const TDroppedCalibrationEntry& dropped : calibrations.TakeDroppedEntries())
        ShowAppMessage(QCoreApplication::translate("pixmira::SettingsAtStart",
                                                   "The calibration \"%1\" in %2 holds the magnification %3 with "
                                                   "the pixel size %4, which cannot be measured with: it was left "
                                                   "out.\n\nA magnification and a pixel size must be positive "
                                                   "numbers.")
                           .arg(QString::fromStdString(dropped.Calibration), file,
                                QString::number(dropped.Entry.Magnification, 'g', 15),
                                QString::number(dropped.Entry.PixelSize, 'g', 15)),
                       AppMessageKind::Warning, parent);
}

bool SaveSettingsAtExit(TCalibrationList* calibrations, TOptions* options, QWidget* parent)
{
    bool saved = true;
    if (calibrations) {
        // Caught here and not around both saves, so that a failure still lets the options be
        // saved.
        try {
            calibrations->SaveCalibrations();
        } catch (const std::exception& error) {
            ShowNotSavedMessage(QCoreApplication::translate("pixmira::SettingsAtExit", "The calibrations"),
                                calibrations->FileName(), error, parent);
            saved = false;
        }
    }
    if (options) {
        try {
            options->Save();
        } catch (const std::exception& error) {
            ShowNotSavedMessage(QCoreApplication::translate("pixmira::SettingsAtExit", "The options"),
                                options->ConfigFileName(), error, parent);
            saved = false;
        }
    }
    // Also true when both pointers are null, as nothing failed.
    return saved;
}

} // namespace pixmira
