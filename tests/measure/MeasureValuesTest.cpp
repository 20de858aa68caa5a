/*
 * Checks the list of measured lengths and the table made from it, with no window involved. Lengths
 * go into TMeasureValues in micrometres; TMeasureGrid::Rebuild then turns the list and a display
 * unit into cell texts. Row 0 of the grid holds the headers, so value n sits in row n, with the
 * statistics beside the values in columns 5 to 7. The decimal separator is shared state, which
 * scope objects change for the length of a block.
 */
#include "measure/MeasureValues.h"

#include "TestSupport.h"
#include "config/NumberText.h"
#include "measure/MeasureGrid.h"

#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>

using namespace pixmira;

namespace {

// The list is a QObject, which can be neither copied nor moved, so the filled list is handed back
// through a pointer.
std::unique_ptr<TMeasureValues> NewValues(std::initializer_list<double> lengths)
{
    auto values = std::make_unique<TMeasureValues>();
    for (double length : lengths)
        values->Add(length, TMyColor{0x000080});
    return values;
}

} // namespace

TEST(MeasureValues, StatisticsOfThreeValues)
{
    // The owner needs a name: a reference bound straight to *NewValues(...) would dangle after
    // this statement.
    const auto valuesOwner = NewValues({10, 20, 30});
    const auto& values = *valuesOwner;
    EXPECT_EQ(values.Count(), 3);
    EXPECT_DOUBLE_EQ(values.Sum(), 60);
    EXPECT_DOUBLE_EQ(values.Average(), 20);
    EXPECT_NEAR(values.Deviation(), std::sqrt(200.0 / 3), 1e-12); // population deviation, 8.165

    TMeasureValues empty;
    EXPECT_EQ(empty.Average(), 0);
    EXPECT_EQ(empty.Deviation(), 0);
}

TEST(MeasureValues, ValuesAreKeptAsThreeDecimalTexts)
{
    {
        // The comma shows in the text only. Value still gives a number, and it is the rounded
        // 1234.568, not the 1234.5678 that was added.
        test::DecimalSeparatorScope comma(',');
        const auto valuesOwner = NewValues({1234.5678});
        const auto& values = *valuesOwner;
        EXPECT_EQ(values.Text(0), "1234,568");
        EXPECT_DOUBLE_EQ(values.Value(0), 1234.568);
    }
    const auto valuesOwner = NewValues({1234.5678, 0.0004});
    const auto& values = *valuesOwner;
    EXPECT_EQ(values.Text(0), "1234.568");
    EXPECT_EQ(values.Text(1), "0.000");
}

TEST(MeasureValues, EveryChangeMarksTheValuesModifiedAndNotifies)
{
    TMeasureValues values;
    QSignalSpy changed(&values, &TMeasureValues::OnValuesChanged);
    bool modifiedWhenNotified = false;
    // The slot runs inside the emit, so it sees whether the modified flag was already set when the
    // signal went out.
    QObject::connect(&values, &TMeasureValues::OnValuesChanged,
                     [&](QObject* sender) { modifiedWhenNotified = sender == &values && values.ValuesModified(); });
    EXPECT_FALSE(values.ValuesModified());

    values.Add(10, TMyColor{1});
    EXPECT_TRUE(modifiedWhenNotified);
    // Reset before the next change, so that the check after it proves that this change set the
    // flag again.
    values.SetValuesModified(false);
    values.DeleteLast();
    EXPECT_TRUE(values.ValuesModified());
    values.SetValuesModified(false);
    values.Clear();
    EXPECT_TRUE(values.ValuesModified());
    EXPECT_EQ(changed.count(), 3);

    values.DeleteLast(); // nothing to delete: no change, no notification
    values.Delete(5);
    EXPECT_EQ(changed.count(), 4 - 1);
}

TEST(MeasureGrid, ResetTableHasHeadersLabelsAndThirtyRows)
{
    TMeasureGrid grid;
    // The temporary list is gone after this statement, so the grid must hold its own texts. The 30
    // rows are the header and 29 rows for values.
    grid.Rebuild(TMeasureValues(), TDisplayUnits::Micrometres());
    ASSERT_EQ(grid.RowCount(), 30);
    const char* header[] = {"Number", "Value", "Units", "Description", "", "", "Value", "Units"};
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(grid.At(0, c).Text, header[c]);
    EXPECT_EQ(grid.At(1, 5).Text, "Number of measurements");
    EXPECT_EQ(grid.At(2, 5).Text, "Average value");
    EXPECT_EQ(grid.At(3, 5).Text, "Deviation");
    EXPECT_EQ(grid.At(2, 7).Text, "\u00b5m");
    EXPECT_EQ(grid.At(3, 7).Text, "\u00b5m");
    // No values: the statistics stay empty.
    EXPECT_EQ(grid.At(1, 6).Text, "");
    EXPECT_EQ(grid.At(2, 6).Text, "");
    EXPECT_EQ(grid.SelectedRow(), 1);
}

