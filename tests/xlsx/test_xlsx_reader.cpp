// Reading workbooks as a spreadsheet program writes them (made here with libxlsxwriter).
#include "support/test_support.h"
#include "xlsx/cell_text.h"
#include "xlsx/xlsx_reader.h"
#include "xlsx/zip_package.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

using namespace tally::xlsx;
using tally::test::TempDir;

namespace {

// Rule-sheet style workbook: a plain first sheet and an active second sheet
// holding every kind of stored value.
std::filesystem::path make_kinds_workbook(const std::filesystem::path& file)
{
    // libxlsxwriter counts rows and columns from 0 and the reader from 1, so writer row 1 is
    // reader row 2 in every check below.
    lxw_workbook* wb = workbook_new(file.c_str());
    lxw_worksheet* first = workbook_add_worksheet(wb, "首页");
    lxw_worksheet* rules = workbook_add_worksheet(wb, "Rules");

    lxw_format* strike = workbook_add_format(wb);
    format_set_font_strikeout(strike);
    lxw_format* builtin_date = workbook_add_format(wb);
    // Built-in format index 14 is a date format; StoredKindsAndTheirText expects is_date for it.
    format_set_num_format_index(builtin_date, 14);
    lxw_format* custom_date = workbook_add_format(wb);
    format_set_num_format(custom_date, "yyyy-mm-dd hh:mm:ss");
    lxw_format* time_only = workbook_add_format(wb);
    format_set_num_format(time_only, "hh:mm:ss");
    lxw_format* chinese_date = workbook_add_format(wb);
    // Built-in index 31 is the format the case table calls a Chinese built-in date format.
    format_set_num_format_index(chinese_date, 31);
    lxw_format* fill = workbook_add_format(wb);
    format_set_bg_color(fill, LXW_COLOR_YELLOW);
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* percent = workbook_add_format(wb);
    format_set_num_format(percent, "0.0%");

    // Column index 2 stays empty, so the header has a gap at column 3 and ends at column 4.
    worksheet_write_string(first, 0, 0, "编码", nullptr);
    worksheet_write_string(first, 0, 1, "名称", nullptr);
    worksheet_write_string(first, 0, 3, "第四", nullptr);

    worksheet_write_string(rules, 0, 0, "header", nullptr);
    worksheet_write_number(rules, 1, 0, 305, nullptr);
    worksheet_write_number(rules, 2, 0, 305.5, nullptr);
    worksheet_write_string(rules, 3, 0, " text with spaces ", nullptr);
    worksheet_write_boolean(rules, 4, 0, 1, nullptr);
    // The cached result 10 is written, yet the reader reports the formula text.
    worksheet_write_formula_num(rules, 5, 0, "=B2*2", nullptr, 10);
    // This formula has no cached value.
    worksheet_write_formula(rules, 6, 0, "=SUM(A2:A3)", nullptr);
    lxw_datetime d1 = {2024, 3, 1, 0, 0, 0};
    worksheet_write_datetime(rules, 7, 0, &d1, builtin_date);
    // 15.25 seconds shows as 15.250000, with six fraction digits.
    lxw_datetime d2 = {2024, 3, 1, 8, 30, 15.25};
    worksheet_write_datetime(rules, 8, 0, &d2, custom_date);
    // A datetime with year, month and day 0 stores a time alone.
    lxw_datetime t = {0, 0, 0, 8, 30, 0};
    worksheet_write_datetime(rules, 9, 0, &t, time_only);
    worksheet_write_datetime(rules, 10, 0, &d1, chinese_date);
    worksheet_write_string(rules, 11, 0, "struck", strike);
    // const_cast is needed because the tuple's string field is a non-const char pointer. The two
    // runs read back joined into one text.
    lxw_rich_string_tuple red = {bold, const_cast<char*>("红")};
    lxw_rich_string_tuple rest = {nullptr, const_cast<char*>("色 X")};
    lxw_rich_string_tuple* runs[] = {&red, &rest, nullptr};
    worksheet_write_rich_string(rules, 12, 0, runs, nullptr);
    worksheet_write_number(rules, 13, 0, 0.25, percent);
    worksheet_write_number(rules, 14, 0, 2, strike); // struck number
    worksheet_write_string(rules, 14, 1, "=not a formula", nullptr);
    worksheet_merge_range(rules, 1, 1, 3, 1, "merged", nullptr);
    worksheet_merge_range(rules, 5, 2, 5, 4, "wide", nullptr);
    // This blank cell has only a fill; at writer row 19, it makes reader row 20 the last row.
    worksheet_write_blank(rules, 19, 0, fill); // formatting only: still the last row
    worksheet_activate(rules);
    // EXPECT, not ASSERT: gtest's fatal assertions return from the function, which this function,
    // returning a path, cannot do.
    EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
    return file;
}

} // namespace

