#pragma once
// A small reader of INI files ("[Section]" lines and "Key=Value" lines), for
// the one-time import of the legacy config.ini. Section and key names compare
// without regard to ASCII letter case; the first occurrence of a key counts;
// names and values are trimmed of blanks, and a value in matching quotes loses
// them; lines starting with ";" or "#" are comments. Numbers read as in
// TXMLConfigFile (decimal or "$"/"0x" hexadecimal); booleans are numbers,
// 0 false and anything else true.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pixmira {

class IniFile {
public:
    // Parses the text of an INI file.
    explicit IniFile(std::string_view text);
    // Reads and parses a file; a missing or unreadable file is empty.
    static IniFile fromFile(const std::filesystem::path& path);

    bool HasKey(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

private:
    struct Entry {
        std::string section;
        std::string key;
        std::string value;
    };
    const Entry* find(std::string_view section, std::string_view key) const;
    std::vector<Entry> entries_;
};

} // namespace pixmira
