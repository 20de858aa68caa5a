/*
 * Keeps the tool's one list of commands and picks options out of a command's arguments.
 * Registration objects append to the list and toolCommands() hands the same list out for reading.
 * ToolArguments consumes its own copy of the arguments: each successful lookup erases what it
 * found, so positionals() has to come last, when only positionals and unknown options are left.
 */
#include "ToolCommand.h"

#include "imaging/codec/JpegQuality.h"

#include <algorithm>
#include <charconv>

namespace pixmira::tool {

namespace {
std::vector<ToolCommand>& registry()
{
    // Built on first use, so a static registration in another source file can append before this
    // file's own statics would be ready.
    static std::vector<ToolCommand> commands;
    return commands;
}
} // namespace

const std::vector<ToolCommand>& toolCommands()
{
    return registry();
}

ToolCommandRegistration::ToolCommandRegistration(ToolCommand command)
{
    registry().push_back(std::move(command));
}

ToolArguments::ToolArguments(const std::vector<std::string>& args) : args_(args) {}

std::string ToolArguments::option(const std::string& name, const std::string& fallback)
{
    auto it = std::find(args_.begin(), args_.end(), name);
    if (it == args_.end())
        return fallback;
    // The search starts at the would-be value, so "--quality --quality" also counts as given
    // twice.
    if (std::find(std::next(it), args_.end(), name) != args_.end())
        throw ToolError{name + " is given twice"};
    if (std::next(it) == args_.end())
        throw ToolError{name + " needs a value"};
    std::string value = *std::next(it);
    // Name and value go together: {"a", "--x", "5", "b"} becomes {"a", "b"}.
    args_.erase(it, std::next(it, 2));
    return value;
}

int ToolArguments::intOption(const std::string& name, int fallback)
{
    const std::string text = option(name);
    if (text.empty())
        return fallback;
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "12x" ends early and is refused,
    // as is a value too large for int.
    if (ec != std::errc() || end != text.data() + text.size())
        throw ToolError{name + " needs a whole number, not \"" + text + "\""};
    return value;
}

double ToolArguments::doubleOption(const std::string& name, double fallback)
{
    const std::string text = option(name);
    if (text.empty())
        return fallback;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        throw ToolError{name + " needs a number, not \"" + text + "\""};
    return value;
}

bool ToolArguments::flag(const std::string& name)
{
    auto it = std::find(args_.begin(), args_.end(), name);
    if (it == args_.end())
        return false;
    if (std::find(std::next(it), args_.end(), name) != args_.end())
        throw ToolError{name + " is given twice"};
    args_.erase(it);
    return true;
}

int ToolArguments::jpegQuality()
{
    const int quality = intOption("--quality", kDefaultJpegQuality);
    if (quality < kMinJpegQuality || quality > kMaxJpegQuality)
        throw ToolError{"--quality must be between " + std::to_string(kMinJpegQuality) + " and " +
                        std::to_string(kMaxJpegQuality)};
    return quality;
}

std::vector<std::string> ToolArguments::positionals(std::size_t count, const std::string& usage)
{
    // A bare "--" or "-" and words such as "-5" count as positionals.
    for (const auto& a : args_)
        if (a.size() > 2 && a.rfind("--", 0) == 0)
            throw ToolError{"unknown option " + a + "; usage: " + usage};
    if (args_.size() != count)
        throw ToolError{"usage: " + usage};
    return args_;
}

} // namespace pixmira::tool
