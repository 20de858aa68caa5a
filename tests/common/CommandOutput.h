#pragma once
// What a shell command prints on its standard output, for tests that ask
// another program (the simulator's description, exiftool, tifffile).

#include <cstdio>
#include <string>

namespace pixmira::test {

// Empty when the command cannot be started.
inline std::string CommandOutput(const std::string& command)
{
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

} // namespace pixmira::test
