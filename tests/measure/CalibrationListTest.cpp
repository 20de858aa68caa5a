/*
 * Checks the calibration list against real config.xml files in temporary folders: what is written,
 * what is read back, which calibration is current after adding, selecting and deleting, and what
 * becomes of unusable stored entries. Several tests fill one list, save it and open a second list
 * on the same path, so that the values reach the checks only through the file. A list that is not
 * empty also saves when it is destroyed, which is why the filling list often sits in an inner
 * block that ends before the second one opens.
 */
#include "measure/CalibrationList.h"

#include "TestSupport.h"
#include "common/AtomicFile.h"
#include "config/XMLConfigFile.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace pixmira;

namespace {

// The pairs are {magnification, pixel size}, while AddMagnification takes the pixel size first.
// The order of the pairs matters beyond sorting: the first one added becomes the active
// magnification, so {{40, 0.225}, {10, 0.9}} starts with 40 active.
std::unique_ptr<TCalibration> MakeCalibration(const std::string& name,
                                              std::initializer_list<std::pair<double, double>> entries)
{
    auto calibration = std::make_unique<TCalibration>(name);
    for (const auto& [magnification, pixelSize] : entries)
        calibration->AddMagnification(false, pixelSize, magnification);
    return calibration;
}

// Returns the names in list order, so that one comparison checks count, order and spelling
// together.
std::vector<std::string> Names(const TCalibrationList& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i)
        names.push_back(list.Item(i).Name);
    return names;
}

} // namespace

TEST(MeasureCalibrationList, SavedCalibrationsLoadBackWithTheirFileForm)
{
    test::TempFolder folder;
    const auto path = folder / "config.xml";
    {
        TCalibrationList list(path);
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(list.Current(), nullptr);
        // The entries are handed over as 40, 10, 20 on purpose: the file below must show them
        // sorted by magnification.
        ASSERT_TRUE(list.AddCalibration(MakeCalibration("VX-A - Axio", {{40, 0.225}, {10, 0.9}, {20, 0.45}})));
        ASSERT_TRUE(list.AddCalibration(MakeCalibration("VX-C - Bino", {{4, 2.5}})));
        // Replaces the 40 that became active as the first entry, so the stored 20 can only come
        // from this choice.
        list.Item(0).ActiveMagnification = 20;
        list.Item(1).Units = 7;
        // Selecting ignores case, but the file must carry the calibration's own spelling, 'VX-C -
        // Bino', and not the text used to select it.
        ASSERT_TRUE(list.SelectCalibration("vx-c - BINO"));
        list.SaveCalibrations();

        // The file is compared byte for byte, including single quotes, CRLF line ends and no line
        // break after the last tag. A change of layout fails here even if the values would still
        // load.
        EXPECT_EQ(readWholeFile(path), "<?xml version='1.0' encoding='ISO-8859-1' ?>\r\n"
                                       "<XML>\r\n"
                                       "  <Pixmira>\r\n"
                                       "    <config>\r\n"
                                       "      <calibrations active='VX-C - Bino'>\r\n"
                                       "        <calibration name='VX-A - Axio' units='0' active='20'>\r\n"
                                       "          <magnification magnification='10' pixelsize='0.9'/>\r\n"
                                       "          <magnification magnification='20' pixelsize='0.45'/>\r\n"
                                       "          <magnification magnification='40' pixelsize='0.225'/>\r\n"
                                       "        </calibration>\r\n"
                                       "        <calibration name='VX-C - Bino' units='7' active='4'>\r\n"
                                       "          <magnification magnification='4' pixelsize='2.5'/>\r\n"
                                       "        </calibration>\r\n"
                                       "      </calibrations>\r\n"
                                       "    </config>\r\n"
                                       "  </Pixmira>\r\n"
                                       "</XML>");
    }
    TCalibrationList list(path);
    ASSERT_EQ(Names(list), (std::vector<std::string>{"VX-A - Axio", "VX-C - Bino"}));
    ASSERT_NE(list.Current(), nullptr);
    EXPECT_EQ(list.Current()->Name, "VX-C - Bino");
    EXPECT_EQ(list.Item(1).Units, 7);
    const TCalibration& axio = list.Item(0);
    ASSERT_EQ(axio.Count(), 3);
    // Index 2 is the largest magnification because entries are kept in ascending order.
    EXPECT_EQ(axio.Item(2).Magnification, 40);
    EXPECT_EQ(axio.Item(2).PixelSize, 0.225);
    // The magnification the user chose stays active across a restart.
    EXPECT_EQ(axio.ActiveMagnification, 20);
}

