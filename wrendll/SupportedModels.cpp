/*
 * Decides whether a camera's product identification is on the list of supported models, and reads
 * and edits the INI text that holds this list. The settings paths come from the environment; each
 * file is read whole, searched for one value, and that comma-separated value is matched against
 * the product. The text functions work on views into the caller's string, which must outlive them,
 * and share the same line parsing, so reading and rewriting agree on what counts as a section or
 * an entry. Nothing is cached: each query reads the files again.
 */
#include "wrendll/SupportedModels.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <unistd.h>

namespace pixmira::wren {

namespace {

constexpr const char* kSettingsRelative = "kestrel/wren.ini";

std::string_view trim(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool equalNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Splits at '\n' without reporting an empty last line: "a\nb\n" and "a\nb" both give two lines. A
// '\r' stays at the end of its line, and trim() drops it when the line is parsed.
std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> result;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        result.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return result;
}

// The section name of a "[name]" line, if it is one.
std::optional<std::string_view> sectionOf(std::string_view line)
{
    line = trim(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
        return std::nullopt;
    return trim(line.substr(1, line.size() - 2));
}

// Name and value of a "name=value" line.
std::optional<std::pair<std::string_view, std::string_view>> entryOf(std::string_view line)
{
    const std::string_view trimmed = trim(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#')
        return std::nullopt;
    // Only the first '=' separates, so a value may itself contain '='.
    const size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    return std::make_pair(trim(trimmed.substr(0, equals)), trim(trimmed.substr(equals + 1)));
}

std::filesystem::path homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

// An empty file gives an empty string, not nullopt, which matters to isSupportedProduct().
std::optional<std::string> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

std::filesystem::path userSettingsFile()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::filesystem::path base = config && *config ? std::filesystem::path(config) : homeFolder() / ".config";
    return base / kSettingsRelative;
}

std::vector<std::filesystem::path> machineSettingsFiles()
{
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string_view list = dirs && *dirs ? std::string_view(dirs) : std::string_view("/etc/xdg");
    std::vector<std::filesystem::path> files;
    while (true) {
        const size_t colon = list.find(':');
        const std::string_view folder = list.substr(0, colon);
        // Empty items are skipped: "/a::/b" gives two files, in list order, which is also the
        // order of the search.
        if (!folder.empty())
            files.push_back(std::filesystem::path(std::string(folder)) / kSettingsRelative);
        if (colon == std::string_view::npos)
            break;
        list.remove_prefix(colon + 1);
    }
    return files;
}

// The first matching entry wins, and a section that appears twice is searched in both places. An
// entry with nothing after '=' gives an empty string rather than nullopt.
std::optional<std::string> iniValue(std::string_view text, std::string_view section, std::string_view name)
{
    bool inSection = false;
    for (std::string_view line : lines(text)) {
        if (const auto header = sectionOf(line)) {
            inSection = equalNoCase(*header, section);
            continue;
        }
        if (!inSection)
            continue;
        if (const auto entry = entryOf(line); entry && equalNoCase(entry->first, name))
            return std::string(entry->second);
    }
    return std::nullopt;
}

std::string withIniValue(std::string_view text, std::string_view section, std::string_view name, std::string_view value)
{
    const std::string entry = std::string(name) + "=" + std::string(value);
    std::vector<std::string> out;
    bool inSection = false;
    bool sectionSeen = false;
    bool written = false;
    size_t sectionEnd = 0; // where to add the entry when the section lacks it
    for (std::string_view line : lines(text)) {
        if (const auto header = sectionOf(line)) {
            inSection = equalNoCase(*header, section);
            if (inSection) {
                sectionSeen = true;
                // Starts right behind the header, so that an empty section gets the entry as its
                // first line.
                sectionEnd = out.size() + 1;
            }
            out.emplace_back(line);
            continue;
        }
        if (inSection) {
            if (const auto existing = entryOf(line); existing && equalNoCase(existing->first, name)) {
                // The first match is replaced and further duplicates in the section are dropped,
                // leaving a single entry with this name.
                if (!written)
                    out.push_back(entry);
                written = true;
                continue;
            }
            // Blank lines do not move the insertion point, so a new entry goes before the gap that
            // precedes the next section. For "[A]", "x=1", "", "[B]" it ends at 2, directly after
            // "x=1". Comment lines do move it.
            if (!trim(line).empty())
                sectionEnd = out.size() + 1;
        }
        out.emplace_back(line);
    }
    if (!written) {
        if (sectionSeen) {
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(sectionEnd), entry);
        } else {
            // Separates the new section from the text above by one blank line, unless there is no
            // text or it already ends with one.
            if (!out.empty() && !trim(out.back()).empty())
                out.emplace_back();
            std::string header(1, '[');
            header.append(section).push_back(']');
            out.push_back(std::move(header));
            out.push_back(entry);
        }
    }
    // Each line gets a '\n', so a text without a final line break gains one.
    std::string result;
    for (const std::string& line : out) {
        result += line;
        result += '\n';
    }
    return result;
}

bool listSupportsProduct(std::string_view list, std::string_view product)
{
    while (true) {
        const size_t comma = list.find(',');
        const std::string_view token = list.substr(0, comma);
        // A name matches anywhere in the product, with case and spaces significant: "VX-A" also
        // accepts "VX-A100". The check for an empty token is needed because find() reports an
        // empty string as found in any text.
        if (!token.empty() && product.find(token) != std::string_view::npos)
            return true;
        if (comma == std::string_view::npos)
            return false;
        list.remove_prefix(comma + 1);
    }
}

bool isSupportedProduct(std::string_view product)
{
    std::vector<std::filesystem::path> files{userSettingsFile()};
    for (auto& machine : machineSettingsFiles())
        files.push_back(std::move(machine));
    bool anyFile = false;
    for (const auto& file : files) {
        const std::optional<std::string> text = readFile(file);
        if (!text)
            continue;
        // Set before the value is looked up: a readable file without the entry still rules out the
        // built-in list. A file that does not list the product does not end the search either, so
        // a later file can still accept it.
        anyFile = true;
        const std::optional<std::string> list = iniValue(*text, kSupportedCameraKey, kSupportedCameraValue);
        if (list && listSupportsProduct(*list, product))
            return true;
    }
    return !anyFile && listSupportsProduct(kBuiltInSupportedModels, product);
}

} // namespace pixmira::wren
