// pixmira-tool COMMAND ARGS...: batch access to the program's picture code.
#include "ToolCommand.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

using pixmira::tool::ToolError;

namespace {

// The stream is the caller's choice: stdout when help was asked for, stderr when the command is
// missing.
void printHelp(std::FILE* out)
{
    std::fprintf(out, "usage: pixmira-tool COMMAND ARGS...\n\ncommands:\n");
    for (const auto& command : pixmira::tool::toolCommands())
        std::fprintf(out, "  %s %s\n      %s\n", command.name.c_str(), command.usage.c_str(), command.summary.c_str());
    std::fprintf(out, "\n-h, --help shows this text, --version the program's version.\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        printHelp(stderr);
        return 2;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        printHelp(stdout);
        return 0;
    }
    if (name == "--version") {
        std::printf("pixmira-tool %s\n", PIXMIRA_VERSION);
        return 0;
    }
    // The first command of that name wins. The order is that of registration, which the language
    // leaves open between source files.
    for (const auto& command : pixmira::tool::toolCommands()) {
        if (command.name != name)
            continue;
        try {
            // argc is at least 2 here, so the range is valid: with the command name alone it is
            // empty, and the command gets no arguments.
            return command.run(std::vector<std::string>(argv + 2, argv + argc));
        } catch (const ToolError& e) {
            std::fprintf(stderr, "pixmira-tool %s: %s\n", name.c_str(), e.message.c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "pixmira-tool %s: %s\n", name.c_str(), e.what());
        }
        // Reached only after a caught exception: status 1 is a command that failed, 2 a missing or
        // unknown command.
        return 1;
    }
    std::fprintf(stderr, "pixmira-tool: unknown %s \"%s\" (try pixmira-tool help)\n",
                 name.starts_with('-') ? "option" : "command", name.c_str());
    return 2;
}
