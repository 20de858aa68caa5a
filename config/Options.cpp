#include "config/Options.h"

#include "common/AtomicFile.h"
#include "config/IniFile.h"
#include "config/XMLConfigFile.h"

#include <cstdio>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <variant>

namespace pixmira {

TOptions* ApplicationOptions = nullptr;

namespace {

constexpr const char* rootName = "XML";
constexpr const char* iniSection = "Pixmira";

// A read-only file is made writable by its owner, so that the options can be
// written back at the end (the legacy "archive only" attribute). A file its
// owner cannot even read is left as it is: it is not written this session.
void makeWritable(const std::filesystem::path& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::is_regular_file(status) ||
        (status.permissions() & std::filesystem::perms::owner_read) == std::filesystem::perms::none)
        return;
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add, error);
}

// Only the eight known models; anything else (a newer file, a damaged value)
// is the first model.
int validCameraType(int value)
{
    return value >= 0 && value < static_cast<int>(CameraModelNames.size()) ? value : 0;
}

// Every stored option once: its branch of config.xml (config.ini keeps them
// all in one section), its key and its field. The order is the order they
// are written in.
using OptionMember = std::variant<int TOptions::*, bool TOptions::*, uint32_t TOptions::*, std::string TOptions::*,
                                  TPrintOptions TOptions::*>;
struct StoredOption {
    std::string_view section;
    const char* key;
    OptionMember member;
};

const StoredOption kStoredOptions[] = {
    {"General", "Profile", &TOptions::Profile},
    {"General", "PicOnCard", &TOptions::PicOnCard},
    {"General", "CapSource", &TOptions::CapSource},
    {"General", "VideoFormat", &TOptions::VideoFormat},
    {"General", "CameraType", &TOptions::CameraType},
    {"General", "MeasureColor", &TOptions::MeasureColor},
    {"General", "UnitsMM", &TOptions::UnitsMM},
    {"Folders", "SaveFolder", &TOptions::SaveFolder},
    {"Folders", "SaveResultFolder", &TOptions::SaveResultFolder},
    {"Folders", "SaveTimerFolder", &TOptions::SaveTimerFolder},
    {"Print", "PrintOptions", &TOptions::PrintOptions},
    {"Print", "MarginLeft", &TOptions::MarginLeft},
    {"Print", "MarginTop", &TOptions::MarginTop},
    {"Print", "MarginRight", &TOptions::MarginRight},
    {"Print", "MarginBottom", &TOptions::MarginBottom},
    {"Print", "PrintWidth", &TOptions::PrintWidth},
    {"Print", "PrintHeight", &TOptions::PrintHeight},
    {"Print", "Aspect", &TOptions::Aspect},
};

// One value from either file, the default when it is missing or malformed.
int readStored(const TXMLConfigFile& file, std::string_view key, int fallback)
{
    return file.ReadInteger(key, fallback);
}
bool readStored(const TXMLConfigFile& file, std::string_view key, bool fallback)
{
    return file.ReadBool(key, fallback);
}
std::string readStored(const TXMLConfigFile& file, std::string_view key, const std::string& fallback)
{
    return file.ReadString(key, fallback);
}
int readStored(const IniFile& ini, std::string_view key, int fallback)
{
    return ini.ReadInteger(iniSection, key, fallback);
}
bool readStored(const IniFile& ini, std::string_view key, bool fallback)
{
    return ini.ReadBool(iniSection, key, fallback);
}
std::string readStored(const IniFile& ini, std::string_view key, const std::string& fallback)
{
    return ini.ReadString(iniSection, key, fallback);
}

// Sets `option` of `options` through `read(key, default)`; colours and the
// print options are stored as integers.
template <class Read>
void readOption(TOptions& options, const TOptions& defaults, const StoredOption& option, Read&& read)
{
    std::visit(
        [&](auto member) {
            using Field = std::decay_t<decltype(options.*member)>;
            if constexpr (std::is_same_v<Field, TPrintOptions>)
                options.*member = TPrintOptions::FromStored(read(option.key, (defaults.*member).ToStored()));
            else if constexpr (std::is_same_v<Field, uint32_t>)
                options.*member = static_cast<uint32_t>(read(option.key, static_cast<int>(defaults.*member)));
            else
                options.*member = read(option.key, defaults.*member);
        },
        option.member);
}

} // namespace

