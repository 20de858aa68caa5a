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

bool SaveSettingsAtExit(TCalibrationList* calibrations, TOptions* options, QWidget* parent)
{
    bool saved = true;
    if (calibrations) {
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
    return saved;
}

} // namespace pixmira