TEST(XlsxReader, SheetsAndActiveSheet)
{
    TempDir dir;
    Workbook wb(make_kinds_workbook(dir / "kinds.xlsx"));
    EXPECT_EQ(wb.sheet_names(), (std::vector<std::string>{"首页", "Rules"}));
    EXPECT_EQ(wb.active_sheet_index(), 1);
    EXPECT_FALSE(wb.date1904());

    // The first sheet's header, as a pick list reads it.
    Sheet first = wb.read_sheet(0, {1, 1, 1, kMaxCols});
    // Column 3 is empty, yet the last column in row 1 is 4.
    EXPECT_EQ(first.last_col_in_row(1), 4);
    EXPECT_EQ(cell_text(first.value(1, 1)), "编码");
    EXPECT_EQ(cell_text(first.value(1, 3)), "None");
    EXPECT_EQ(cell_text(first.value(1, 4)), "第四");
}

TEST(XlsxReader, StoredKindsAndTheirText)
{
    TempDir dir;
    Workbook wb(make_kinds_workbook(dir / "kinds.xlsx"));
    // Reads the sheet that workbook_activate chose, index 1.
    Sheet s = wb.read_sheet(wb.active_sheet_index());
    // Reader rows are writer rows plus one. Row 16 has nothing in column A. Row 12 is struck but
    // still plain Text.
    const struct {
        int row;
        CellKind kind;
        std::string text;
    } cases[] = {
        {1, CellKind::Text, "header"},
        {2, CellKind::Number, "305"},
        {3, CellKind::Number, "305.5"},
        {4, CellKind::Text, " text with spaces "},
        {5, CellKind::Boolean, "True"},
        {6, CellKind::Formula, "=B2*2"}, // the cached 10 is not the value
        {7, CellKind::Formula, "=SUM(A2:A3)"},
        {8, CellKind::DateTime, "2024-03-01 00:00:00"},
        {9, CellKind::DateTime, "2024-03-01 08:30:15.250000"},
        {10, CellKind::DateTime, "08:30:00"},
        {11, CellKind::DateTime, "2024-03-01 00:00:00"}, // Chinese built-in date format
        {12, CellKind::Text, "struck"},
        {13, CellKind::Text, "红色 X"},
        {14, CellKind::Number, "0.25"},
        {15, CellKind::Number, "2"},
        {16, CellKind::Empty, "None"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.value(c.row, 1).kind, c.kind) << "row " << c.row;
        EXPECT_EQ(cell_text(s.value(c.row, 1)), c.text) << "row " << c.row;
    }
    // The number keeps its stored text "305" beside the parsed value.
    EXPECT_EQ(s.value(2, 1).text, "305");
    EXPECT_DOUBLE_EQ(s.value(3, 1).number, 305.5);
    // A string starting with "=" stays text, not a formula.
    EXPECT_EQ(s.value(15, 2), CellValue::make_text("=not a formula"));
    // cell_list splits "红色 X" at the space into two items.
    EXPECT_EQ(cell_list(s.value(13, 1)), (std::vector<std::string>{"红色", "X"}));

    // The custom code comes back as written. The date cell keeps built-in id 14 and is flagged as
    // a date.
    EXPECT_EQ(s.format(14, 1).number_format_code, "0.0%");
    EXPECT_EQ(s.format(8, 1).number_format_id, 14);
    EXPECT_TRUE(s.format(8, 1).is_date);
}

TEST(XlsxReader, StrikeThroughFollowsTheCellFont)
{
    TempDir dir;
    Workbook wb(make_kinds_workbook(dir / "kinds.xlsx"));
    Sheet s = wb.read_sheet(1);
    // Rows 12 and 15 carry the strike format, on text and on a number alike.
    EXPECT_TRUE(s.strike(12, 1));
    EXPECT_TRUE(s.strike(15, 1));
    EXPECT_FALSE(s.strike(2, 1));
    EXPECT_FALSE(s.strike(15, 2));
    EXPECT_FALSE(s.strike(500, 1)); // no cell there
}

