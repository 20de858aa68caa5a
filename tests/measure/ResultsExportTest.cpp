/*
 * Checks the two exports of the results grid, semicolon-separated text and an xlsx workbook, by
 * reading the files back with Python's csv module and openpyxl. GridOf fills a grid from lengths
 * and colours, and the exports then work from that grid. The remaining tests cover how files are
 * replaced: a failed export must leave the earlier file intact, and a successful one must keep its
 * permission bits.
 */
#include "measure/ResultsExport.h"

#include "TestSupport.h"
#include "common/AtomicFile.h"
#include "measure/MeasureGrid.h"
#include "tests/common/FileSizeLimit.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace pixmira;

namespace {

// Lengths are given in micrometres whatever the display units; the units passed to Rebuild decide
// how the grid shows them.
TMeasureGrid GridOf(std::initializer_list<std::pair<double, std::uint32_t>> values, const TDisplayUnits& units)
{
    TMeasureValues list;
    for (const auto& [length, colour] : values)
        list.Add(length, TMyColor{colour});
    TMeasureGrid grid;
    grid.Rebuild(list, units);
    return grid;
}

} // namespace

TEST(MeasureResultsExport, ExtensionIsReplaced)
{
    // Only the last extension is replaced, so "a.b.txt" keeps its "a.b", and a name without one
    // gains it.
    EXPECT_EQ(WithExtension("/r/noname.xls", ".txt"), "/r/noname.txt");
    EXPECT_EQ(WithExtension("/r/noname", ".xlsx"), "/r/noname.xlsx");
    EXPECT_EQ(WithExtension("/r/a.b.txt", ".xlsx"), "/r/a.b.xlsx");
}

TEST(MeasureResultsExport, TextOfAnEmptyTableIsThirtyLinesOfEightCells)
{
    TMeasureGrid grid;
    const std::string text = ResultsAsText(grid);
    std::string expected = "Number;Value;Units;Description;;;Value;Units;\r\n"
                           ";;;;;Number of measurements;;;\r\n"
                           ";;;;;Average value;;\u00b5m;\r\n"
                           ";;;;;Deviation;;\u00b5m;\r\n";
    // Rows 0 to 3 hold the header and the three statistics, so 26 blank rows make up the 30. Every
    // cell is followed by a semicolon, the last one too.
    for (int i = 4; i < 30; ++i)
        expected += ";;;;;;;;\r\n";
    EXPECT_EQ(text, expected);
}

TEST(MeasureResultsExport, TextFileOpensAsColumnsInASpreadsheetReader)
{
    test::TempFolder folder;
    // The mean is 20 and the deviation is that of a whole population: the square root of (100 + 0
    // + 100) / 3 is 8.16, shown as 8.2. Dividing by n - 1 would give 10.0.
    auto grid = GridOf({{10, 0x000080}, {20, 0x008000}, {30, 0xFF0000}}, TDisplayUnits::Micrometres());
    // Row 0 is the header, so row 1 is the first measurement.
    grid.SetText(1, TMeasureGrid::kDescriptionColumn, "nucleus");
    const auto path = folder / "results.txt";
    ExportResultsText(grid, path);

    // Python's csv module reads it as a spreadsheet's text import does.
    const std::string script = "import csv\n"
                               "rows = list(csv.reader(open(r'" +
                               path.string() +
                               "', newline='', encoding='utf-8'), delimiter=';'))\n"
                               "print(len(rows), set(len(r) for r in rows))\n"
                               "for r in rows[:4]: print('|'.join(r))\n"
                               "print(sum(float(r[1]) for r in rows[1:4]), float(rows[2][6]))\n";
    // The script's float() calls accept the padding blanks of " 10.0" but fail on a decimal comma,
    // so a non-zero status also shows numbers that cannot be read.
    int status = 0;
    const std::string result = test::RunPython(script, &status);
    ASSERT_EQ(status, 0) << result;
    // Each line ends with ";", so a reader sees a ninth, empty column.
    EXPECT_EQ(result, "30 {9}\n"
                      "Number|Value|Units|Description|||Value|Units|\n"
                      "1| 10.0|\u00b5m|nucleus||Number of measurements|3||\n"
                      "2| 20.0|\u00b5m|||Average value| 20.0|\u00b5m|\n"
                      "3| 30.0|\u00b5m|||Deviation|  8.2|\u00b5m|\n"
                      "60.0 20.0\n");
}