TEST(MeasureCalibrationList, DecimalCommaFilesLoadOnDecimalPointSystems)
{
    test::TempFolder folder;
    const auto path = folder / "config.xml";
    {
        // Declared before the list and therefore destroyed after it, so the list's save on
        // destruction still writes commas.
        test::DecimalSeparatorScope comma(',');
        TCalibrationList list(path);
        list.AddCalibration(MakeCalibration("VX-A - Axio", {{12.5, 0.5}, {40, 0.1234567890123456}}));
        list.SaveCalibrations();
        EXPECT_NE(readWholeFile(path).find("magnification='12,5' pixelsize='0,5'"), std::string::npos);
    }
    // From here on the decimal point is in force while the file still holds commas. Reading must
    // therefore accept a separator other than the current one.
    test::DecimalSeparatorScope point('.');
    TCalibrationList list(path);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Item(0).Item(0).Magnification, 12.5);
    EXPECT_EQ(list.Item(0).Item(0).PixelSize, 0.5);
    // The value has 16 digits and the file keeps 15, so 0.1234567890123456 comes back as
    // 0.123456789012346. The difference of 4e-16 lies within the tolerance.
    EXPECT_NEAR(list.Item(0).Item(1).PixelSize, 0.1234567890123456, 1e-15); // 15 significant digits
    EXPECT_EQ(list.Item(0).ActiveMagnification, 12.5);
}

TEST(MeasureCalibrationList, LoadingTakesWhatTheFileHolds)
{
    test::TempFolder folder;
    // The cases fix how lenient loading is. An active name that matches nothing falls back to the
    // first calibration, and 'b' finds 'B'. Element names do not matter, a missing name loads as
    // an empty one, and a second 'A' is kept although AddCalibration would refuse it. In the
    // broken file reading stops at the stray brackets, so 'A' survives and 'B' is lost.
    struct Case {
        const char* name;
        const char* body;
        std::vector<std::string> names;
        std::string current;
        double active; // of the first calibration
    } cases[] = {
        {"no section", "<XML><PixmiraPRO><General Profile='1'/></PixmiraPRO></XML>", {}, "", 0},
        {"no calibrations element", "<XML><Pixmira><config/></Pixmira></XML>", {}, "", 0},
        {"stored active 0 selects the smallest",
         "<XML><Pixmira><config><calibrations active='nothing like it'>"
         "<calibration name='A' units='x' active='0'><m magnification='40' pixelsize='0.2'/>"
         "<m magnification='10' pixelsize='0.8'/></calibration>"
         "</calibrations></config></Pixmira></XML>",
         {"A"},
         "A",
         10},
        {"any element names, missing attributes, duplicates",
         "<XML><Pixmira><config><calibrations active='b'>"
         "<item NAME='A'/><calibration/><calibration name='B' active='2,5'><x magnification='2.5' pixelsize='1'/>"
         "</calibration><calibration name='A'/></calibrations></config></Pixmira></XML>",
         {"A", "", "B", "A"},
         "B",
         0},
        {"malformed file keeps what was read",
         "<XML><Pixmira><config><calibrations><calibration name='A'><m magnification='5' pixelsize='1'/>"
         "</calibration><<<<calibration name='B'/>",
         {"A"},
         "A",
         5},
    };
    for (const auto& k : cases) {
        // Each case overwrites the same path. The previous list is destroyed at the end of its
        // pass, so a save of its own comes before this write and cannot disturb the new body.
        const auto path = folder / "config.xml";
        writeFileAtomically(path, std::string(k.body));
        TCalibrationList list(path);
        EXPECT_EQ(Names(list), k.names) << k.name;
        // An empty list has no current calibration. The null pointer is mapped to an empty string
        // so that it can be compared with the table.
        EXPECT_EQ(list.Current() ? list.Current()->Name : std::string(), k.current) << k.name;
        if (list.Count() > 0) {
            EXPECT_EQ(list.Item(0).ActiveMagnification, k.active) << k.name;
            // Holds for units='x' as well as for a missing attribute: both read as 0.
            EXPECT_EQ(list.Item(0).Units, 0) << k.name;
        }
    }
}

