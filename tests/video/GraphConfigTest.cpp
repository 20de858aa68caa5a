// The capture configuration's text form and the CaptureDevice section of
// config.xml.
#include "video/GraphConfig.h"

#include "../config/TempFolder.h"
#include "config/XMLConfigFile.h"
#include "video/CaptureDeviceSection.h"
#include "video/CommaText.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace pixmira {
namespace {

// An item with a blank, tab, comma or quote is quoted as a whole, name included, and the quotes
// inside are doubled. An empty item among others is written as nothing between two commas and must
// still come back as an item.
TEST(CommaText, QuotesItemsWithBlanksCommasAndQuotes)
{
    const std::vector<std::string> items = {"a=1",   "VCapSource=Wren Analog Video (2)", "x=1,2", "say=\"hi\"", "",
                                            "tab=\t"};
    const std::string text = ToCommaText(items);
    EXPECT_EQ(text, "a=1,\"VCapSource=Wren Analog Video (2)\",\"x=1,2\",\"say=\"\"hi\"\"\",,\"tab=\t\"");
    EXPECT_EQ(FromCommaText(text), items);
}

TEST(CommaText, ReadsBlanksAsSeparatorsOutsideQuotes)
{
    // Empty text holds no item, while a quoted nothing is one empty item. Blanks around a comma
    // add no items, but a comma with nothing after it does. A missing closing quote lets the item
    // run to the end of the text, and a closing quote ends its item even when text follows
    // directly.
    struct Case {
        const char* text;
        std::vector<std::string> items;
    } cases[] = {
        {"", {}},
        {"\"\"", {""}},
        {"  a b ,c", {"a", "b", "c"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"\"un terminated", {"un terminated"}},
        {"\"ab\"cd", {"ab", "cd"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FromCommaText(c.text), c.items) << c.text;
    // A lone empty item needs its quotes: written bare it would be the empty text, which reads
    // back as no items.
    EXPECT_EQ(ToCommaText({""}), "\"\"");
}

// An entry without an equals sign has no name to find, even if its text matches. A name with
// nothing after the sign yields an empty string, which callers can tell from a name that is
// absent.
TEST(CommaText, LooksNamesUpWithoutCaseFirstOneWins)
{
    const std::vector<std::string> items = {"novalue", "Width=1", "WIDTH=2", "empty="};
    EXPECT_EQ(ValueOfName(items, "width"), "1");
    EXPECT_EQ(ValueOfName(items, "empty"), "");
    EXPECT_EQ(ValueOfName(items, "novalue"), std::nullopt);
    EXPECT_EQ(ValueOfName(items, "Height"), std::nullopt);
}

TEST(GraphConfig, DefaultsAndTheirText)
{
    const TGraphConfig config;
    // The whole string is compared, so the order of the pairs counts too. Switches that are off
    // are written as 0; those that are on are left out.
    EXPECT_EQ(config.ToText(),
              "WantBitmaps=0,WantCapture=0,WantPreview=0,WantDVAudio=0,WantAudio=0,DoPreallocFile=0,UseTempFile=0,"
              "PreallocFileSize=0,TempCaptureFileName=captemp.avi,CaptureFileName=capture.avi,DVResolution=1,"
              "PixelFormat=6,VCapSource=,ACapSource=,AComp=,VComp=,"
              "ACapModeMediaSubType=00000000000000000000000000000000,ACapModeSampleRate=0,ACapModeAvgSampleRate=0,"
              "ACapModeSampleSize=0,ACapModeChannels=0,VCapModeMediaSubType=00000000000000000000000000000000,"
              "VCapModeWidth=0,VCapModeHeight=0,VCapModeBits=0,VCompState=");
}

// An absent switch reads as on, the counterpart of leaving it out when writing. Reading an empty
// or foreign text therefore does not leave the defaults of a new configuration, whose switches are
// mostly off.
TEST(GraphConfig, TextWithoutSwitchesTurnsEverySwitchOn)
{
    TGraphConfig config;
    config.FromText("PreallocFileSize=3");
    EXPECT_TRUE(config.WantBitmaps && config.WantCapture && config.WantPreview && config.WantAudio &&
                config.WantAudioPreview && config.WantDVAudio && config.DoPreallocFile && config.UseTempFile);
    EXPECT_EQ(config.PreallocFileSize, 3u);
    EXPECT_EQ(config.ToText().find("Want"), std::string::npos);

    // The same object is read into again, so switches that were just on have to go off. A negative
    // number counts as off, and $2 as on.
    config.FromText("WantCapture=0,WantPreview=-1,WantAudio=x,WantBitmaps=$2");
    EXPECT_FALSE(config.WantCapture);
    EXPECT_FALSE(config.WantPreview);
    EXPECT_TRUE(config.WantAudio) << "a value that is no number reads as the default 1";
    EXPECT_TRUE(config.WantBitmaps);
}

// The low byte is taken first and the range checked after: 256 becomes 0, which is valid, and 263
// becomes 7, while 7 is too large for DVResolution and falls back to 1. The largest accepted
// values are 4 and 8.
TEST(GraphConfig, OutOfRangeValuesFallBack)
{
    struct Case {
        const char* text;
        int dvResolution;
        int pixelFormat;
    } cases[] = {
        {"DVResolution=7,PixelFormat=9", 1, 6},     {"DVResolution=4,PixelFormat=8", 4, 8},
        {"DVResolution=256,PixelFormat=263", 0, 7}, // only the low byte counts
        {"DVResolution=x,PixelFormat=", 1, 6},      {"DVResolution=0,PixelFormat=0", 0, 0},
    };
    for (const Case& c : cases) {
        // A new object for each case, so that a value left from the case before cannot pass for
        // the fallback.
        TGraphConfig config;
        config.FromText(c.text);
        EXPECT_EQ(config.DVResolution, c.dvResolution) << c.text;
        EXPECT_EQ(config.PixelFormat, c.pixelFormat) << c.text;
    }
}

TEST(GraphConfig, HexValuesDecodeUpToTheFirstBadPair)
{
    TGraphConfig config;
    config.FromText("VCapModeMediaSubType=595559,ACapModeMediaSubType=59G5,VCompState=ABC");
    // Zeroed first, because a short hex value fills only the leading bytes and the rest must stay
    // 0.
    TGuid expected{};
    expected[0] = 0x59;
    expected[1] = 0x55;
    expected[2] = 0x59;
    EXPECT_EQ(config.VideoMode.SubType, expected);
    TGuid audio{};
    audio[0] = 0x59;
    EXPECT_EQ(config.AudioMode.SubType, audio);
    EXPECT_EQ(config.VCompState, (std::vector<uint8_t>{0x0A, 0xBC})) << "odd length: a leading 0";
    // The result's length follows from the text, here 8 digits and so 4 bytes. Decoding ends at
    // the bad pair 7g: its byte and the one after it stay 0, although 12 alone would be valid.
    EXPECT_EQ(HexToBytes("00ff7g12"), (std::vector<uint8_t>{0x00, 0xFF, 0x00, 0x00}));
    EXPECT_EQ(HexToBytes(""), std::vector<uint8_t>{});
}

// The fields are set away from their defaults where possible, for a field lost on the way would
// otherwise read back as equal. PixelFormat 0 and DVResolution 4, for example, differ from the
// fallbacks 6 and 1.
TEST(GraphConfig, RoundTripKeepsEveryField)
{
    TGraphConfig config;
    config.VCapSource = "Bob's \"best\" grabber, (2)";
    config.ACapSource = "Line In";
    config.VComp = "jpegenc";
    config.AComp = "";
    config.VideoMode.SubType = MEDIASUBTYPE_YUY2;
    config.VideoMode.Width = 720;
    config.VideoMode.Height = 576;
    config.VideoMode.BitCount = 16;
    config.AudioMode.SubType = MEDIASUBTYPE_PCM;
    config.AudioMode.SamplesPerSec = 44100;
    config.AudioMode.AvgBytesPerSec = 176400;
    config.AudioMode.BitsPerSample = 16;
    config.AudioMode.Channels = 2;
    // A zero byte in the middle shows that the state is kept as binary data and does not end
    // there.
    config.VCompState = {0x71, 0x3D, 0x00, 0xFF};
    config.WantCapture = config.WantPreview = config.UseTempFile = true;
    config.WantAudioPreview = false;
    config.PixelFormat = 0;
    config.DVResolution = 4;
    config.CaptureFileName = "/tmp/my captures/clip.avi";
    // The largest 32-bit value has to be written unsigned; taken as signed it would come out as
    // -1.
    config.PreallocFileSize = 4294967295u;

    const std::string text = config.ToText();
    EXPECT_NE(text.find("VCapModeMediaSubType=5955593200001000800000AA00389B71"), std::string::npos);
    EXPECT_NE(text.find("\"VCapSource=Bob's \"\"best\"\" grabber, (2)\""), std::string::npos);
    EXPECT_NE(text.find("PreallocFileSize=4294967295"), std::string::npos);
    TGraphConfig read;
    read.FromText(text);
    EXPECT_EQ(read, config);
}

// For the two file names an empty value counts as a missing one, unlike the device names, which
// may stay empty.
TEST(GraphConfig, EmptyFileNamesFallBack)
{
    TGraphConfig config;
    config.FromText("CaptureFileName=,TempCaptureFileName=");
    EXPECT_EQ(config.CaptureFileName, "capture.avi");
    EXPECT_EQ(config.TempCaptureFileName, "captemp.avi");
}

// --- the CaptureDevice section of config.xml ---

std::string fileText(const std::filesystem::path& path)
{
    // Binary mode, so that the line ends reach the comparison as they are stored.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// WantPreview is on here and is therefore missing from the attributes the tests expect in the
// file.
TGraphConfig panelConfig()
{
    TGraphConfig config;
    config.WantPreview = true;
    config.VCapSource = "Wren Analog Video";
    config.VideoMode.SubType = MEDIASUBTYPE_YUY2;
    config.VideoMode.Width = 320;
    config.VideoMode.Height = 240;
    config.VideoMode.BitCount = 16;
    return config;
}

TEST(CaptureDeviceSection, WritesTheSectionBelowTheRoot)
{
    test::TempFolder folder;
    const auto file = folder / "config.xml";
    TLiveImageProperties live;
    // These differ from what reading falls back to, such as TVFormat 16, Input 2 and -1 for
    // Brightness and BorderZoom, so an attribute that was not stored shows when read back.
    live.TVFormat = 1;
    live.Input = 3;
    live.Brightness = 128;
    live.Contrast = 64;
    live.Saturation = 100;
    live.Hue = 0;
    live.BorderZoom = 10;
    live.ScaleBar = true;
    live.Grid = true;
    live.GridSpacingUm = 50;
    WriteCaptureDeviceSection(file, live, panelConfig());
    const std::string text = fileText(file);
    // The file is compared byte by byte: CR LF line ends, none after the last tag, and the
    // attributes in this order. Input is stored under the name CompositeInput, and the overlay
    // switches as True or False where those of Config are 0.
    EXPECT_EQ(text,
              "<?xml version='1.0' encoding='ISO-8859-1' ?>\r\n"
              "<XML>\r\n"
              "  <CaptureDevice>\r\n"
              "    <Config WantBitmaps='0' WantCapture='0' WantDVAudio='0' WantAudio='0' "
              "DoPreallocFile='0' UseTempFile='0' PreallocFileSize='0' TempCaptureFileName='captemp.avi' "
              "CaptureFileName='capture.avi' DVResolution='1' PixelFormat='6' VCapSource='Wren Analog Video' "
              "ACapSource='' AComp='' VComp='' ACapModeMediaSubType='00000000000000000000000000000000' "
              "ACapModeSampleRate='0' ACapModeAvgSampleRate='0' ACapModeSampleSize='0' ACapModeChannels='0' "
              "VCapModeMediaSubType='5955593200001000800000AA00389B71' VCapModeWidth='320' "
              "VCapModeHeight='240' VCapModeBits='16' VCompState=''>\r\n"
              "      <LiveImage Width='320' Height='240' TVFormat='1' CompositeInput='3' Brightness='128' "
              "Contrast='64' Saturation='100' Hue='0' BorderZoom='10' ScaleBar='True' Grid='True' Crosshair='False' "
              "MeasuringLine='False' GridSpacing='50'/>\r\n"
              "    </Config>\r\n"
              "  </CaptureDevice>\r\n"
              "</XML>");

    TLiveImageProperties readLive;
    TGraphConfig readConfig;
    ReadCaptureDeviceSection(file, readLive, readConfig);
    EXPECT_EQ(readConfig, panelConfig());
    EXPECT_EQ(readLive.TVFormat, 1);
    EXPECT_EQ(readLive.Input, 3) << "the stored input survives a restart";
    EXPECT_EQ(readLive.Brightness, 128);
    EXPECT_EQ(readLive.Contrast, 64);
    EXPECT_EQ(readLive.Saturation, 100);
    EXPECT_EQ(readLive.Hue, 0);
    EXPECT_EQ(readLive.BorderZoom, 10);
    EXPECT_TRUE(readLive.ScaleBar);
    EXPECT_TRUE(readLive.Grid);
    EXPECT_FALSE(readLive.Crosshair);
    EXPECT_FALSE(readLive.MeasuringLine);
    EXPECT_EQ(readLive.GridSpacingUm, 50.0);
}

// Files written before the overlays were remembered load with every overlay
// off and the grid spacing automatic; a spacing that is no usable length
// reads as automatic too.
TEST(CaptureDeviceSection, OverlayChoicesOfOlderAndDamagedFiles)
{
    struct Case {
        const char* attributes;
        bool grid, crosshair;
        double spacing;
    };
    // A spacing of 0 stands for automatic. Crosshair accepts -1 as on, and a decimal comma is read
    // like a point, so 12,5 gives 12.5. Numbers that are negative, far too large or infinite end
    // up at 0 just like text.
    const Case cases[] = {
        {"Width='320' BorderZoom='10'", false, false, 0},
        {"Grid='True' Crosshair='-1' GridSpacing='20'", true, true, 20},
        {"Grid='True' GridSpacing='12,5'", true, false, 12.5},
        {"GridSpacing='-10'", false, false, 0},
        {"GridSpacing='1e9'", false, false, 0},
        {"GridSpacing='inf'", false, false, 0},
        {"GridSpacing='lots'", false, false, 0},
    };
    for (const Case& c : cases) {
        test::TempFolder folder;
        const auto file = folder / "config.xml";
        {
            // The inner block closes the stream, so the text is on disk before the section is
            // read.
            std::ofstream out(file);
            out << "<XML><CaptureDevice><Config><LiveImage " << c.attributes << "/></Config></CaptureDevice></XML>";
        }
        TLiveImageProperties live;
        live.ScaleBar = true; // whatever was held before reading
        TGraphConfig config;
        ReadCaptureDeviceSection(file, live, config);
        EXPECT_FALSE(live.ScaleBar) << c.attributes;
        EXPECT_EQ(live.Grid, c.grid) << c.attributes;
        EXPECT_EQ(live.Crosshair, c.crosshair) << c.attributes;
        EXPECT_FALSE(live.MeasuringLine) << c.attributes;
        EXPECT_EQ(live.GridSpacingUm, c.spacing) << c.attributes;
    }
}

// Reading must not create the file. Width starts at 1 so that the 320 found afterwards can only
// come from the read itself.
TEST(CaptureDeviceSection, MissingFileGivesTheReadDefaultsAndWritesNothing)
{
    test::TempFolder folder;
    const auto file = folder / "config.xml";
    TLiveImageProperties live;
    live.Width = 1;
    TGraphConfig config;
    ReadCaptureDeviceSection(file, live, config);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(live.Width, 320);
    EXPECT_EQ(live.Height, 240);
    EXPECT_EQ(live.TVFormat, 16);
    EXPECT_EQ(live.Input, 2);
    EXPECT_EQ(live.Brightness, -1);
    EXPECT_EQ(live.BorderZoom, -1);
    EXPECT_TRUE(config.WantCapture) << "no pairs: every switch on";
}

TEST(CaptureDeviceSection, InputIsReadAsInputBeforeCompositeInput)
{
    test::TempFolder folder;
    const auto file = folder / "config.xml";
    {
        std::ofstream out(file);
        // With both attributes present, Input wins over CompositeInput. The second branch under
        // the root is there for the write further down, which must leave it alone.
        out << "<XML><CaptureDevice><Config><LiveImage Input='2' CompositeInput='3'/></Config></CaptureDevice>"
               "<PixmiraPRO><General Profile='2'/></PixmiraPRO></XML>";
    }
    TLiveImageProperties live;
    TGraphConfig config;
    ReadCaptureDeviceSection(file, live, config);
    EXPECT_EQ(live.Input, 2);

    // Writing keeps the other branches of the file.
    WriteCaptureDeviceSection(file, live, config);
    TXMLConfigFile xml(file, "XML");
    xml.AutoSave = false;
    ASSERT_TRUE(xml.OpenKey("PixmiraPRO\\General", false));
    EXPECT_EQ(xml.ReadInteger("Profile", 0), 2);
}

// BorderZoom='2147483647' made the first layout convert a float outside
// int's range; the value is brought into the slider's range when read.
TEST(CaptureDeviceSection, BorderZoomIsReadWithinTheSlidersRange)
{
    test::TempFolder folder;
    const auto file = folder / "config.xml";
    // Values above 100 become 100, and negative ones become -1, the same as when the attribute is
    // missing. 0 is a valid setting and stays apart from -1.
    const std::pair<const char*, int> cases[] = {
        {"2147483647", 100}, {"101", 100}, {"100", 100}, {"0", 0}, {"10", 10}, {"-5", -1}, {"-2147483648", -1},
    };
    for (const auto& [stored, expected] : cases) {
        {
            // Opening the stream empties the file, so each case replaces the one before it.
            std::ofstream out(file);
            out << "<XML><CaptureDevice><Config><LiveImage BorderZoom='" << stored
                << "'/></Config></CaptureDevice></XML>";
        }
        TLiveImageProperties live;
        TGraphConfig config;
        ReadCaptureDeviceSection(file, live, config);
        EXPECT_EQ(live.BorderZoom, expected) << stored;
    }
}

TEST(CaptureDeviceSection, SwitchTurnedOnDoesNotKeepItsOldZero)
{
    test::TempFolder folder;
    const auto file = folder / "config.xml";
    TLiveImageProperties live;
    TGraphConfig config = panelConfig();
    // The first write stores WantCapture and WantBitmaps as 0. Since a switch that is on is not
    // written, the second write has to remove those attributes; left in place, they would turn the
    // switches off again at the next read.
    WriteCaptureDeviceSection(file, live, config);
    config.WantCapture = true;
    config.WantBitmaps = true;
    WriteCaptureDeviceSection(file, live, config);
    TGraphConfig read;
    ReadCaptureDeviceSection(file, live, read);
    EXPECT_EQ(read, config);
    EXPECT_EQ(fileText(file).find("WantCapture"), std::string::npos);
}

TEST(CaptureDeviceSection, NameWithBlanksAndQuotesComesBackUnchanged)
{
    test::TempFolder folder;
    const auto file = folder / "config.xml";
    TGraphConfig config = panelConfig();
    // Blanks, a comma and double quotes are what the comma text has to quote, and here the name
    // also passes through an XML attribute.
    config.VCapSource = "USB 2.0 \"Video\" Capture, (2)";
    WriteCaptureDeviceSection(file, TLiveImageProperties{}, config);
    TLiveImageProperties live;
    TGraphConfig read;
    ReadCaptureDeviceSection(file, live, read);
    EXPECT_EQ(read.VCapSource, config.VCapSource);
}

} // namespace
} // namespace pixmira
