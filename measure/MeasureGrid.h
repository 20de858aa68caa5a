#pragma once
// The cells of the results table: row 0 holds the headers, rows 1 ... the
// measured values (number, value, units, description), and the right-hand
// part the count, average and deviation. The results window shows these
// cells and the exports write them, so both always agree.

#include "measure/MeasureValues.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace pixmira {

// How lengths are shown: the unit text, the value format ("%5.1f" for µm,
// "%5.3f" for mm) and the divisor applied to the stored µm.
struct TDisplayUnits {
    std::string Text = "\u00b5m";
    int Decimals = 1;
    double Divisor = 1;

    static TDisplayUnits Micrometres() { return {"\u00b5m", 1, 1}; }
    static TDisplayUnits Millimetres() { return {"mm", 3, 1000}; }
    static TDisplayUnits ForOption(bool unitsMM) { return unitsMM ? Millimetres() : Micrometres(); }
    bool IsMillimetres() const { return Divisor != 1; }

    // A length in µm in these units and format, padded to five characters.
    std::string Format(double micrometres) const;
};

class TMeasureGrid {
public:
    static constexpr int kColumns = 8;
    static constexpr int kResetRows = 30;
    // Column shares of the grid width in percent.
    static constexpr std::array<int, kColumns> kColumnShare = {7, 10, 7, 35, 5, 18, 11, 7};
    // The only column the user types into.
    static constexpr int kDescriptionColumn = 3;

    struct Cell {
        std::string Text;
        std::optional<TMyColor> Colour; // drawn in this colour, black otherwise
    };

    TMeasureGrid() { Reset(TDisplayUnits::Micrometres()); }

    // Empties every cell, sets 30 rows, writes the headers, the labels of the
    // statistics and their units.
    void Reset(const TDisplayUnits& units);
    // Reset, then one row per value and the statistics. Descriptions are lost.
    void Rebuild(const TMeasureValues& values, const TDisplayUnits& units);

    int RowCount() const { return static_cast<int>(cells_.size()); }
    const Cell& At(int row, int column) const { return cells_.at(static_cast<std::size_t>(row)).at(column); }
    void SetText(int row, int column, std::string text);

    // Number of measured values shown in rows 1 ... ValueCount().
    int ValueCount() const { return valueCount_; }
    // The row selected after a reset or rebuild: that of the last value, or 1.
    int SelectedRow() const { return valueCount_ > 0 ? valueCount_ : 1; }

    // Column widths for a grid `gridWidth` pixels wide: (width - 30) / 100 *
    // share, rounded to the nearest integer (halves to even).
    static std::array<int, kColumns> ColumnWidths(int gridWidth);

private:
    std::vector<std::array<Cell, kColumns>> cells_;
    int valueCount_ = 0;
};

} // namespace pixmira