// Stored values nan, inf, -1 and 1e308 loaded without a word, and measuring
// at 1e308 burned "inf mm" into a picture. Such an entry is left out, and the
// list names it once for the user; the usable entries load as before.
TEST(MeasureCalibrationList, UnusableStoredEntriesAreDroppedAndNamed)
{
    test::TempFolder folder;
    const auto path = folder / "config.xml";
    // Nine entries, of which only 100 with 0.09 and 5 with 1000000 are usable. The others fail
    // through a pixel size that is zero, negative, not finite or far too large, or through a
    // magnification that is negative or not finite. The usable ones stand last and out of order,
    // so neither the drops before them nor their position may affect them.
    writeFileAtomically(path, std::string("<XML><Pixmira><config><calibrations active='A'>"
                                          "<calibration name='A' active='nan'>"
                                          "<m magnification='10' pixelsize='nan'/>"
                                          "<m magnification='20' pixelsize='inf'/>"
                                          "<m magnification='40' pixelsize='-1'/>"
                                          "<m magnification='60' pixelsize='1e308'/>"
                                          "<m magnification='80' pixelsize='0'/>"
                                          "<m magnification='inf' pixelsize='0.5'/>"
                                          "<m magnification='-4' pixelsize='0.5'/>"
                                          "<m magnification='100' pixelsize='0.09'/>"
                                          "<m magnification='5' pixelsize='1000000'/>"
                                          "</calibration></calibrations></config></Pixmira></XML>"));
    TCalibrationList list(path);
    ASSERT_EQ(list.Count(), 1);
    const TCalibration& a = list.Item(0);
    ASSERT_EQ(a.Count(), 2);
    EXPECT_EQ(a.Item(0).Magnification, 5);
    EXPECT_EQ(a.Item(1).Magnification, 100);
    // "nan" as the active magnification is none: the smallest becomes active.
    EXPECT_EQ(a.ActiveMagnification, 5);

    // Taking hands the entries over and empties the store, so a caller that needs them twice must
    // keep the result.
    const auto dropped = list.TakeDroppedEntries();
    std::vector<double> droppedMagnifications;
    for (const auto& d : dropped) {
        EXPECT_EQ(d.Calibration, "A");
        // The dropped entries come in file order and not sorted, which is why 0 and -4 stand at
        // the end of the expected values.
        droppedMagnifications.push_back(d.Entry.Magnification);
    }
    // Text that is no finite number ("nan", "inf") reads as 0.
    EXPECT_EQ(droppedMagnifications, (std::vector<double>{10, 20, 40, 60, 80, 0, -4}));
    EXPECT_TRUE(list.TakeDroppedEntries().empty()) << "told once";
}

TEST(MeasureCalibrationList, DeletingMovesTheCurrentCalibration)
{
    test::TempFolder folder;
    const auto path = folder / "config.xml";
    {
        TCalibrationList list(path);
        for (const char* name : {"A", "B", "C"})
            list.AddCalibration(MakeCalibration(name, {{10, 1}}));
        list.SelectCalibration("b");
        // The current calibration follows the position: B was at index 1, and once it is gone C
        // has moved to index 1.
        list.DeleteCalibration("B"); // the one now in its place becomes current
        EXPECT_EQ(list.Current()->Name, "C");
        // Deleting ignores case like selecting. C was at the end, so no calibration moves into its
        // place and the current one steps back to A.
        list.DeleteCalibration("c"); // the last: the new last one
        EXPECT_EQ(list.Current()->Name, "A");
        // Adding does not change which calibration is current, so D can be deleted without
        // touching A.
        list.AddCalibration(MakeCalibration("D", {}));
        list.DeleteCalibration("D"); // not current: current stays
        EXPECT_EQ(list.Current()->Name, "A");
        list.DeleteCalibration("nonexistent");
        // This save is the last one that reaches the file. Deleting A afterwards empties the list,
        // and its destructor leaves the file alone, so the second list still finds A.
        list.SaveCalibrations();
        list.DeleteCalibration("A");
        EXPECT_EQ(list.Current(), nullptr);
        EXPECT_EQ(list.Count(), 0);
    } // an empty list is not saved
    TCalibrationList list(path);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"A"}));
}

