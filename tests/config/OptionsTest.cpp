/*
 * Checks how the options travel between memory and config.xml, each test working in a temporary
 * folder of its own. A typical test puts a file in place, loads options from the folder, changes
 * or saves them, and then reads the file back as text, as XML attributes or through a second
 * options object. Loaded options that nobody saved write themselves when destroyed, so the tests
 * either close a scope to make that write happen or set DoNotSave to prevent it. The folder is
 * declared before the options, so that it still exists when their destructor runs. The last two
 * tests cover the old ini format's reader and, through a separate probe process, the locale's
 * decimal separator.
 */
#include "config/Options.h"

#include "common/AtomicFile.h"
#include "config/IniFile.h"
#include "config/XMLConfigFile.h"
#include "tests/config/TempFolder.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace pixmira {
namespace {

using test::TempFolder;

// Flattens the attributes of the General element into "name=value " pairs in file order, with a
// blank after the last pair too. A comparison with the result therefore checks names, values and
// order at once.
std::string general(const std::filesystem::path& file)
{
    TXMLConfigFile xml(file, "XML");
    // This object is only for reading, so AutoSave goes off before the key is opened.
    xml.AutoSave = false;
    xml.OpenKey("PixmiraPRO\\General", false);
    std::string text;
    for (int i = 0; i < xml.AttributeCount(); ++i)
        text += xml.ReadAttributeName(i) + "=" + xml.ReadAttributeValue(i) + " ";
    return text;
}

// Each value differs from the one expectDefaults expects, so an option lost on the way to the file
// and back shows up as a failure. The four margins also differ from each other, which exposes two
// that are swapped. A new option needs a line here, in expectNonDefault and in expectDefaults.
void fillNonDefault(TOptions& options)
{
    options.Profile = 3;
    options.PicOnCard = true;
    // The apostrophes matter because the file puts attribute values between apostrophes: they must
    // not end the value early.
    options.CapSource = "USB Grabber 'A'";
    options.VideoFormat = 5;
    options.CameraType = 6;
    // A letter outside ASCII, given as its two UTF-8 bytes, must reach the file and come back
    // unchanged.
    options.SaveFolder = "/data/Obr\xC3\xA1zky";
    options.SaveTimerFolder = "/data/seq";
    options.SaveResultFolder = "/data/res";
    options.MeasureColor = 0x00FF8000;
    options.UnitsMM = true;
    options.PrintOptions = {TPrintOption::CustomSize, TPrintOption::DateTime};
    options.MarginLeft = 10;
    options.MarginTop = 11;
    options.MarginRight = 12;
    options.MarginBottom = 13;
    options.PrintWidth = 150;
    options.PrintHeight = 100;
    options.Aspect = true;
}

// The counterpart of fillNonDefault: the values of the two must be changed together.
void expectNonDefault(const TOptions& options)
{
    EXPECT_EQ(options.Profile, 3);
    EXPECT_TRUE(options.PicOnCard);
    EXPECT_EQ(options.CapSource, "USB Grabber 'A'");
    EXPECT_EQ(options.VideoFormat, 5);
    EXPECT_EQ(options.CameraType, 6);
    EXPECT_EQ(options.SaveFolder, "/data/Obr\xC3\xA1zky");
    EXPECT_EQ(options.SaveTimerFolder, "/data/seq");
    EXPECT_EQ(options.SaveResultFolder, "/data/res");
    EXPECT_EQ(options.MeasureColor, 0x00FF8000u);
    EXPECT_TRUE(options.UnitsMM);
    EXPECT_EQ(options.PrintOptions, (TPrintOptions{TPrintOption::CustomSize, TPrintOption::DateTime}));
    EXPECT_EQ(options.MarginLeft, 10);
    EXPECT_EQ(options.MarginTop, 11);
    EXPECT_EQ(options.MarginRight, 12);
    EXPECT_EQ(options.MarginBottom, 13);
    EXPECT_EQ(options.PrintWidth, 150);
    EXPECT_EQ(options.PrintHeight, 100);
    EXPECT_TRUE(options.Aspect);
}

// The three save folders have no fixed default: they are derived from the data folder given to the
// constructor, so the caller passes that same folder here.
void expectDefaults(const TOptions& options, const std::filesystem::path& folder)
{
    EXPECT_EQ(options.Profile, 1);
    EXPECT_FALSE(options.PicOnCard);
    EXPECT_EQ(options.CapSource, "");
    EXPECT_EQ(options.VideoFormat, 32);
    EXPECT_EQ(options.CameraType, 0);
    EXPECT_EQ(options.SaveFolder, folder.string() + "/Images");
    EXPECT_EQ(options.SaveTimerFolder, folder.string() + "/Sequences");
    EXPECT_EQ(options.SaveResultFolder, folder.string() + "/Results");
    EXPECT_EQ(options.MeasureColor, 255u);
    EXPECT_FALSE(options.UnitsMM);
    EXPECT_TRUE(options.PrintOptions.Empty());
    EXPECT_EQ(options.MarginLeft + options.MarginTop + options.MarginRight + options.MarginBottom, 0);
    EXPECT_EQ(options.PrintWidth + options.PrintHeight, 0);
    EXPECT_FALSE(options.Aspect);
    // fillNonDefault leaves the live image settings alone, so only their defaults are checked.
    EXPECT_EQ(options.LiveImage.Width, 320);
    EXPECT_EQ(options.LiveImage.Height, 240);
    EXPECT_EQ(options.LiveImage.TVFormat, 16);
    EXPECT_EQ(options.LiveImage.Input, 2);
    EXPECT_EQ(options.LiveImage.Brightness, -1);
    EXPECT_EQ(options.LiveImage.BorderZoom, -1);
}

// The first scope starts with no folder at all, then saves; the text of the file is checked before
// a second object loads it. This way an error made alike in writing and reading cannot cancel
// itself out.
TEST(ConfigOptions, MissingFileGivesDefaultsAndSaveLoadRoundTrips)
{
    TempFolder folder;
    const auto data = folder / "data";
    {
        TOptions options(data);
        options.Load();
        expectDefaults(options, data);
        EXPECT_FALSE(options.LegacyImported);
        fillNonDefault(options);
        EXPECT_TRUE(options.Save()); // creates the data folder
    }
    // The colour is stored in decimal: 0x00FF8000 is 255 * 65536 + 128 * 256 = 16744448.
    EXPECT_EQ(general(data / "config.xml"), "Profile=3 PicOnCard=True CapSource=USB Grabber 'A' VideoFormat=5 "
                                            "CameraType=6 MeasureColor=16744448 UnitsMM=True ");
    const std::string text = readWholeFile(data / "config.xml");
    // PrintOptions is the sum of the bits of its elements: CustomSize 32 and DateTime 4 give 36.
    EXPECT_NE(text.find("<Print PrintOptions='36' MarginLeft='10' MarginTop='11' MarginRight='12' "
                        "MarginBottom='13' PrintWidth='150' PrintHeight='100' Aspect='True'/>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<Folders SaveFolder='/data/Obr\xC3\xA1zky' SaveResultFolder='/data/res' "
                        "SaveTimerFolder='/data/seq'/>"),
              std::string::npos)
        << text;

    TOptions options(data);
    options.Load();
    expectNonDefault(options);
    EXPECT_EQ(options.ModelName(), "VX-G");
}

// First the conversion between the set and its stored number is tried alone, then the same number
// is read from a config.xml.
TEST(ConfigOptions, PrintOptionsStoredForm)
{
    using O = TPrintOption;
    // Each element has one bit: DateTime 4, ImageName 8, CustomSize 32, FitToPage 64. So 76 = 64 +
    // 8 + 4 and 44 = 32 + 8 + 4.
    const std::pair<int, TPrintOptions> cases[] = {
        {76, {O::FitToPage, O::ImageName, O::DateTime}},
        {1, {}},
        {0, {}},
        {64, {O::FitToPage}},
        {32, {O::CustomSize}},
        {8, {O::ImageName}},
        {4, {O::DateTime}},
        {44, {O::CustomSize, O::ImageName, O::DateTime}},
    };
    for (const auto& [stored, set] : cases) {
        EXPECT_EQ(TPrintOptions::FromStored(stored), set) << stored;
        // Both 1 and 0 read as the empty set, which is written as 0, so 1 cannot come back as
        // itself.
        if (stored != 1) {
            EXPECT_EQ(set.ToStored(), stored) << stored;
        }
    }
    // Bits above the six elements and bit 0 are ignored.
    EXPECT_EQ(TPrintOptions::FromStored(76 + 128 + 1), TPrintOptions::FromStored(76));

    TempFolder folder;
    for (const char* print : {"<Print PrintOptions='76'/>", "<Print PrintOptions='1'/>", "<Print/>"}) {
        writeFileAtomically(folder / "config.xml", std::string("<XML><PixmiraPRO>") + print + "</PixmiraPRO></XML>");
        TOptions options(folder.path());
        options.Load();
        // Only the first text holds 76. A stored 1 and a missing attribute must both leave the set
        // empty.
        const bool fit = std::string(print).find("76") != std::string::npos;
        EXPECT_EQ(options.PrintOptions.Contains(O::FitToPage), fit) << print;
        EXPECT_EQ(options.PrintOptions.Contains(O::ImageName), fit) << print;
        EXPECT_EQ(options.PrintOptions.Contains(O::DateTime), fit) << print;
        EXPECT_FALSE(options.PrintOptions.Contains(O::CustomSize)) << print;
        // Without this the loaded options would write config.xml again at the end of each round.
        options.DoNotSave = true;
    }
}

TEST(ConfigOptions, CameraTypeOutsideTheModelsReadsAsTheFirst)
{
    TempFolder folder;
    // Numbers on both sides of the range 0 to 7 and a text that is no number give the first model;
    // 0, 3 and 7 show that valid values, both ends included, are kept.
    const std::pair<const char*, std::string_view> cases[] = {{"9", "VX-E"}, {"-1", "VX-E"}, {"x", "VX-E"},
                                                              {"0", "VX-E"}, {"3", "VX-A"},  {"7", "VX-H"}};
    for (const auto& [stored, model] : cases) {
        writeFileAtomically(folder / "config.xml",
                            std::string("<XML><PixmiraPRO><General CameraType='") + stored + "'/></PixmiraPRO></XML>");
        TOptions options(folder.path());
        options.Load();
        options.DoNotSave = true;
        EXPECT_EQ(options.ModelName(), model) << stored;
    }
    // These options are not loaded, so they write nothing at destruction and need no DoNotSave.
    TOptions options(folder.path());
    // The position in this list is the stored CameraType. The order is not alphabetical, and
    // changing it would give existing files another model.
    const std::array<std::string_view, 8> names = {"VX-E", "VX-C", "VX-B", "VX-A", "VX-D", "VX-F", "VX-G", "VX-H"};
    for (int i = 0; i < 8; ++i) {
        options.CameraType = i;
        EXPECT_EQ(options.ModelName(), names[static_cast<size_t>(i)]);
    }
    options.CameraType = 100; // set directly: still a valid name
    EXPECT_EQ(options.ModelName(), "VX-E");
}

// Load and Save are each given a read-only file, and after each the owner's write permission must
// be there.
TEST(ConfigOptions, ReadOnlyFileIsMadeWritableAtStartAndAtTheEnd)
{
    TempFolder folder;
    const auto file = folder / "config.xml";
    writeFileAtomically(file, "<XML><PixmiraPRO><General Profile='2'/></PixmiraPRO></XML>");
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    {
        TOptions options(folder.path());
        options.Load();
        EXPECT_EQ(options.Profile, 2);
        EXPECT_NE(std::filesystem::status(file).permissions() & std::filesystem::perms::owner_write,
                  std::filesystem::perms::none);
        // Load has just made the file writable, so it is made read-only again; otherwise Save
        // would not meet the case.
        std::filesystem::permissions(file, std::filesystem::perms::owner_read);
        options.Profile = 4;
        options.Save();
    }
    EXPECT_NE(std::filesystem::status(file).permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::none);
    TOptions options(folder.path());
    options.Load();
    options.DoNotSave = true;
    EXPECT_EQ(options.Profile, 4);
}

// Both files exist and disagree: config.xml has Profile 2, the ini file 3. The ini value must win,
// be in config.xml as soon as Load returns, and the ini file must be gone.
TEST(ConfigOptions, LegacyIniWinsIsWrittenToXmlAndDeleted)
{
    TempFolder folder;
    writeFileAtomically(folder / "config.xml",
                        "<XML><PixmiraPRO><General Profile='2' CameraType='1'/></PixmiraPRO>"
                        "<CaptureDevice><Config Device='cam'><LiveImage Width='640'/></Config></CaptureDevice></XML>");
    // The text gathers the ini format's variations: a comment, CRLF line ends, blanks around the
    // equals sign, a section name in lower case and a hexadecimal number with a dollar sign.
    // Profile=9 stands in another section and must not be taken.
    writeFileAtomically(folder / "config.ini", "; old settings\r\n[Other]\r\nProfile=9\r\n[pixmira]\r\n"
                                               "Profile = 3\r\nCameraType=9\r\nPicOnCard=1\r\nUnitsMM=0\r\n"
                                               "Aspect=5\r\nCapSource=Grabber\r\nSaveFolder=/pics\r\n"
                                               "PrintOptions=76\r\nMarginLeft=7\r\nMeasureColor=$FF00\r\n");
    {
        TOptions options(folder.path());
        options.Load();
        EXPECT_TRUE(options.LegacyImported);
        EXPECT_EQ(options.Profile, 3);
        // The ini file's 9 is outside the models, so the import applies the same rule as
        // config.xml and takes 0.
        EXPECT_EQ(options.CameraType, 0);
        EXPECT_TRUE(options.PicOnCard);
        EXPECT_FALSE(options.UnitsMM);
        // Any number but 0 counts as true here, as the 5 shows.
        EXPECT_TRUE(options.Aspect);
        EXPECT_EQ(options.CapSource, "Grabber");
        EXPECT_EQ(options.SaveFolder, "/pics");
        // The ini file does not name this folder, so it gets the default below the data folder.
        EXPECT_EQ(options.SaveResultFolder, (folder / "Results").string());
        EXPECT_EQ(options.PrintOptions, TPrintOptions::FromStored(76));
        EXPECT_EQ(options.MarginLeft, 7);
        EXPECT_EQ(options.MeasureColor, 0xFF00u);
        EXPECT_FALSE(std::filesystem::exists(folder / "config.ini"));
        // Already in config.xml, before the end of the program.
        EXPECT_TRUE(general(folder / "config.xml").starts_with("Profile=3 CameraType=0 PicOnCard=True "));
        // Changed after the import has written config.xml. That write does not count as an
        // explicit save, so the destructor must still store the 7, which is checked below.
        options.VideoFormat = 7;
    }
    // At the end config.xml holds the imported values and keeps its other branches.
    TXMLConfigFile xml(folder / "config.xml", "XML");
    xml.AutoSave = false;
    // The CaptureDevice branch was in config.xml before the import and must have survived both
    // writes.
    ASSERT_TRUE(xml.OpenKey("CaptureDevice\\Config\\LiveImage", false));
    EXPECT_EQ(xml.ReadInteger("Width", 0), 640);
    TOptions options(folder.path());
    options.Load();
    options.DoNotSave = true;
    // The ini file was deleted by the first import, so a second load finds nothing to import and
    // reads config.xml alone.
    EXPECT_FALSE(options.LegacyImported);
    EXPECT_EQ(options.Profile, 3);
    EXPECT_EQ(options.VideoFormat, 7);
}

// The file starts without a PixmiraPRO branch, so Save has to add one beside the existing branch
// rather than write the file anew.
TEST(ConfigOptions, WritingKeepsOtherBranches)
{
    TempFolder folder;
    const std::string others = "<Pixmira><config><calibrations active='A'/></config></Pixmira>";
    writeFileAtomically(folder / "config.xml", "<XML>" + others + "</XML>");
    TOptions options(folder.path());
    options.Load();
    options.Save();
    TXMLConfigFile xml(folder / "config.xml", "XML");
    xml.AutoSave = false;
    ASSERT_TRUE(xml.OpenKey("Pixmira\\config\\calibrations", false));
    EXPECT_EQ(xml.ReadString("active"), "A");
}

// The scopes share one file and build on each other, so their order matters. The last load tells
// the outcomes apart: 9 is the text written from outside, 5 would come from a second write after
// the save, and 6 from options that were not loaded.
TEST(ConfigOptions, DoNotSaveAndExplicitSaveWriteNothingAtDestruction)
{
    TempFolder folder;
    const auto file = folder / "config.xml";
    {
        // Start-up found no config.xml and starts the wizard instead.
        TOptions options(folder.path());
        options.Load();
        options.DoNotSave = true;
        // False tells the caller that nothing was written; it is not an error and does not throw.
        EXPECT_FALSE(options.Save());
    }
    EXPECT_FALSE(std::filesystem::exists(file));

    {
        // Loaded options write themselves at destruction when nobody saved them.
        TOptions options(folder.path());
        options.Load();
        options.Profile = 2;
    }
    ASSERT_TRUE(std::filesystem::exists(file));

    {
        TOptions options(folder.path());
        options.Load();
        options.Save();
        // A change after the explicit save is not written a second time.
        writeFileAtomically(file, "<XML><PixmiraPRO><General Profile='9'/></PixmiraPRO></XML>");
        options.Profile = 5;
    }
    {
        // Options that were never loaded never write.
        TOptions options(folder.path());
        options.Profile = 6;
    }
    TOptions options(folder.path());
    options.Load();
    options.DoNotSave = true;
    EXPECT_EQ(options.Profile, 9);
}

TEST(ConfigOptions, MalformedFileLoadsWhatItCan)
{
    TempFolder folder;
    // The Folders tag is broken by a second opening bracket before it is closed. What stands
    // before the break is kept, including SaveFolder in the broken tag itself, and what follows
    // falls back to defaults.
    writeFileAtomically(folder / "config.xml",
                        "<XML><PixmiraPRO><General Profile='4' CameraType='2' UnitsMM='True'/><Folders SaveFolder='/a'"
                        " <SaveTimerFolder='/b'/>");
    TOptions options(folder.path());
    options.Load();
    options.DoNotSave = true;
    EXPECT_EQ(options.Profile, 4);
    EXPECT_EQ(options.ModelName(), "VX-B");
    EXPECT_TRUE(options.UnitsMM);
    EXPECT_EQ(options.VideoFormat, 32);
    EXPECT_EQ(options.SaveFolder, "/a");
    EXPECT_EQ(options.SaveTimerFolder, (folder / "Sequences").string());
    EXPECT_TRUE(options.PrintOptions.Empty());
}

// Two objects work on the same folder, the second playing the wizard that saves while the first is
// open.
TEST(ConfigOptions, ReloadReadsChangesOfAnotherWriter)
{
    TempFolder folder;
    TOptions options(folder.path());
    options.Load();
    options.DoNotSave = true;
    // These two changes are made in memory only; Reload must drop them and not merge them with the
    // file.
    options.LiveImage.Brightness = 50;
    options.MarginTop = 3;
    {
        TOptions wizard(folder.path());
        wizard.Load();
        wizard.CameraType = 4;
        wizard.SaveFolder = "/new";
        wizard.Save();
    }
    options.Reload();
    EXPECT_EQ(options.ModelName(), "VX-D");
    EXPECT_EQ(options.SaveFolder, "/new");
    // The wizard saved its own default margin of 0, so the unsaved 3 is gone.
    EXPECT_EQ(options.MarginTop, 0);
    EXPECT_EQ(options.LiveImage.Brightness, -1);
}

TEST(ConfigOptions, FailedSaveThrowsAndKeepsThePreviousFile)
{
    TempFolder folder;
    // The data folder's place is taken by a file: nothing can be written there.
    writeFileAtomically(folder / "blocked", "x");
    TOptions blocked(folder / "blocked");
    // Loading from a place that is no folder does not throw; the failure shows only when saving.
    blocked.Load();
    // The options are still destroyed at the end of the test. An exception leaving that destructor
    // would end the whole test program.
    EXPECT_THROW(blocked.Save(), FileError);
    EXPECT_EQ(readWholeFile(folder / "blocked"), "x");
}

TEST(ConfigIniFile, Reading)
{
    // The text begins with a UTF-8 byte order mark, which must not hide the first section. Section
    // and key names are compared without regard to case, so Key and key are duplicates, and the
    // first one wins.
    const IniFile ini("\xEF\xBB\xBF[Pixmira]\nName = \"quoted value\" \n;Key=commented\nKey=first\nkey=second\n"
                      "Num=0x1F\nBad=12x\n[ Other ]\nKey=other\n");
    EXPECT_EQ(ini.ReadString("PIXMIRA", "name", ""), "quoted value");
    EXPECT_EQ(ini.ReadString("Pixmira", "KEY", ""), "first");
    EXPECT_EQ(ini.ReadString("other", "key", ""), "other");
    EXPECT_EQ(ini.ReadInteger("Pixmira", "Num", 0), 31);
    EXPECT_EQ(ini.ReadInteger("Pixmira", "Bad", -1), -1);
    // The default given is the opposite of the expected result, so true can only come from the
    // stored 31.
    EXPECT_TRUE(ini.ReadBool("Pixmira", "Num", false));
    EXPECT_TRUE(ini.ReadBool("Pixmira", "Missing", true));
    EXPECT_FALSE(ini.HasKey("Pixmira", "Missing"));
}

// The separator comes from the user's locale: LC_ALL over LC_NUMERIC over
// LANG. The locales are compiled into the test's folder (LOCPATH), so that
// the test does not depend on the locales installed on the machine.
TEST(ConfigDecimalSeparator, FollowsTheLocaleOfTheEnvironment)
{
    if (!std::filesystem::exists("/usr/share/i18n/locales/cs_CZ"))
        GTEST_SKIP() << "locale sources are not installed";
    TempFolder folder;
    const std::string localedef = "localedef -i cs_CZ -f UTF-8 '" + (folder / "cs_CZ.UTF-8").string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(localedef.c_str()), 0) << localedef;
    // The sanitizer settings pass through the cleared environment, so that a
    // sanitizer build's probe reports as the rest of the suite does.
    std::string sanitizers;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            sanitizers += std::string(name) + "='" + value + "' ";
    // Runs the probe in a process of its own, with an emptied environment plus the given
    // variables, and returns what it prints. If the pipe cannot be opened the result is empty,
    // which fails the comparison.
    const auto probe = [&](const std::string& environment) {
        const std::string command =
            "env -i " + sanitizers + "LOCPATH='" + folder.path().string() + "' " + environment + " " + SEPARATOR_PROBE;
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string output;
        char buffer[256];
        while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        if (pipe != nullptr)
            ::pclose(pipe);
        return output;
    };
    // The fields are the separator, 2.5 as written, then "2,5" and "2.5" as read. The last two are
    // printed by printf and keep their point even here, because the probe's own C locale is not
    // switched.
    EXPECT_EQ(probe("LANG=cs_CZ.UTF-8"), ", 2,5 2.5 2.5\n");
    EXPECT_EQ(probe("LANG=C.UTF-8"), ". 2.5 2.5 2.5\n");
    EXPECT_EQ(probe("LANG=C.UTF-8 LC_NUMERIC=cs_CZ.UTF-8"), ", 2,5 2.5 2.5\n");
    EXPECT_EQ(probe("LANG=cs_CZ.UTF-8 LC_NUMERIC=C.UTF-8"), ". 2.5 2.5 2.5\n");
    // All three variables are set, and LC_ALL overrules the Czech LC_NUMERIC.
    EXPECT_EQ(probe("LANG=C.UTF-8 LC_NUMERIC=cs_CZ.UTF-8 LC_ALL=C.UTF-8"), ". 2.5 2.5 2.5\n");
    EXPECT_EQ(probe("LANG=xx_YY.UTF-8"), ". 2.5 2.5 2.5\n"); // not installed
    // With no locale variable at all the separator is the point.
    EXPECT_EQ(probe(""), ". 2.5 2.5 2.5\n");
}

} // namespace
} // namespace pixmira
