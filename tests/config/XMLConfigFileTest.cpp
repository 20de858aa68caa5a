#include "config/XMLConfigFile.h"

#include "common/AtomicFile.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/Unprivileged.h"
#include "tests/config/TempFolder.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixmira {
namespace {

using test::namesIn;
using test::TempFolder;

const std::string declaration = "<?xml version='1.0' encoding='ISO-8859-1' ?>\r\n";

void writeText(const std::filesystem::path& path, const std::string& text)
{
    writeFileAtomically(path, text);
}

// Restores the locale's decimal separator when a test ends.
struct SeparatorScope {
    explicit SeparatorScope(char separator) { setDecimalSeparatorOverride(separator); }
    ~SeparatorScope() { setDecimalSeparatorOverride(0); }
};

TEST(ConfigXMLFile, WritesTheExactTextForm)
{
    TempFolder folder;
    const auto path = folder / "config.xml";
    {
        TXMLConfigFile file(path, "XML");
        file.OpenKey("PixmiraPRO\\General", true);
        file.WriteValue("Profile", 1);
        file.WriteValue("CapSource", "Bob's grabber");
        file.WriteValue("Flag", true);
        file.CloseKey();
        file.OpenKey("Folders", true);
        file.CloseKey();
        file.CloseKey();
    }
    EXPECT_EQ(readWholeFile(path), declaration +
                                       "<XML>\r\n"
                                       "  <PixmiraPRO>\r\n"
                                       "    <General Profile='1' CapSource=\"Bob's grabber\" Flag='True'/>\r\n"
                                       "    <Folders/>\r\n"
                                       "  </PixmiraPRO>\r\n"
                                       "</XML>");
}

TEST(ConfigXMLFile, KeepsDeclarationTextAndCdataOfAReadFile)
{
    TempFolder folder;
    const auto path = folder / "config.xml";
    writeText(path, "<?xml version=\"1.1\" encoding=\"UTF-8\"?>\n<Root>\n <Note>  hello  </Note>"
                    "<Raw><![CDATA[ a<b ]]></Raw>\n<Both x=\"1\">text<Child/></Both></Root>\n");
    TXMLConfigFile file(path, "XML");
    EXPECT_FALSE(file.ParseFailed());
    EXPECT_EQ(file.CurrentKeyName(), "Root");
    file.Save();
    EXPECT_EQ(readWholeFile(path), "<?xml version='1.1' encoding='UTF-8' ?>\r\n"
                                   "<Root>\r\n"
                                   "  <Note>hello</Note>\r\n"
                                   "  <Raw><![CDATA[ a<b ]]></Raw>\r\n"
                                   "  <Both x='1'>text\r\n"
                                   "    <Child/>\r\n"
                                   "  </Both>\r\n"
                                   "</Root>");
}

TEST(ConfigXMLFile, MissingFileIsAnEmptyDocumentAndReadersWriteNothing)
{
    TempFolder folder;
    const auto path = folder / "config.xml";
    {
        TXMLConfigFile file(path, "XML");
        file.AutoSave = false;
        EXPECT_EQ(file.CurrentKeyName(), "XML");
        EXPECT_EQ(file.ChildCount(), 0);
        EXPECT_TRUE(file.OpenKey("A\\B", true));
        EXPECT_EQ(file.ReadInteger("x", 7), 7);
        file.CloseKey();
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    {
        TXMLConfigFile file(path, "XML"); // a writer that writes nothing still creates the file
    }
    EXPECT_EQ(readWholeFile(path), declaration + "<XML/>");
}

TEST(ConfigXMLFile, OpenKeyPaths)
{
    TempFolder folder;
    for (const char* path : {"A\\B", "A/B", "A\\B\\", "\\A\\B"}) {
        SCOPED_TRACE(path);
        TXMLConfigFile file(folder / "paths.xml", "XML");
        file.AutoSave = false;
        EXPECT_TRUE(file.OpenKey(path, true));
        EXPECT_EQ(file.CurrentKeyName(), "B");
        file.CloseKey();
        EXPECT_EQ(file.CurrentKeyName(), "A");
        file.CloseKey();
        EXPECT_EQ(file.CurrentKeyName(), "XML");
        file.CloseKey(); // stays at the root
        EXPECT_EQ(file.CurrentKeyName(), "XML");
        EXPECT_EQ(file.ChildCount(), 1);
        // Opening again finds the same keys instead of adding new ones.
        EXPECT_TRUE(file.OpenKey("A/B", true));
        EXPECT_TRUE(file.OpenKey("", false));
        EXPECT_EQ(file.CurrentKeyName(), "XML");
        EXPECT_EQ(file.ChildCount(), 1);
    }

    // A missing component is skipped: the search goes on from where it is.
    TXMLConfigFile file(folder / "skip.xml", "XML");
    file.AutoSave = false;
    file.OpenKey("Y", true);
    file.CloseKey();
    EXPECT_FALSE(file.OpenKey("X\\Y", false));
    EXPECT_EQ(file.CurrentKeyName(), "Y");
    // Element names compare exactly.
    file.OpenKey("", false);
    EXPECT_FALSE(file.OpenKey("y", false));
    EXPECT_EQ(file.CurrentKeyName(), "XML");
    // A component that cannot be an element name is never created.
    EXPECT_FALSE(file.OpenKey("bad name", true));
    EXPECT_EQ(file.ChildCount(), 1);
}

TEST(ConfigXMLFile, ReadBoolIntegerAndString)
{
    TempFolder folder;
    const auto path = folder / "values.xml";
    writeText(path,
              "<XML><V t1='True' t2='-1' f1='False' f2='0' f3='1' f4='true' f5='10' f6='x'"
              " i1='42' i2='  -7' i3='$FF' i4='0x10' i5='12a' i6='' i7='99999999999' i8='+5' i9='-2147483648'/></XML>");
    TXMLConfigFile file(path, "XML");
    file.AutoSave = false;
    ASSERT_TRUE(file.OpenKey("V", false));
    for (const char* name : {"t1", "t2", "T1"})
        EXPECT_TRUE(file.ReadBool(name, false)) << name;
    for (const char* name : {"f1", "f2", "f3", "f4", "f5", "f6"})
        EXPECT_FALSE(file.ReadBool(name, true)) << name;
    EXPECT_TRUE(file.ReadBool("missing", true));
    EXPECT_FALSE(file.ReadBool("missing", false));

    const std::pair<const char*, int> integers[] = {{"i1", 42},        {"i2", -7},     {"i3", 255}, {"i4", 16},
                                                    {"i5", -1},        {"i6", -1},     {"i7", -1},  {"i8", 5},
                                                    {"i9", INT32_MIN}, {"missing", -1}};
    for (const auto& [name, expected] : integers)
        EXPECT_EQ(file.ReadInteger(name, -1), expected) << name;

    EXPECT_EQ(file.ReadString("I1", "d"), "42"); // attribute names ignore case
    EXPECT_EQ(file.ReadString("missing", "d"), "d");
}

TEST(ConfigXMLFile, ReadFloatAcceptsEitherSeparatorUnderBothSystems)
{
    TempFolder folder;
    const auto path = folder / "floats.xml";
    writeText(path, "<XML><V a='2.5' b='2,5' c='1.5E-7' d=' -0,125 ' e='abc' f='1.2.3' g='1,2.3' h='inf' i='1e999'"
                    " j='7'/></XML>");
    const std::pair<const char*, double> cases[] = {{"a", 2.5}, {"b", 2.5}, {"c", 1.5e-7},  {"d", -0.125},
                                                    {"e", -9},  {"f", -9},  {"g", -9},      {"h", -9},
                                                    {"i", -9},  {"j", 7},   {"missing", -9}};
    for (const char separator : {'.', ','}) {
        SeparatorScope scope(separator);
        TXMLConfigFile file(path, "XML");
        file.AutoSave = false;
        file.OpenKey("V", false);
        for (const auto& [name, expected] : cases)
            EXPECT_DOUBLE_EQ(file.ReadFloat(name, -9), expected) << name << " with '" << separator << "'";
    }
}

std::string key(size_t index)
{
    std::string name = "v";
    name += std::to_string(index);
    return name;
}

TEST(ConfigXMLFile, FloatsWrittenUnderOneSeparatorReadBackUnderTheOther)
{
    TempFolder folder;
    const double values[] = {2.5, 0.1, -1234.5678, 1e-7, 3.0, 123456789012345.0, 1e20};
    for (const auto& [writer, reader] : {std::pair{',', '.'}, std::pair{'.', ','}}) {
        const auto path = folder / (std::string("floats") + writer + ".xml");
        {
            SeparatorScope scope(writer);
            TXMLConfigFile file(path, "XML");
            file.OpenKey("V", true);
            for (size_t i = 0; i < std::size(values); ++i)
                file.WriteValue(key(i), values[i]);
        }
        const std::string text = readWholeFile(path);
        EXPECT_NE(text.find(writer == ',' ? "v0='2,5'" : "v0='2.5'"), std::string::npos) << text;
        EXPECT_NE(text.find("v3='1E-7'"), std::string::npos) << text;

        SeparatorScope scope(reader);
        TXMLConfigFile file(path, "XML");
        file.AutoSave = false;
        file.OpenKey("V", false);
        for (size_t i = 0; i < std::size(values); ++i)
            EXPECT_DOUBLE_EQ(file.ReadFloat(key(i), 0), values[i]) << i;
    }
}

TEST(ConfigXMLFile, ValueTextForms)
{
    SeparatorScope scope('.');
    const std::pair<TConfigValue, const char*> cases[] = {
        {TConfigValue(42), "42"},
        {TConfigValue(int64_t{-9000000000}), "-9000000000"},
        {TConfigValue(uint32_t{0x00FF8040}), "16744512"},
        {TConfigValue(true), "True"},
        {TConfigValue(false), "False"},
        {TConfigValue('x'), "x"},
        {TConfigValue("text"), "text"},
        {TConfigValue(std::string("s")), "s"},
        {TConfigValue(0.5), "0.5"},
        {TConfigValue(1.0 / 3.0), "0.333333333333333"},
        {TConfigValue(1.5e-7), "1.5E-7"},
        {TConfigValue(2e20), "2E20"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(value.text(), text);
}

// Values that would break the file if written as they are, and values that
// only need the other quote.
TEST(ConfigXMLFile, AwkwardValuesRoundTripAndKeepTheFileReadable)
{
    TempFolder folder;
    const auto path = folder / "quotes.xml";
    const std::pair<const char*, std::string> values[] = {
        {"apostrophe", "Bob's"},
        {"quote", "say \"hi\""},
        {"both", "it's \"quoted\""},
        {"markup", "a<b>&c"},
        {"entity", "&amp; stays &amp;"},
        {"lines", "one\r\ntwo\tthree"},
        {"utf8", "Obr\xC3\xA1zky \xC2\xB5m"},
    };
    {
        TXMLConfigFile file(path, "XML");
        file.OpenKey("V", true);
        for (const auto& [name, value] : values)
            file.WriteString(name, value);
        file.WriteString("nul", std::string_view("cut\0here", 8));
    }
    const std::string text = readWholeFile(path);
    EXPECT_NE(text.find("apostrophe=\"Bob's\""), std::string::npos) << text;
    EXPECT_NE(text.find("quote='say \"hi\"'"), std::string::npos) << text;
    EXPECT_NE(text.find("both=\"it's &quot;quoted&quot;\""), std::string::npos) << text;

    TXMLConfigFile file(path, "XML");
    file.AutoSave = false;
    EXPECT_FALSE(file.ParseFailed());
    ASSERT_TRUE(file.OpenKey("V", false));
    for (const auto& [name, value] : values)
        EXPECT_EQ(file.ReadString(name), value) << name;
    EXPECT_EQ(file.ReadString("nul"), "cut");
    EXPECT_EQ(file.ToText(), text); // stable when written again
}

TEST(ConfigXMLFile, WriteReplacesInPlaceAndSavesAtOnce)
{
    TempFolder folder;
    const auto path = folder / "replace.xml";
    TXMLConfigFile file(path, "XML");
    file.OpenKey("V", true);
    file.WriteValue("a", 1);
    file.WriteValue("b", 2);
    file.WriteValue("c", 3);
    file.WriteValue("B", 20); // attribute names ignore case: replaces b
    EXPECT_EQ(file.AttributeCount(), 3);
    EXPECT_EQ(file.ReadAttributeName(1), "b");
    EXPECT_EQ(file.ReadAttributeValue(1), "20");
    // Saved by the write itself, before any CloseKey or destruction.
    EXPECT_EQ(readWholeFile(path), declaration + "<XML>\r\n  <V a='1' b='20' c='3'/>\r\n</XML>");

    EXPECT_EQ(file.ReadAttributeName(3, "none"), "none");
    EXPECT_EQ(file.ReadAttributeValue(-1, "none"), "none");
    EXPECT_THROW(file.WriteString("bad name", "x"), std::invalid_argument);
}

// A save whose text the file already holds leaves the file alone (no new
// file is renamed over it); any difference, also one made by another
// program, is written.
TEST(ConfigXMLFile, SaveLeavesAFileThatHoldsTheSameText)
{
    TempFolder folder;
    const auto path = folder / "same.xml";
    const auto inode = [&] {
        struct stat s {};
        EXPECT_EQ(::stat(path.c_str(), &s), 0);
        return s.st_ino;
    };
    TXMLConfigFile file(path, "XML");
    file.OpenKey("V", true);
    file.WriteValue("a", 1);
    const auto written = inode();

    file.WriteValue("a", 1);
    file.Save();
    EXPECT_EQ(inode(), written);

    file.WriteValue("a", 2);
    EXPECT_NE(inode(), written);
    const std::string text = readWholeFile(path);
    EXPECT_EQ(text, declaration + "<XML>\r\n  <V a='2'/>\r\n</XML>");

    writeText(path, declaration + "<XML/>");
    file.Save();
    EXPECT_EQ(readWholeFile(path), text);
}

TEST(ConfigXMLFile, UpdateGroupsWritesIntoOneSave)
{
    TempFolder folder;
    const auto path = folder / "update.xml";
    writeText(path, "<XML/>");
    {
        TXMLConfigFile file(path, "XML");
        file.BeginUpdate();
        file.OpenKey("A", true);
        file.WriteValue("a", 1);
        file.BeginUpdate();
        file.WriteValue("b", 2);
        file.EndUpdate();
        file.CloseKey();
        EXPECT_EQ(readWholeFile(path), "<XML/>"); // nothing written yet
        file.EndUpdate();
        EXPECT_EQ(readWholeFile(path), declaration + "<XML>\r\n  <A a='1' b='2'/>\r\n</XML>");

        // An update left open is saved at destruction, even by a reader.
        file.AutoSave = false;
        file.BeginUpdate();
        file.OpenKey("A", false);
        file.WriteValue("c", 3);
    }
    TXMLConfigFile file(path, "XML");
    file.AutoSave = false;
    file.OpenKey("A", false);
    EXPECT_EQ(file.ReadInteger("c", 0), 3);
}

TEST(ConfigXMLFile, AttributeIndexAbove255IsOutOfRange)
{
    TempFolder folder;
    std::string text = "<XML><V";
    for (int i = 0; i < 260; ++i)
        text += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
    text += "/></XML>";
    writeText(folder / "many.xml", text);
    TXMLConfigFile file(folder / "many.xml", "XML");
    file.AutoSave = false;
    file.OpenKey("V", false);
    EXPECT_EQ(file.AttributeCount(), 260);
    EXPECT_EQ(file.ReadAttributeValue(255, "d"), "255");
    EXPECT_EQ(file.ReadAttributeValue(256, "d"), "d");
    EXPECT_EQ(file.ReadAttributeName(256, "d"), "d");
}

TEST(ConfigXMLFile, ChildrenWithOpenKeyWithSelectChildAndDeleteKey)
{
    TempFolder folder;
    const auto path = folder / "children.xml";
    TXMLConfigFile file(path, "XML");
    file.AutoSave = false;
    file.OpenKey("calibrations", true);
    ASSERT_TRUE(file.OpenKeyWith("calibration", {{"name", "Axio"}, {"units", 0}}, true));
    file.CloseKey();
    ASSERT_TRUE(file.OpenKeyWith("calibration", {{"name", "Stemi"}, {"active", 2.5}, {"on", true}}, true));
    file.CloseKey();
    EXPECT_EQ(file.ChildCount(), 2);

    // Values compare in upper case; a missing attribute counts as empty;
    // a child created with a boolean pair is found again by the same pair.
    EXPECT_TRUE(file.OpenKeyWith("calibration", {{"NAME", "stemi"}, {"on", true}, {"missing", ""}}, false));
    EXPECT_EQ(file.ReadString("name"), "Stemi");
    file.CloseKey();
    EXPECT_FALSE(file.OpenKeyWith("calibration", {{"name", "Other"}}, false));
    EXPECT_EQ(file.CurrentKeyName(), "calibrations");
    EXPECT_EQ(file.ChildCount(), 2);

    ASSERT_TRUE(file.SelectChild(1));
    EXPECT_EQ(file.ReadString("name"), "Stemi");
    file.CloseKey();
    EXPECT_FALSE(file.SelectChild(2));
    EXPECT_FALSE(file.SelectChild(-1));

    file.OpenKey("other", true);
    file.CloseKey();
    file.DeleteKey("calibration");
    EXPECT_EQ(file.ChildCount(), 1);
    ASSERT_TRUE(file.SelectChild(0));
    EXPECT_EQ(file.CurrentKeyName(), "other");

    EXPECT_TRUE(file.OpenKeyWith("", {}, false));
    EXPECT_EQ(file.CurrentKeyName(), "XML");
}

TEST(ConfigXMLFile, MalformedFileKeepsWhatWasReadAndTheOriginal)
{
    TempFolder folder;
    const auto path = folder / "config.xml";
    const std::string damaged = "<XML><PixmiraPRO><General Profile='3' CameraType='2'/><Folders SaveFolder='/x'/"
                                "><Print PrintOptions='76' <<<garbage";
    writeText(path, damaged);
    {
        TXMLConfigFile file(path, "XML");
        EXPECT_TRUE(file.ParseFailed());
        ASSERT_TRUE(file.OpenKey("PixmiraPRO\\General", false));
        EXPECT_EQ(file.ReadInteger("Profile", 1), 3);
        file.CloseKey();
        ASSERT_TRUE(file.OpenKey("Folders", false));
        EXPECT_EQ(file.ReadString("SaveFolder"), "/x");
        file.CloseKey();
        file.OpenKey("Extra", true);
        file.WriteValue("x", 1);
    }
    // The first save over the damaged file kept its original text.
    EXPECT_EQ(readWholeFile(folder / "config.xml.damaged"), damaged);
    TXMLConfigFile again(path, "XML");
    again.AutoSave = false;
    EXPECT_FALSE(again.ParseFailed());
    EXPECT_TRUE(again.OpenKey("PixmiraPRO\\Extra", false));
}

TEST(ConfigXMLFile, GarbageAndDeepNestingNeitherCrashNorGrow)
{
    TempFolder folder;
    const auto path = folder / "config.xml";
    for (const std::string& text : {std::string(), std::string("\x00\x01garbage", 9), std::string("<"),
                                    std::string("<?xml version='1.0'?>"), std::string(20000, '<')}) {
        writeText(path, text);
        TXMLConfigFile file(path, "XML");
        file.AutoSave = false;
        EXPECT_TRUE(file.ParseFailed());
        EXPECT_EQ(file.CurrentKeyName(), "XML");
    }
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    writeText(path, deep);
    TXMLConfigFile file(path, "XML");
    file.AutoSave = false;
    EXPECT_TRUE(file.ParseFailed());
    EXPECT_LT(file.ToText().size(), 200000u);
}

TEST(ConfigXMLFile, ReloadReadsTheFileAgain)
{
    TempFolder folder;
    const auto path = folder / "config.xml";
    writeText(path, "<XML><A v='1'/></XML>");
    TXMLConfigFile file(path, "XML");
    file.AutoSave = false;
    file.OpenKey("A", false);
    writeText(path, "<XML><A v='2'/></XML>");
    EXPECT_EQ(file.ReadInteger("v", 0), 1);
    file.Reload();
    EXPECT_EQ(file.CurrentKeyName(), "XML");
    file.OpenKey("A", false);
    EXPECT_EQ(file.ReadInteger("v", 0), 2);
    std::filesystem::remove(path);
    file.Reload(); // no file: the document stays
    EXPECT_EQ(file.ReadInteger("v", 0), 2);
}

// A write that fails half way (here: the file size limit, as a full disk
// would) throws and leaves the previous file as it was, with no temporary
// file behind.
TEST(ConfigXMLFile, FailedWriteKeepsThePreviousFile)
{
    TempFolder folder;
    const auto path = folder / "config.xml";
    const std::string previous = declaration + "<XML>\r\n  <A v='1'/>\r\n</XML>";
    writeText(path, previous);

    {
        test::FileSizeLimit limit(64);
        TXMLConfigFile file(path, "XML");
        file.OpenKey("A", false);
        EXPECT_THROW(file.WriteString("v", std::string(200, 'x')), FileError);
        file.AutoSave = false;
    }
    EXPECT_EQ(readWholeFile(path), previous);
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++files;
    EXPECT_EQ(files, 1u);

    // A folder that cannot be written (permissions do not stop root).
    if (::geteuid() != 0) {
        std::filesystem::permissions(folder.path(),
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        TXMLConfigFile file(path, "XML");
        file.OpenKey("A", false);
        EXPECT_THROW(file.WriteValue("v", 2), FileError);
        file.AutoSave = false;
        EXPECT_EQ(readWholeFile(path), previous);
    }
}

// A damaged config.xml was replaced by a small file of defaults when its copy
// to config.xml.damaged failed on a nearly full disk, losing every
// calibration. A damaged file that cannot be kept aside is now left where it
// is, and no instance writes over it for the rest of the run.
TEST(ConfigXMLFile, DamagedFileThatCannotBeKeptAsideIsNeverWrittenOver)
{
    TempFolder folder;
    const auto path = folder / "config.xml";
    // Calibrations and the like, then damage: far more than the new text.
    const std::string damaged = "<XML><Pixmira><config><calibrations>" + std::string(2000, ' ') + "<broken";
    writeText(path, damaged);
    TXMLConfigFile::TakeUntouchedFileNotices();
    {
        // The copy (2 KB) does not fit, the new text (under 1 KB) would.
        test::FileSizeLimit limit(1000);
        TXMLConfigFile file(path, "XML");
        ASSERT_TRUE(file.ParseFailed());
        file.AutoSave = false;
        file.OpenKey("PixmiraPRO\\General", true);
        try {
            file.WriteValue("Profile", 2);
            ADD_FAILURE() << "the damaged file was written over";
        } catch (const FileError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(path.string()), std::string::npos) << message;
            EXPECT_NE(message.find("config.xml.damaged"), std::string::npos) << message;
            EXPECT_NE(message.find("File too large"), std::string::npos) << message;
        }
    }
    EXPECT_EQ(readWholeFile(path), damaged);
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"config.xml"});

    // Another instance, with room on the disk again: still left alone.
    {
        TXMLConfigFile other(path, "XML");
        other.AutoSave = false;
        other.OpenKey("PixmiraPRO", true);
        EXPECT_THROW(other.WriteValue("x", 1), FileError);
    }
    EXPECT_EQ(readWholeFile(path), damaged);
    // The reason is handed to the program once.
    const auto notices = TXMLConfigFile::TakeUntouchedFileNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("left as it is"), std::string::npos) << notices[0];
    EXPECT_TRUE(TXMLConfigFile::TakeUntouchedFileNotices().empty());
}

// A second damage overwrote the copy of the first: each damage now keeps a
// copy of its own (config.xml.damaged, config.xml.damaged.2 ...), and the
// same damaged text is kept only once.
TEST(ConfigXMLFile, EveryDamageKeepsItsOwnCopy)
{
    TempFolder folder;
    const auto path = folder / "config.xml";
    const auto saveOver = [&](const std::string& damaged) {
        writeText(path, damaged);
        TXMLConfigFile file(path, "XML");
        EXPECT_TRUE(file.ParseFailed());
        file.OpenKey("A", true);
        file.WriteValue("v", 1);
    };
    saveOver("<XML><first");
    saveOver("<XML><second");
    saveOver("<XML><first"); // the first damage again
    saveOver("<XML><third");
    EXPECT_EQ(readWholeFile(folder / "config.xml.damaged"), "<XML><first");
    EXPECT_EQ(readWholeFile(folder / "config.xml.damaged.2"), "<XML><second");
    EXPECT_EQ(readWholeFile(folder / "config.xml.damaged.3"), "<XML><third");
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"config.xml", "config.xml.damaged",
                                                                "config.xml.damaged.2", "config.xml.damaged.3"}));
}