TEST(XlsxReader, MergedRangesAndLastRow)
{
    TempDir dir;
    Workbook wb(make_kinds_workbook(dir / "kinds.xlsx"));
    Sheet s = wb.read_sheet(1);
    // Row 20 holds only the formatted blank.
    EXPECT_EQ(s.last_row(), 20);
    ASSERT_EQ(s.merged_ranges().size(), 2u);
    // Ranges come back in the order written: B2:B4, then C6:E6.
    EXPECT_EQ(s.merged_ranges()[0], (CellRange{2, 2, 4, 2}));
    EXPECT_EQ(s.merged_ranges()[1], (CellRange{6, 3, 6, 5}));

    // As stored, only the top-left cell holds the value.
    EXPECT_EQ(cell_text(s.value(2, 2)), "merged");
    // Before filling, B3 is empty, since the file stores the value only in B2.
    EXPECT_EQ(cell_text(s.value(3, 2)), "None");

    s.fill_merged_ranges();
    for (int row = 2; row <= 4; ++row)
        EXPECT_EQ(cell_text(s.value(row, 2)), "merged") << row;
    for (int col = 3; col <= 5; ++col)
        EXPECT_EQ(cell_text(s.value(6, col)), "wide") << col;
    // B5 lies just below B2:B4 and stays empty.
    EXPECT_EQ(cell_text(s.value(5, 2)), "None");
}

TEST(XlsxReader, BoundedBlock)
{
    TempDir dir;
    Workbook wb(make_kinds_workbook(dir / "kinds.xlsx"));
    // Reads rows 2 to 4 of column 1 only.
    Sheet s = wb.read_sheet(1, {2, 4, 1, 1});
    EXPECT_EQ(cell_text(s.value(2, 1)), "305");
    EXPECT_EQ(cell_text(s.value(1, 1)), "None"); // above the block
    EXPECT_EQ(cell_text(s.value(5, 1)), "None"); // below the block
    EXPECT_EQ(cell_text(s.value(2, 2)), "None"); // beside the block
    // last_row reports the whole sheet's 20, whatever the block.
    EXPECT_EQ(s.last_row(), 20);                 // the whole sheet's

    // A range whose top-left lies in the block fills only the block's cells.
    Sheet narrow = wb.read_sheet(1, {1, 3, 1, 2});
    narrow.fill_merged_ranges();
    EXPECT_EQ(cell_text(narrow.value(3, 2)), "merged");
    // B4 is inside the range but outside the block's rows.
    EXPECT_EQ(cell_text(narrow.value(4, 2)), "None");
}

TEST(XlsxReader, LargeSheet)
{
    TempDir dir;
    const auto file = dir / "large.xlsx";
    lxw_workbook_options options{};
    // constant_memory writes strings inline instead of into the shared-string table, so the text
    // cells here are inline strings.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(file.c_str(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    for (int c = 0; c < 49; ++c)
        worksheet_write_string(ws, 0, c, ("列" + std::to_string(c + 1)).c_str(), nullptr);
    for (int r = 1; r < 10000; ++r) {
        worksheet_write_string(ws, r, 0, ("code" + std::to_string(r)).c_str(), nullptr);
        for (int c = 1; c < 49; ++c)
            worksheet_write_number(ws, r, c, r * 100 + c + 0.5, nullptr);
    }
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    Workbook book(file);
    // The block covers the whole written sheet, 10000 rows by 49 columns.
    Sheet s = book.read_sheet(0, {1, 10000, 1, 49});
    EXPECT_EQ(s.last_row(), 10000);
    EXPECT_EQ(cell_text(s.value(1, 49)), "列49");
    EXPECT_EQ(cell_text(s.value(9999, 1)), "code9998");
    EXPECT_EQ(cell_text(s.value(10000, 49)), "999948.5");
    EXPECT_EQ(cell_text(s.value(5000, 2)), "499901.5");
}

