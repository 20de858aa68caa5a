#pragma once
// Helpers shared by the measure tests.

#include "config/NumberText.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace pixmira::test {

// Switches the program's decimal separator for the lifetime of the object.
class DecimalSeparatorScope {
public:
    explicit DecimalSeparatorScope(char separator) { setDecimalSeparatorOverride(separator); }
    ~DecimalSeparatorScope() { setDecimalSeparatorOverride(0); }
};

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pixmira-measure-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Runs /usr/bin/python3 with a script and returns its standard output; the
// exit status goes to `status`.
std::string RunPython(const std::string& script, int* status);

} // namespace pixmira::test
