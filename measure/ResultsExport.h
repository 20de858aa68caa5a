#pragma once
// Export of the results table: a ";"-separated text file that spreadsheets
// open as columns, and an .xlsx workbook. Both write every row of the table,
// the header row and the empty rows too, at the same places as in the table.
// Files are replaced atomically: a failed export leaves any earlier file as
// it was.

#include "measure/MeasureGrid.h"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace pixmira {

// The chosen file name with its extension replaced ("results.xls" and
// "results" both become "results.txt" for ".txt").
std::filesystem::path WithExtension(std::filesystem::path chosen, const std::string& extension);

// Text form: for each row, each cell's text followed by ";", then CR LF.
// Texts are UTF-8.
std::string ResultsAsText(const TMeasureGrid& grid);

// Writes ResultsAsText to `path`. Throws FileError.
void ExportResultsText(const TMeasureGrid& grid, const std::filesystem::path& path);

// Writes an .xlsx workbook with one worksheet: table cell (r, c), counted
// from 0, goes to worksheet row r + 1, column c + 1 (A1 for the first). A
// cell whose text reads as a number is written as that number with as many
// decimals shown as the table shows, other cells as text; value cells keep
// their colour. The count, average and deviation are formulas over the value
// column, stored with the table's values as their results so that readers
// which do not recalculate see the same numbers. Throws FileError when the
// workbook cannot be written.
void ExportResultsWorkbook(const TMeasureGrid& grid, const std::filesystem::path& path);

} // namespace pixmira
