/*
 * Fills the table's cells as text. Rebuild starts from Reset, so old values, descriptions and
 * extra rows are gone before the values are written in list order and the statistics follow.
 * Measured lengths pass through TDisplayUnits::Format, which keeps the numbers in step with the
 * unit texts beside them.
 */
#include "MeasureGrid.h"

#include "config/NumberText.h"

#include <algorithm>
#include <cmath>

namespace pixmira {

std::string TDisplayUnits::Format(double micrometres) const
{
    return formatFixed(micrometres / Divisor, 5, Decimals);
}

void TMeasureGrid::Reset(const TDisplayUnits& units)
{
    cells_.assign(kResetRows, {});
    valueCount_ = 0;
    // The table's texts are English in every language of the program.
    const char* headers[kColumns] = {"Number", "Value", "Units", "Description", "", "", "Value", "Units"};
    for (int c = 0; c < kColumns; ++c)
        cells_[0][c].Text = headers[c];
    cells_[1][5].Text = "Number of measurements";
    cells_[2][5].Text = "Average value";
    cells_[3][5].Text = "Deviation";
    cells_[2][7].Text = units.Text;
    cells_[3][7].Text = units.Text;
}

void TMeasureGrid::Rebuild(const TMeasureValues& values, const TDisplayUnits& units)
{
    Reset(units);
    for (int i = 0; i < values.Count(); ++i) {
        const auto row = static_cast<std::size_t>(i + 1);
        // Reset leaves rows 1 to 29 for values, so the 30th value, at i = 29, is the first to
        // append a row.
        if (row >= cells_.size())
            cells_.emplace_back();
        cells_[row][0].Text = std::to_string(i + 1);
        cells_[row][1].Text = units.Format(values.Value(i));
        cells_[row][1].Colour = values.Colour(i);
        cells_[row][2].Text = units.Text;
    }
    valueCount_ = values.Count();
    if (valueCount_ > 0) {
        cells_[1][6].Text = std::to_string(valueCount_);
        cells_[2][6].Text = units.Format(values.Average());
        cells_[3][6].Text = units.Format(values.Deviation());
    }
}

void TMeasureGrid::SetText(int row, int column, std::string text)
{
    cells_.at(static_cast<std::size_t>(row)).at(column).Text = std::move(text);
}

std::array<int, TMeasureGrid::kColumns> TMeasureGrid::ColumnWidths(int gridWidth)
{
    std::array<int, kColumns> widths{};
    // At a width of 230 the 35 percent column gets 70 pixels; below 30 the product is negative and
    // the clamp gives 0.
    for (int c = 0; c < kColumns; ++c)
        widths[c] = std::max(0, static_cast<int>(std::nearbyint((gridWidth - 30) / 100.0 * kColumnShare[c])));
    return widths;
}

} // namespace pixmira