TOptions::TOptions(std::filesystem::path folder) : folder_(std::move(folder))
{
    SetDefaults();
}

TOptions::~TOptions()
{
    if (!writeOnDestroy_ || DoNotSave)
        return;
    try {
        writeXml();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "The options were not saved: %s\n", error.what());
    }
}

void TOptions::SetDefaults()
{
    std::string folderText = folder_.string();
    if (folderText.empty() || folderText.back() != '/')
        folderText += '/';
    Profile = 1;
    PicOnCard = false;
    CapSource.clear();
    VideoFormat = 32;
    CameraType = 0;
    SaveFolder = folderText + "Images";
    SaveTimerFolder = folderText + "Sequences";
    SaveResultFolder = folderText + "Results";
    MeasureColor = 255;
    UnitsMM = false;
    PrintOptions = {};
    MarginLeft = MarginTop = MarginRight = MarginBottom = 0;
    PrintWidth = PrintHeight = 0;
    Aspect = false;
    LiveImage = TLiveImageProperties{};
    LegacyImported = false;
}

std::string_view TOptions::ModelName() const
{
    return CameraModelNames[static_cast<size_t>(validCameraType(CameraType))];
}

void TOptions::Load()
{
    std::error_code error;
    if (std::filesystem::exists(LegacyFileName(), error))
        readIni();
    else
        readXml();
    writeOnDestroy_ = true;
}

void TOptions::Reload()
{
    SetDefaults();
    Load();
}

bool TOptions::Save()
{
    // After an explicit save the destructor writes nothing more.
    writeOnDestroy_ = false;
    if (DoNotSave)
        return false;
    writeXml();
    return true;
}

void TOptions::readXml()
{
    const std::filesystem::path path = ConfigFileName();
    makeWritable(path);
    TXMLConfigFile file(path, rootName);
    file.AutoSave = false;

    // The keys are created in memory only when missing; nothing is saved.
    const TOptions defaults(folder_);
    file.OpenKey("PixmiraPRO", true);
    std::string_view section;
    for (const StoredOption& option : kStoredOptions) {
        if (option.section != section) {
            if (!section.empty())
                file.CloseKey();
            section = option.section;
            file.OpenKey(section, true);
        }
        readOption(*this, defaults, option,
                   [&](std::string_view key, const auto& fallback) { return readStored(file, key, fallback); });
    }
    file.CloseKey();
    file.CloseKey();

    LegacyImported = false;
    CameraType = validCameraType(CameraType);
}

void TOptions::readIni()
{
    const std::filesystem::path path = LegacyFileName();
    makeWritable(path);
    const IniFile ini = IniFile::fromFile(path);
    const TOptions defaults(folder_);
    for (const StoredOption& option : kStoredOptions)
        readOption(*this, defaults, option,
                   [&](std::string_view key, const auto& fallback) { return readStored(ini, key, fallback); });

    CameraType = validCameraType(CameraType);
    LegacyImported = true;

    // The imported values go to config.xml at once, and config.ini is deleted
    // only once they are there: a crash before the end of the program must
    // not lose them. When config.xml cannot be written, config.ini stays and
    // is imported again next time.
    if (DoNotSave)
        return;
    try {
        writeXml();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "The imported options were not saved: %s\n", error.what());
        return;
    }
    std::error_code error;
    std::filesystem::remove(path, error);
}

void TOptions::writeXml()
{
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    const std::filesystem::path path = ConfigFileName();
    makeWritable(path);

    // The other branches of the file are kept. The values are saved together
    // in one replacement of the file rather than one file write per value:
    // the same file at the end, a fraction of the disk writes, and never a
    // file with half of the options written.
    TXMLConfigFile file(path, rootName);
    file.BeginUpdate();
    file.OpenKey("PixmiraPRO", true);
    std::string_view section;
    for (const StoredOption& option : kStoredOptions) {
        if (option.section != section) {
            if (!section.empty())
                file.CloseKey();
            section = option.section;
            file.OpenKey(section, true);
        }
        std::visit(
            [&](auto member) {
                const auto& value = this->*member;
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, TPrintOptions>)
                    file.WriteValue(option.key, value.ToStored());
                else
                    file.WriteValue(option.key, value);
            },
            option.member);
    }
    file.CloseKey();
    file.CloseKey();
    file.EndUpdate();
}

} // namespace pixmira
