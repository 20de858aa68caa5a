/*
 * Runs a Python script from a file in a temporary folder, which lives until the function returns,
 * and collects what the script prints.
 */
#include "TestSupport.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <sys/wait.h>

namespace pixmira::test {

std::string RunPython(const std::string& script, int* status)
{
    TempFolder folder;
    const auto path = folder / "script.py";
    std::ofstream(path) << script;
    const std::string command = "/usr/bin/python3 '" + path.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    if (pipe == nullptr) {
        *status = -1;
        return output;
    }
    std::array<char, 4096> buffer{};
    size_t read = 0;
    while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), read);
    // The output is read to its end before this; closing the pipe earlier could cut a long output
    // short.
    const int result = ::pclose(pipe);
    *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

} // namespace pixmira::test
