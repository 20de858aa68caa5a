/*
 * Writes the table of measurement results either as semicolon-separated text or as an Excel
 * workbook. Both exports hand their output to writeFileAtomically, the text as a finished string
 * and the workbook through a callback that fills a temporary file. The workbook is built cell by
 * cell: text that parses as a number becomes a numeric cell showing the same decimals, and the
 * statistics become formulas over the value column. Failures surface as FileError, and the
 * workbook has to be closed before the callback returns, because closing writes the file.
 */
#include "ResultsExport.h"

#include "common/AtomicFile.h"
#include "config/NumberText.h"

#include <map>
#include <optional>
#include <xlsxwriter.h>

namespace pixmira {

// Replaces what follows the last dot of the file name, or appends if there is none; the extension
// may come with or without its own dot.
std::filesystem::path WithExtension(std::filesystem::path chosen, const std::string& extension)
{
    chosen.replace_extension(extension);
    return chosen;
}

// The semicolon ends a cell rather than standing between two, so the last cell of a row has one
// too: cells "a" and "b" give "a;b;" before the line break.
std::string ResultsAsText(const TMeasureGrid& grid)
{
    std::string text;
    for (int r = 0; r < grid.RowCount(); ++r) {
        for (int c = 0; c < TMeasureGrid::kColumns; ++c) {
            text += grid.At(r, c).Text;
            text += ';';
        }
        text += "\r\n";
    }
    return text;
}

void ExportResultsText(const TMeasureGrid& grid, const std::filesystem::path& path)
{
    writeFileAtomically(path, ResultsAsText(grid));
}

namespace {

// Decimals shown in a numeric text ("  20.0" has 1, "3" has 0).
int DecimalsOf(const std::string& text)
{
    const auto separator = text.find_first_of(".,");
    if (separator == std::string::npos)
        return 0;
    // Counting stops at the first character that is no digit, so an exponent does not add to the
    // decimals: "1.5e3" gives 1.
    int decimals = 0;
    for (auto i = separator + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        ++decimals;
    return decimals;
}

// Formats are owned by the workbook; one per colour and number of decimals.
class FormatCache {
public:
    explicit FormatCache(lxw_workbook* workbook) : workbook_(workbook) {}

    // Returns the same format for the same colour, decimals and weight, so a large table does not
    // add one format per cell. The pointers stay valid only until the workbook is closed.
    lxw_format* Get(std::optional<TMyColor> colour, int decimals, bool bold)
    {
        // -1 is the key for a cell without a colour, which keeps the workbook's default font
        // colour.
        const auto key = std::make_tuple(colour ? static_cast<std::int64_t>(colour->Color) : -1, decimals, bold);
        const auto found = formats_.find(key);
        if (found != formats_.end())
            return found->second;
        lxw_format* format = workbook_add_format(workbook_);
        if (colour)
            format_set_font_color(format, colour->Rgb());
        // Two decimals give the pattern "0.00", so 1.50 keeps its last zero in the sheet. Without
        // decimals the general number format stays.
        if (decimals > 0) {
            std::string pattern = "0.";
            pattern.append(static_cast<std::size_t>(decimals), '0');
            format_set_num_format(format, pattern.c_str());
        }
        if (bold)
            format_set_bold(format);
        formats_.emplace(key, format);
        return format;
    }

private:
    lxw_workbook* workbook_;
    std::map<std::tuple<std::int64_t, int, bool>, lxw_format*> formats_;
};

// Closes the workbook when an exception leaves WriteWorkbook early. The normal path takes the
// pointer out first and closes by hand, since a destructor could not report the error.
struct WorkbookCloser {
    lxw_workbook* workbook = nullptr;
    ~WorkbookCloser()
    {
        // Closing is what writes the file; on the error path it only frees.
        if (workbook)
            workbook_close(workbook);
    }
};

std::string ColumnRange(int column, int firstRow, int lastRow)
{
    char range[64];
    lxw_rowcol_to_range(range, static_cast<lxw_row_t>(firstRow), static_cast<lxw_col_t>(column),
                        static_cast<lxw_row_t>(lastRow), static_cast<lxw_col_t>(column));
    return range;
}

// fileName is the file actually written, while shownName is used only in error messages, so that
// the user sees the chosen path and not the temporary one.
void WriteWorkbook(const TMeasureGrid& grid, const std::string& fileName, const std::string& shownName)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    WorkbookCloser closer{workbook_new_opt(fileName.c_str(), &options)};
    lxw_workbook* workbook = closer.workbook;
    if (!workbook)
        throw FileError("Cannot write the workbook " + shownName);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    if (!sheet)
        throw FileError("Cannot write the workbook " + shownName);

    FormatCache formats(workbook);
    // Row 0 holds the headings, so the values fill rows 1 to ValueCount() of column 1, counted
    // from 0. Five values give the range B2:B6.
    const int values = grid.ValueCount();
    // The statistics in column 6 are formulas over the value column.
    const std::string valueRange = values > 0 ? ColumnRange(1, 1, values) : std::string();
    const std::map<int, std::string> statisticFormulas = {
        {1, "=COUNT(" + valueRange + ")"},
        {2, "=AVERAGE(" + valueRange + ")"},
        {3, "=STDEVP(" + valueRange + ")"},
    };

    lxw_error error = LXW_NO_ERROR;
    // The first failed write ends both loops, so its error code is still there for the check
    // below.
    for (int r = 0; r < grid.RowCount() && error == LXW_NO_ERROR; ++r) {
        for (int c = 0; c < TMeasureGrid::kColumns && error == LXW_NO_ERROR; ++c) {
            const auto& cell = grid.At(r, c);
            // An empty cell with a colour is not skipped, so its format still reaches the sheet.
            if (cell.Text.empty() && !cell.Colour)
                continue;
            // Worksheet rows and columns count from 1 where the table's count
            // from 0; libxlsxwriter counts both from 0.
            const auto row = static_cast<lxw_row_t>(r);
            const auto column = static_cast<lxw_col_t>(c);
            const auto number = parseNumber(cell.Text);
            if (number) {
                lxw_format* format = formats.Get(cell.Colour, DecimalsOf(cell.Text), false);
                const auto formula = statisticFormulas.find(r);
                // Only rows 1 to 3 of column 6, cells G2 to G4, become formulas, and only when
                // there are values to refer to. The number from the table is stored as the
                // formula's result, for programs that show a workbook without recalculating it.
                if (c == 6 && values > 0 && formula != statisticFormulas.end())
                    error = worksheet_write_formula_num(sheet, row, column, formula->second.c_str(), format, *number);
                else
                    error = worksheet_write_number(sheet, row, column, *number, format);
            } else {
                // Text in the first row is bold, as it holds the headings.
                lxw_format* format = formats.Get(cell.Colour, 0, r == 0);
                error = worksheet_write_string(sheet, row, column, cell.Text.c_str(), format);
            }
        }
    }
    if (error != LXW_NO_ERROR)
        throw FileError("Cannot write the workbook " + shownName + ": " + lxw_strerror(error));

    // Column widths roughly in the table's proportions.
    for (int c = 0; c < TMeasureGrid::kColumns; ++c)
        worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                             TMeasureGrid::kColumnShare[c] * 1.1 + 4, nullptr);

    // workbook_close frees the workbook even when it fails, so the closer must let go first or it
    // would close it a second time. Write errors such as a full disk may only show up in this
    // call, hence the check.
    closer.workbook = nullptr;
    error = workbook_close(workbook);
    if (error != LXW_NO_ERROR)
        throw FileError("Cannot write the workbook " + shownName + ": " + lxw_strerror(error));
}

} // namespace

void ExportResultsWorkbook(const TMeasureGrid& grid, const std::filesystem::path& path)
{
    // libxlsxwriter writes the file itself, by name: it writes the temporary
    // file that replaces the target once it is complete.
    writeFileAtomically(
        path, [&](const std::filesystem::path& temporary) { WriteWorkbook(grid, temporary.string(), path.string()); });
}

} // namespace pixmira
