#pragma once
// pixmira-tool: the program's picture code from the command line. Each command
// lives in its own file and registers itself here with a static
// ToolCommandRegistration, so areas add commands without touching main.cpp.

#include <functional>
#include <string>
#include <vector>

namespace pixmira::tool {

// Thrown by a command for bad input or a failed operation; main prints
// "pixmira-tool: <message>" on stderr and exits with status 1.
struct ToolError {
    std::string message;
};

struct ToolCommand {
    std::string name;
    std::string usage;   // arguments after the name, e.g. "IN OUT [--quality Q]"
    std::string summary; // one line for the help text
    // Runs the command with the arguments after its name; returns the exit
    // status (0 on success). Usage errors throw ToolError.
    std::function<int(const std::vector<std::string>& args)> run;
};

const std::vector<ToolCommand>& toolCommands();

struct ToolCommandRegistration {
    explicit ToolCommandRegistration(ToolCommand command);
};

// Small helpers for argument lists: "--name VALUE" options and positionals.
class ToolArguments {
public:
    explicit ToolArguments(const std::vector<std::string>& args);
    // Removes "--name VALUE" and returns VALUE, or `fallback` when absent.
    // An option given twice is an error rather than a leftover argument.
    std::string option(const std::string& name, const std::string& fallback = {});
    int intOption(const std::string& name, int fallback);
    double doubleOption(const std::string& name, double fallback);
    // Removes a bare "--name" and tells whether it was there.
    bool flag(const std::string& name);
    // "--quality Q" for JPEG output, within the quality dialog's range;
    // the dialog's starting quality when absent.
    int jpegQuality();
    // The remaining arguments, which must be exactly `count` positionals
    // (throws ToolError with the usage text otherwise).
    std::vector<std::string> positionals(std::size_t count, const std::string& usage);

private:
    std::vector<std::string> args_;
};

} // namespace pixmira::tool
