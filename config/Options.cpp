#include "config/Options.h"

#include "common/AtomicFile.h"
#include "config/IniFile.h"
#include "config/XMLConfigFile.h"

#include <cstdio>
#include <system_error>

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
    file.OpenKey("PixmiraPRO", true);
    file.OpenKey("General", true);
    Profile = file.ReadInteger("Profile", 1);
    CameraType = file.ReadInteger("CameraType", 0);
    PicOnCard = file.ReadBool("PicOnCard", false);
    CapSource = file.ReadString("CapSource", "");
    VideoFormat = file.ReadInteger("VideoFormat", 32);
    MeasureColor = static_cast<uint32_t>(file.ReadInteger("MeasureColor", 255));
    UnitsMM = file.ReadBool("UnitsMM", false);
    file.CloseKey();

    file.OpenKey("Folders", true);
    SaveFolder = file.ReadString("SaveFolder", SaveFolder);
    SaveTimerFolder = file.ReadString("SaveTimerFolder", SaveTimerFolder);
    SaveResultFolder = file.ReadString("SaveResultFolder", SaveResultFolder);
    file.CloseKey();

    file.OpenKey("Print", true);
    PrintOptions = TPrintOptions::FromStored(file.ReadInteger("PrintOptions", 1));
    MarginBottom = file.ReadInteger("MarginBottom", 0);
    MarginRight = file.ReadInteger("MarginRight", 0);
    MarginTop = file.ReadInteger("MarginTop", 0);
    MarginLeft = file.ReadInteger("MarginLeft", 0);
    PrintHeight = file.ReadInteger("PrintHeight", 0);
    PrintWidth = file.ReadInteger("PrintWidth", 0);
    Aspect = file.ReadBool("Aspect", false);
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
    Profile = ini.ReadInteger(iniSection, "Profile", 1);
    CameraType = ini.ReadInteger(iniSection, "CameraType", 0);
    PicOnCard = ini.ReadBool(iniSection, "PicOnCard", false);
    CapSource = ini.ReadString(iniSection, "CapSource", "");
    SaveFolder = ini.ReadString(iniSection, "SaveFolder", SaveFolder);
    SaveTimerFolder = ini.ReadString(iniSection, "SaveTimerFolder", SaveTimerFolder);
    SaveResultFolder = ini.ReadString(iniSection, "SaveResultFolder", SaveResultFolder);
    VideoFormat = ini.ReadInteger(iniSection, "VideoFormat", 32);
    MeasureColor = static_cast<uint32_t>(ini.ReadInteger(iniSection, "MeasureColor", 255));
    UnitsMM = ini.ReadBool(iniSection, "UnitsMM", false);
    PrintOptions = TPrintOptions::FromStored(ini.ReadInteger(iniSection, "PrintOptions", 1));
    MarginBottom = ini.ReadInteger(iniSection, "MarginBottom", 0);
    MarginRight = ini.ReadInteger(iniSection, "MarginRight", 0);
    MarginTop = ini.ReadInteger(iniSection, "MarginTop", 0);
    MarginLeft = ini.ReadInteger(iniSection, "MarginLeft", 0);
    PrintHeight = ini.ReadInteger(iniSection, "PrintHeight", 0);
    PrintWidth = ini.ReadInteger(iniSection, "PrintWidth", 0);
    Aspect = ini.ReadBool(iniSection, "Aspect", false);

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
    file.OpenKey("General", true);
    file.WriteValue("Profile", Profile);
    file.WriteValue("PicOnCard", PicOnCard);
    file.WriteValue("CapSource", CapSource);
    file.WriteValue("VideoFormat", VideoFormat);
    file.WriteValue("CameraType", CameraType);
    file.WriteValue("MeasureColor", MeasureColor);
    file.WriteValue("UnitsMM", UnitsMM);
    file.CloseKey();

    file.OpenKey("Folders", true);
    file.WriteValue("SaveFolder", SaveFolder);
    file.WriteValue("SaveResultFolder", SaveResultFolder);
    file.WriteValue("SaveTimerFolder", SaveTimerFolder);
    file.CloseKey();

    file.OpenKey("Print", true);
    file.WriteValue("PrintOptions", PrintOptions.ToStored());
    file.WriteValue("MarginLeft", MarginLeft);
    file.WriteValue("MarginTop", MarginTop);
    file.WriteValue("MarginRight", MarginRight);
    file.WriteValue("MarginBottom", MarginBottom);
    file.WriteValue("PrintWidth", PrintWidth);
    file.WriteValue("PrintHeight", PrintHeight);
    file.WriteValue("Aspect", Aspect);
    file.CloseKey();
    file.CloseKey();
    file.EndUpdate();
}

} // namespace pixmira
