#pragma once
// The list of supported camera models, value "Type_S" of the key
// Software\Kestrel\Wren\SupportedCamera, kept in a small INI file:
//
//   [Software\Kestrel\Wren\SupportedCamera]
//   Type_S=VX-A,VX-B
//
// The user's file ($XDG_CONFIG_HOME/kestrel/wren.ini, default
// ~/.config/kestrel/wren.ini) is consulted first, then kestrel/wren.ini in each
// folder of $XDG_CONFIG_DIRS (default /etc/xdg). Section and value names
// compare without regard to case, like the registry keys they stand for.
// Lines starting with ';' or '#' are comments; spaces around names and values
// are ignored.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pixmira::wren {

inline constexpr std::string_view kSupportedCameraKey = "Software\\Kestrel\\Wren\\SupportedCamera";
inline constexpr std::string_view kSupportedCameraValue = "Type_S";
// The models the library knows, used when no settings file exists at all, so
// that a caller finds its camera before any program of ours has run.
inline constexpr std::string_view kBuiltInSupportedModels = "VX-A,VX-B,VX-C,VX-D,VX-E,VX-F,VX-G,VX-H";

std::filesystem::path userSettingsFile();
std::vector<std::filesystem::path> machineSettingsFiles();

// The value `name` of `section` in INI text, if present.
std::optional<std::string> iniValue(std::string_view text, std::string_view section, std::string_view name);

// `text` with `name` of `section` set to `value`: an existing entry is
// replaced in place, a missing one is added (with its section when needed);
// every other line is kept.
std::string withIniValue(std::string_view text, std::string_view section, std::string_view name,
                         std::string_view value);

// True when one of the comma-separated names in `list` occurs in the product
// identification. Empty names match nothing.
bool listSupportsProduct(std::string_view list, std::string_view product);

// Consults the user's file, then the machine's files. A missing or unreadable
// file, or one without the value, says no; when none of the files can be read
// the built-in list decides.
bool isSupportedProduct(std::string_view product);

} // namespace pixmira::wren
