#include "capture/SupportedCameras.h"

#include "common/AtomicFile.h"
#include "wrendll/SupportedModels.h"

#include <system_error>

namespace pixmira {

bool RegisterSupportedCameras()
{
    const std::filesystem::path file = wren::userSettingsFile();
    try {
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        std::string text;
        if (std::filesystem::exists(file, error))
            text = readWholeFile(file);
        writeFileAtomically(file, wren::withIniValue(text, wren::kSupportedCameraKey, wren::kSupportedCameraValue,
                                                     kSupportedCameraModels));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace pixmira
