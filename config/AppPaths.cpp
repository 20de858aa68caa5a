/*
 * Builds every path from dataFolder, which reads the environment afresh on each call, so a changed
 * variable takes effect at once. Only ensureDataFolder creates anything on disk; the other
 * functions just compose names. The default working folders rely on the closing slash that
 * dataFolderText adds.
 */
#include "config/AppPaths.h"

#include "common/AtomicFile.h"

#include <cstdlib>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace pixmira {

namespace {

// A variable set to an empty string counts as unset. The pointer refers to the environment's own
// storage, so callers copy the text into a path.
const char* nonEmptyEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

std::filesystem::path homeFolder()
{
    if (const char* home = nonEmptyEnv("HOME"))
        return home;
    // No $HOME (a daemon or a stripped environment): ask the account database.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* result = nullptr;
    // getpwuid_r also returns 0 when the account has no entry, leaving result null, so both are
    // checked. pw_dir points into buffer and is copied into the returned path before buffer goes.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr && *result->pw_dir != '\0')
        return result->pw_dir;
    // The last resort is the current folder, or an empty path if even that cannot be read.
    std::error_code error;
    return std::filesystem::current_path(error);
}

// Drops trailing separators so that "/a/b/" and "/a/b" give the same folder.
std::filesystem::path withoutTrailingSeparator(std::filesystem::path path)
{
    std::string text = path.string();
    // The size test keeps the root folder "/" from becoming empty.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

std::filesystem::path dataFolder()
{
    if (const char* home = nonEmptyEnv("PIXMIRA_HOME")) {
        std::error_code error;
        std::filesystem::path folder = std::filesystem::absolute(home, error);
        return withoutTrailingSeparator(error ? std::filesystem::path(home) : folder);
    }
    // Relative values of XDG_CONFIG_HOME are invalid and ignored, as the base
    // directory rules say.
    if (const char* xdg = nonEmptyEnv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        return withoutTrailingSeparator(std::filesystem::path(xdg) / "pixmira");
    return withoutTrailingSeparator(homeFolder() / ".config" / "pixmira");
}

std::string dataFolderText()
{
    std::string text = dataFolder().string();
    // Only the root already ends with a slash here; the test keeps it from becoming "//".
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

std::filesystem::path configFilePath()
{
    return dataFolder() / "config.xml";
}

std::filesystem::path legacyConfigFilePath()
{
    return dataFolder() / "config.ini";
}

std::filesystem::path ensureDataFolder()
{
    const std::filesystem::path folder = dataFolder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder))
        throw FileError("Cannot create the folder " + folder.string() + ": " +
                        (error ? error.message() : std::string("it is not a folder")));
    return folder;
}

std::string defaultImagesFolder()
{
    return dataFolderText() + "Images";
}

std::string defaultSequencesFolder()
{
    return dataFolderText() + "Sequences";
}

std::string defaultResultsFolder()
{
    return dataFolderText() + "Results";
}

} // namespace pixmira
