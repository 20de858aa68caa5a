/*
 * Parses INI text once, in the constructor, into a flat list of section, key and value in file
 * order. Each reader then searches that list through find, and a missing entry gives the caller's
 * default. Sections are just text on each entry, so a section that appears twice in the file acts
 * as one.
 */
#include "config/IniFile.h"

#include "common/AtomicFile.h"
#include "config/NumberText.h"

namespace pixmira {

namespace {

std::string_view trimmed(std::string_view text)
{
    // The result is a view into the caller's characters, not a copy, and lives only as long as
    // they do.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Folds only the ASCII letters, whatever the locale; all other bytes, such as those of accented
// UTF-8 letters, must match exactly.
bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

IniFile::IniFile(std::string_view text)
{
    // A leading UTF-8 byte order mark would otherwise hide the "[" or the key of the first line.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::string section;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        line = trimmed(line);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // For "[Main] x" close is 5, so four characters, "Main", are taken; without a closing
            // bracket the rest of the line is the name.
            section = trimmed(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
            continue;
        }
        // The first equals sign splits the line: "a=b=c" gives the key "a" and the value "b=c".
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string_view key = trimmed(line.substr(0, equals));
        std::string_view value = trimmed(line.substr(equals + 1));
        // One matching pair of quotes is removed after trimming, so blanks inside them survive.
        // The size test leaves a lone quote as it is.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (!key.empty())
            entries_.push_back({section, std::string(key), std::string(value)});
    }
}

IniFile IniFile::fromFile(const std::filesystem::path& path)
{
    try {
        return IniFile(readWholeFile(path));
    } catch (const FileError&) {
        // An unreadable file acts as an empty one, so every read from it gives its default.
        return IniFile(std::string_view());
    }
}

const IniFile::Entry* IniFile::find(std::string_view section, std::string_view key) const
{
    // The first match wins when a key is repeated within a section.
    for (const Entry& entry : entries_)
        if (sameIgnoringCase(entry.section, section) && sameIgnoringCase(entry.key, key))
            return &entry;
    return nullptr;
}

bool IniFile::HasKey(std::string_view section, std::string_view key) const
{
    return find(section, key) != nullptr;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    const Entry* entry = find(section, key);
    return entry != nullptr ? entry->value : std::string(defaultValue);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const
{
    const Entry* entry = find(section, key);
    int value = 0;
    return entry != nullptr && parseInteger(entry->value, value) ? value : defaultValue;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    // Any number other than 0 is true; text that parseInteger rejects gives the default, passed
    // through as 1 or 0.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

} // namespace pixmira