TEST(MeasureResultsExport, WorkbookReadsBackWithTheSameNumbersColoursAndFormulas)
{
    test::TempFolder folder;
    test::DecimalSeparatorScope comma(','); // numbers stay numbers with a decimal comma
    const auto grid = GridOf({{10, 0x000080}, {20.25, 0x008000}, {1234.5678, 0xFF0000}}, TDisplayUnits::Millimetres());
    const auto path = folder / "results.xlsx";
    ExportResultsWorkbook(grid, path);

    // The workbook is loaded twice because openpyxl does not calculate formulas. With data_only it
    // returns the results stored beside them, which the export must therefore write itself;
    // without it, it returns the formula text.
    const std::string script = R"(
import openpyxl
path = r')" + path.string() + R"('
ws = openpyxl.load_workbook(path, data_only=True).worksheets[0]
print(ws.max_row, ws.max_column)
print([ws.cell(1, c).value for c in range(1, 9)])
for r in (2, 3, 4):
    print([ws.cell(r, c).value for c in range(1, 9)])
for r in (2, 3, 4):
    cell = ws.cell(r, 2)
    print(type(cell.value).__name__, cell.font.color.rgb, cell.number_format)
print(type(ws.cell(2, 1).value).__name__, ws.cell(5, 2).value)
formulas = openpyxl.load_workbook(path).worksheets[0]
print([formulas.cell(r, 7).value for r in (2, 3, 4)])
)";
    int status = 0;
    const std::string result = test::RunPython(script, &status);
    ASSERT_EQ(status, 0) << result;
    // Lengths are stored rounded to the three decimals shown: 20.25 µm becomes 0.02 mm. Unlike the
    // text file, the sheet ends after the last measurement. Font colours read as alpha, red,
    // green, blue, so 0x000080 with red in its low byte comes back as FF800000. STDEVP is the
    // population deviation, in line with the text export.
    EXPECT_EQ(result, "4 8\n"
                      "['Number', 'Value', 'Units', 'Description', None, None, 'Value', 'Units']\n"
                      "[1, 0.01, 'mm', None, None, 'Number of measurements', 3, None]\n"
                      "[2, 0.02, 'mm', None, None, 'Average value', 0.422, 'mm']\n"
                      "[3, 1.235, 'mm', None, None, 'Deviation', 0.575, 'mm']\n"
                      "float FF800000 0.000\n"
                      "float FF008000 0.000\n"
                      "float FF0000FF 0.000\n"
                      "int None\n"
                      "['=COUNT(B2:B4)', '=AVERAGE(B2:B4)', '=STDEVP(B2:B4)']\n");
}

TEST(MeasureResultsExport, AFailedExportLeavesTheEarlierFileAndNoTemporaryFile)
{
    test::TempFolder folder;
    const auto grid = GridOf({{10, 0}}, TDisplayUnits::Micrometres());
    const auto workbook = folder / "results.xlsx";
    const auto text = folder / "results.txt";
    // Both files must exist before the limit applies, so that there is earlier content to lose.
    writeFileAtomically(workbook, std::string("earlier"));
    writeFileAtomically(text, std::string("earlier"));

    {
        // A disk that fills up: writes beyond 100 bytes fail (EFBIG).
        test::FileSizeLimit limit(100);
        // Even a nearly empty text export exceeds the limit: 30 lines of at least 10 bytes make
        // 300. Both kinds must report the failed write as a FileError.
        EXPECT_THROW(ExportResultsWorkbook(grid, workbook), FileError);
        EXPECT_THROW(ExportResultsText(grid, text), FileError);
    }

    EXPECT_EQ(readWholeFile(workbook), "earlier");
    EXPECT_EQ(readWholeFile(text), "earlier");
    // Two entries are the two earlier files, so neither failed export left a temporary file
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);

    // A missing folder is reported and not created.
    EXPECT_THROW(ExportResultsWorkbook(grid, folder / "missing" / "results.xlsx"), FileError);
}

// Exporting the workbook over a private (0600) results file left it 0644,
// readable by everyone, where the text export kept 0600: both exports now
// replace a file the same way, keeping its permission bits.
TEST(MeasureResultsExport, WorkbookExportOverPrivateFileKeepsItPrivate)
{
    test::TempFolder folder;
    const auto grid = GridOf({{10, 0}}, TDisplayUnits::Micrometres());
    const auto workbook = folder / "results.xlsx";
    const auto text = folder / "results.txt";
    for (const auto& file : {workbook, text}) {
        writeFileAtomically(file, std::string("earlier"));
        // The mode is set after the file is written, so it is the existing file's bits that the
        // exports have to carry over.
        std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    ExportResultsWorkbook(grid, workbook);
    ExportResultsText(grid, text);
    const auto modeOf = [](const std::filesystem::path& file) {
        return std::filesystem::status(file).permissions() & std::filesystem::perms::mask;
    };
    const auto privateMode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    EXPECT_EQ(modeOf(workbook), privateMode);
    EXPECT_EQ(modeOf(text), privateMode);
    // Without this check an export that wrote nothing would pass the permission checks above.
    EXPECT_NE(readWholeFile(workbook), "earlier");

    // New files of both kinds get the same permissions.
    ExportResultsWorkbook(grid, folder / "new.xlsx");
    ExportResultsText(grid, folder / "new.txt");
    // The modes are compared with each other and not with a fixed value, because the permissions
    // of a new file depend on the umask of the process.
    EXPECT_EQ(modeOf(folder / "new.xlsx"), modeOf(folder / "new.txt"));
}