TEST(MeasureCalibrationList, NamesDifferingInCaseAreSeparateCalibrations)
{
    test::TempFolder folder;
    const auto path = folder / "config.xml";
    {
        TCalibrationList list(path);
        EXPECT_TRUE(list.AddCalibration(MakeCalibration("VX-A - axio", {{10, 1}})));
        EXPECT_TRUE(list.AddCalibration(MakeCalibration("VX-A - Axio", {{20, 2}})));
        // Adding compares names exactly: 'axio' and 'Axio' stand side by side, and only the
        // identical spelling is refused.
        EXPECT_FALSE(list.AddCalibration(MakeCalibration("VX-A - Axio", {{40, 4}})));
        EXPECT_EQ(list.Count(), 2);
        EXPECT_TRUE(list.SelectCalibration("VX-A - AXIO"));
        EXPECT_EQ(list.Current(), &list.Item(0)); // selecting ignores case: the first
        // A name that is not found must leave the current calibration as it was, not clear it.
        EXPECT_FALSE(list.SelectCalibration("VX-B"));
        EXPECT_EQ(list.Current(), &list.Item(0));
    } // saved by the destructor
    TCalibrationList list(path);
    ASSERT_EQ(Names(list), (std::vector<std::string>{"VX-A - axio", "VX-A - Axio"}));
    // One entry in each shows that loading also keeps the two apart. Merged by a comparison that
    // ignores case, one of them would hold both 10 and 20.
    ASSERT_EQ(list.Item(0).Count(), 1);
    ASSERT_EQ(list.Item(1).Count(), 1);
    EXPECT_EQ(list.Item(0).Item(0).Magnification, 10);
    EXPECT_EQ(list.Item(1).Item(0).Magnification, 20);
}

TEST(MeasureCalibrationList, SavingKeepsBranchesWrittenMeanwhile)
{
    test::TempFolder folder;
    const auto path = folder / "config.xml";
    // This list stays alive for the whole test, because its second save has to cope with a file
    // that has changed since its first.
    TCalibrationList list(path);
    list.AddCalibration(MakeCalibration("A", {{10, 1}}));
    list.SaveCalibrations();
    {
        // A second writer puts a branch of its own into the file, and the block ends it before the
        // list saves again.
        TXMLConfigFile other(path, "XML");
        other.OpenKey("PixmiraPRO\\General", true);
        other.WriteValue("Profile", 3);
    }
    list.Item(0).AddMagnification(false, 0.5, 20);
    // The list must take up the file as it is now. If it wrote back the contents it knew from its
    // first save, the Profile value would be lost.
    list.SaveCalibrations();

    TXMLConfigFile check(path, "XML");
    check.AutoSave = false;
    ASSERT_TRUE(check.OpenKey("PixmiraPRO\\General", false));
    EXPECT_EQ(check.ReadInteger("Profile", 0), 3);
    ASSERT_TRUE(check.OpenKey("", false));
    ASSERT_TRUE(check.OpenKey("Pixmira\\config\\calibrations", false));
    EXPECT_EQ(check.ChildCount(), 1); // replaced, not added
    ASSERT_TRUE(check.SelectChild(0));
    // The two children are the magnifications 10 and 20, so the section is not only single but
    // also up to date.
    EXPECT_EQ(check.ChildCount(), 2);
}

// Saved value by value, config.xml went through one complete file per value
// while the calibrations section was rebuilt: a crash in between left a file
// with only some of the calibrations. The save replaces the file once.
TEST(CalibrationList, SaveReplacesTheFileOnceNotValueByValue)
{
    test::TempFolder folder;
    const auto path = folder / "config.xml";
    // The file starts with a branch that does not belong to the calibrations, to show at the end
    // that replacing the whole file still carries it over.
    writeFileAtomically(path, std::string("<XML><PixmiraPRO><General Profile='2'/></PixmiraPRO></XML>"));
    TCalibrationList list(path);
    list.AddCalibration(MakeCalibration("VX-A - Axio", {{10, 0.5}, {20, 0.25}, {40, 0.125}}));
    list.AddCalibration(MakeCalibration("VX-B - Leica", {{5, 1.0}, {10, 0.5}}));

    // Every new config.xml is a temporary file renamed to that name; their
    // names differ, so that the kernel reports each one.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch starts only after the file has been written and the list filled, so that nothing
    // but the save is counted. IN_MOVED_FROM reports the old name of each rename within the
    // folder.
    ASSERT_GE(::inotify_add_watch(watch, folder.path().c_str(), IN_MOVED_FROM), 0);
    list.SaveCalibrations();
    int renames = 0;
    // The buffer is read as inotify_event structures, hence the alignment. Records vary in length:
    // the header is followed by len bytes of name, so the loop has to step by both together.
    alignas(inotify_event) char events[4096];
    // The descriptor does not block, so once all events are taken read returns -1 and the loop
    // ends instead of waiting for another rename.
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
        for (char* at = events; at < events + n;
             at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
            ++renames;
    ::close(watch);
    // Two calibrations with five magnifications between them must still cost a single rename.
    // Saving value by value would give one for each value.
    EXPECT_EQ(renames, 1);

    TCalibrationList saved(path);
    EXPECT_EQ(Names(saved), (std::vector<std::string>{"VX-A - Axio", "VX-B - Leica"}));
    EXPECT_NE(readWholeFile(path).find("Profile='2'"), std::string::npos);
}