TEST(MeasureGrid, ValuesAndStatisticsInBothUnits)
{
    const auto valuesOwner = NewValues({10, 20, 30});
    const auto& values = *valuesOwner;
    // The texts for 10, 20, 30: the average 20 is padded to " 20.0", or is 20 / 1000 = 0.020 in
    // millimetres; the deviation 8.165 gives "  8.2" or 0.008.
    struct Case {
        TDisplayUnits units;
        char separator;
        const char* second;
        const char* average;
        const char* deviation;
    } cases[] = {
        {TDisplayUnits::Micrometres(), '.', " 20.0", " 20.0", "  8.2"},
        {TDisplayUnits::Millimetres(), '.', "0.020", "0.020", "0.008"},
        {TDisplayUnits::Millimetres(), ',', "0,020", "0,020", "0,008"},
    };
    for (const auto& k : cases) {
        test::DecimalSeparatorScope separator(k.separator);
        TMeasureGrid grid;
        grid.Rebuild(values, k.units);
        EXPECT_EQ(grid.At(2, 0).Text, "2");
        EXPECT_EQ(grid.At(2, 1).Text, k.second);
        EXPECT_EQ(grid.At(2, 2).Text, k.units.Text);
        EXPECT_EQ(grid.At(2, 1).Colour, TMyColor{0x000080});
        EXPECT_FALSE(grid.At(2, 0).Colour.has_value());
        EXPECT_EQ(grid.At(1, 6).Text, "3");
        EXPECT_EQ(grid.At(2, 6).Text, k.average);
        EXPECT_EQ(grid.At(3, 6).Text, k.deviation);
        EXPECT_EQ(grid.At(3, 7).Text, k.units.Text);
        EXPECT_EQ(grid.SelectedRow(), 3);
    }

    TMeasureGrid grid;
    // 1234.5678 is wider than the five places of the padding, so nothing is put in front or cut
    // off.
    grid.Rebuild(*NewValues({1234.5678}), TDisplayUnits::Micrometres());
    EXPECT_EQ(grid.At(1, 1).Text, "1234.6");
    grid.Rebuild(*NewValues({1234.5678}), TDisplayUnits::Millimetres());
    EXPECT_EQ(grid.At(1, 1).Text, "1.235");
}

TEST(MeasureGrid, RowsGrowPastTheResetSizeAndRebuildDropsDescriptions)
{
    TMeasureValues values;
    // 31 values and the header need 32 rows, more than the 30 of an empty grid.
    for (int i = 0; i < 31; ++i)
        values.Add(i + 1, TMyColor{0});
    TMeasureGrid grid;
    grid.Rebuild(values, TDisplayUnits::Micrometres());
    EXPECT_EQ(grid.RowCount(), 32);
    EXPECT_EQ(grid.At(31, 0).Text, "31");
    EXPECT_EQ(grid.At(31, 1).Text, " 31.0");

    grid.SetText(5, TMeasureGrid::kDescriptionColumn, "nucleus");
    grid.Rebuild(values, TDisplayUnits::Micrometres());
    EXPECT_EQ(grid.At(5, TMeasureGrid::kDescriptionColumn).Text, "");
}

TEST(MeasureGrid, ColumnWidthsFollowTheShares)
{
    // 30 is taken off the width first, and the shares apply to the rest: 1030 leaves 1000, of
    // which 0.35 is 350.
    const auto widths = TMeasureGrid::ColumnWidths(1030);
    EXPECT_EQ(widths, (std::array<int, 8>{70, 100, 70, 350, 50, 180, 110, 70}));
    // 0.35 * 105 = 36.75 -> 37; 0.05 * 105 = 5.25 -> 5; halves go to even.
    EXPECT_EQ(TMeasureGrid::ColumnWidths(135)[3], 37);
    EXPECT_EQ(TMeasureGrid::ColumnWidths(80)[4], 2); // 2.5 -> 2
    EXPECT_EQ(TMeasureGrid::ColumnWidths(10)[3], 0); // never negative
}