// A config.xml its owner cannot read was replaced by defaults without a
// word, and written back with mode --w------- so that every later start
// failed the same way. Now it is kept as it is, nothing is written over it,
// and the reason is there for the message at start.
TEST(ConfigXMLFile, FileItsOwnerCannotReadIsKeptAndReported)
{
    TempFolder folder;
    const auto path = folder / "config.xml";
    const std::string original = "<XML><Pixmira><config><calibrations active='a'/></config></Pixmira></XML>";
    writeText(path, original);
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    const std::string problem = test::runUnprivileged(folder.path(), [&]() -> std::string {
        TXMLConfigFile::TakeUntouchedFileNotices();
        {
            TXMLConfigFile file(path, "XML");
            if (!file.ParseFailed())
                return "the file was read";
            file.OpenKey("PixmiraPRO", true);
            try {
                file.WriteValue("Profile", 1);
                return "the file was written over";
            } catch (const FileError&) {
            }
            file.AutoSave = false;
        }
        const auto notices = TXMLConfigFile::TakeUntouchedFileNotices();
        if (notices.size() != 1 || notices[0].find(path.string()) == std::string::npos ||
            notices[0].find("Permission denied") == std::string::npos)
            return "no notice naming the file and the reason";
        return {};
    });
    EXPECT_EQ(problem, "");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0u);
    EXPECT_EQ(readWholeFile(path), original); // (root reads it)
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"config.xml"});
}

