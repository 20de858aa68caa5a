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
        const bool exists = std::filesystem::exists(file, error);
        if (exists)
            text = readWholeFile(file);
        std::string updated =
            wren::withIniValue(text, wren::kSupportedCameraKey, wren::kSupportedCameraValue, kSupportedCameraModels);
        // Usually the list is already there: rewriting it would cost a synced
        // write on every start and disturb whoever watches the file.
        if (exists && updated == text)
            return true;
        writeFileAtomically(file, updated);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace pixmira