namespace {

// "2024-03-01 HH:MM:00" for each minute of the day, in order.
std::vector<std::string> whole_minutes_of(const std::string& date)
{
    std::vector<std::string> texts;
    char buf[32];
    for (int minute = 0; minute < 1440; ++minute) {
        // Minute 125 gives " 02:05:00".
        std::snprintf(buf, sizeof buf, " %02d:%02d:00", minute / 60, minute % 60);
        texts.push_back(date + buf);
    }
    return texts;
}

std::vector<std::string> column_texts(const std::filesystem::path& file, int col, int rows)
{
    Workbook book(file);
    // Reads the whole active sheet, then takes rows 1 to rows of a single column.
    Sheet s = book.read_sheet(book.active_sheet_index());
    std::vector<std::string> texts;
    for (int row = 1; row <= rows; ++row)
        texts.push_back(cell_text(s.value(row, col)));
    return texts;
}

} // namespace

// Writers store a date-time serial to 15-17 digits, so that a whole minute
// lands a few microseconds below it (libxlsxwriter, openpyxl) or above it (15
// digits, as LibreOffice keeps them); it still reads as that minute.
TEST(XlsxReader, EveryWholeMinuteOfADayReadsAsWrittenByEachWriter)
{
    TempDir dir;
    const auto file = dir / "minutes.xlsx";
    lxw_workbook* wb = workbook_new(file.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    lxw_format* format = workbook_add_format(wb);
    format_set_num_format(format, "yyyy-mm-dd hh:mm:ss");
    char digits[32];
    // Column A uses libxlsxwriter's own datetime conversion. Column B stores the serial rounded to
    // 15 significant digits.
    for (int minute = 0; minute < 1440; ++minute) {
        lxw_datetime at = {2024, 3, 1, minute / 60, minute % 60, 0};
        worksheet_write_datetime(ws, minute, 0, &at, format);
        // Minute 1 becomes 45352.0006944444, a little below the exact serial. Minute 2 becomes
        // 45352.0013888889, a little above it.
        std::snprintf(digits, sizeof digits, "%.15g", 45352 + minute / 1440.0);
        worksheet_write_number(ws, minute, 1, std::strtod(digits, nullptr), format);
    }
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    const auto expected = whole_minutes_of("2024-03-01");
    // Columns 1 and 2 must both read exactly the expected texts.
    EXPECT_EQ(column_texts(file, 1, 1440), expected);
    EXPECT_EQ(column_texts(file, 2, 1440), expected);

    // By this point the libxlsxwriter checks have already run; without openpyxl, only the third
    // writer is skipped.
    if (!tally::test::python_has_module("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
    const auto from_python = dir / "openpyxl.xlsx";
    // The script gets the output path as sys.argv[1] and writes each minute as a datetime in
    // column A.
    const auto wrote = tally::test::run_python(
        "import datetime,openpyxl,sys\n"
        "wb=openpyxl.Workbook()\n"
        "for m in range(1440):\n"
        "    "
        "wb.active.cell(row=m+1,column=1,value=datetime.datetime(2024,3,1)+datetime.timedelta(minutes=m))\n"
        "wb.save(sys.argv[1])\n",
        {from_python.string()});
    ASSERT_EQ(wrote.status, 0) << wrote.errors;
    EXPECT_EQ(column_texts(from_python, 1, 1440), expected);
}

// A date cell stored as ISO text (openpyxl's iso_dates) shows a date alone
// as the date alone; a date with a time of day and a time alone as before.
TEST(XlsxReader, IsoDateCellsAsOpenpyxlWritesThem)
{
    if (!tally::test::python_has_module("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
    TempDir dir;
    const auto file = dir / "iso.xlsx";
    const auto wrote = tally::test::run_python("import datetime,openpyxl,sys\n"
                                               "wb=openpyxl.Workbook(iso_dates=True)\n"
                                               "ws=wb.active\n"
                                               "ws['A1']=datetime.date(2024,3,2)\n"
                                               "ws['A2']=datetime.datetime(2024,3,2,8,30)\n"
                                               "ws['A3']=datetime.time(8,30)\n"
                                               "wb.save(sys.argv[1])\n",
                                               {file.string()});
    ASSERT_EQ(wrote.status, 0) << wrote.errors;
    // Reads the raw sheet XML to confirm that openpyxl stored t="d" cells, so the checks below
    // cover ISO text rather than serials.
    ASSERT_NE(ZipPackage(file, 100).read("xl/worksheets/sheet1.xml", 1 << 20).find("t=\"d\""),
              std::string::npos); // the cells are ISO text, not serials
    // The date alone gets no time part, unlike a serial date, which shows 00:00:00.
    EXPECT_EQ(column_texts(file, 1, 3),
              (std::vector<std::string>{"2024-03-02", "2024-03-02 08:30:00", "08:30:00"}));
}