// "nan" and "inf" in the file read as the value's default (as any text that
// is no finite number does), and a value that is not finite is never written:
// writing it removes the attribute, which then reads as its default too.
TEST(ConfigXMLFile, NonFiniteNumbersReadAsDefaultAndAreNeverWritten)
{
    TempFolder folder;
    const auto path = folder / "config.xml";
    writeText(path, "<XML><V a='nan' b='inf' c='-inf' d='NaN' e='-nan' f='infinity' g='2.5'/></XML>");
    {
        TXMLConfigFile file(path, "XML");
        ASSERT_TRUE(file.OpenKey("V", false));
        for (const char* name : {"a", "b", "c", "d", "e", "f"})
            EXPECT_EQ(file.ReadFloat(name, 7.5), 7.5) << name;
        file.BeginUpdate();
        file.WriteValue("g", std::nan(""));
        file.WriteValue("h", HUGE_VAL);
        file.WriteValue("i", -HUGE_VAL);
        file.WriteValue("j", 1.25);
        file.EndUpdate();
        EXPECT_EQ(file.ReadFloat("g", 7.5), 7.5);
        // A key created with a value that is not finite matches no stored one.
        file.CloseKey();
        file.OpenKeyWith("M", {{"m", std::nan("")}, {"n", 2.0}}, true);
    }
    const std::string text = readWholeFile(path);
    for (const char* written : {" g=", " h=", " i=", " m="})
        EXPECT_EQ(text.find(written), std::string::npos) << written << " in " << text;
    TXMLConfigFile again(path, "XML");
    again.AutoSave = false;
    ASSERT_TRUE(again.OpenKey("V", false));
    EXPECT_EQ(again.ReadFloat("g", 7.5), 7.5);
    EXPECT_EQ(again.ReadFloat("h", 7.5), 7.5);
    EXPECT_EQ(again.ReadFloat("j", 7.5), 1.25);
    again.CloseKey();
    ASSERT_TRUE(again.OpenKey("M", false));
    EXPECT_EQ(again.ReadString("n"), "2");
}

} // namespace
} // namespace pixmira
