/*
 * Writes small workbooks with write_table_workbook or TableWorkbookWriter and reads them back with
 * the Workbook reader. The checks cover cell kinds and texts, number formats, the header's
 * autofilter and the column widths. They also check that the target file changes only when a
 * writer finishes, that bad paths and bad rows are refused, and, when Python has openpyxl, that an
 * outside reader sees the same cells.
 */
#include "support/sheet_columns.h"
#include "support/test_support.h"
#include "xlsx/cell_text.h"
#include "xlsx/xlsx_reader.h"
#include "xlsx/xlsx_writer.h"

#include <cstdio>
#include <gtest/gtest.h>

using namespace tally::xlsx;
using tally::engine::Null;
using tally::engine::Timestamp;
using tally::engine::Value;
using tally::test::TempDir;

namespace {

// One Text, one Integer and one Float column, shared by several tests, so each row given with them
// needs three values in that order.
const std::vector<TableColumn> kColumns = {
    {"项目编码", ColumnKind::Text}, {"次数", ColumnKind::Integer}, {"违规金额", ColumnKind::Float}};

// Lists the names of a folder's entries; comparing them with just the target's name shows that no
// temporary file is left beside it.
std::vector<std::filesystem::path> folder_entries(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out.push_back(e.path().filename());
    return out;
}

} // namespace

TEST(XlsxWriter, RoundTripsThroughTheReader)
{
    TempDir dir;
    const auto file = dir / "医院结果清单.xlsx";
    // Each row tries a different kind of value: text that looks like a formula, a control byte,
    // text that looks like an escape, Null, a float, a bool, a double in a Text column, an integer
    // in the Float column, a timestamp, and an invalid 0xFF byte.
    write_table_workbook(file, kColumns,
                         {
                             {std::string("=SUM(A1)"), int64_t(5), 1234.5},
                             {std::string("控制\x01字符 _x0041_"), Null{}, 0.1f},
                             {Null{}, int64_t(-3), -2.25},
                             {true, int64_t(0), int64_t(7)},
                             {305.5, Null{}, Null{}},
                             {Timestamp{1709251200000000 + 1500000}, Null{}, Null{}},
                             {std::string("bad\xFF"), Null{}, Null{}},
                         });

    Workbook wb(file);
    EXPECT_EQ(wb.sheet_names(), std::vector<std::string>{"Sheet1"});
    Sheet s = wb.read_sheet(0);
    // One header row plus seven data rows gives 8, and the filter spans A1:C8, that is rows 1..8
    // and columns 1..3.
    EXPECT_EQ(s.last_row(), 8);
    ASSERT_TRUE(s.autofilter());
    EXPECT_EQ(*s.autofilter(), (CellRange{1, 1, 8, 3}));
    for (int c = 1; c <= 3; ++c)
        EXPECT_EQ(cell_text(s.value(1, c)), kColumns[c - 1].name);

    // Values that are not text in a Text column come back as text (the bool as "True", the
    // timestamp with microseconds), and the invalid byte comes back as U+FFFD (EF BF BD).
    const struct {
        const char* ref;
        CellKind kind;
        std::string text;
    } cases[] = {
        {"A2", CellKind::Text, "=SUM(A1)"}, // text, never a formula
        {"B2", CellKind::Number, "5"},
        {"C2", CellKind::Number, "1234.5"},
        {"A3", CellKind::Text, "控制\x01字符 _x0041_"},
        {"B3", CellKind::Empty, "None"},
        {"C3", CellKind::Number, "0.1"}, // the float's own digits
        {"A4", CellKind::Empty, "None"},
        {"B4", CellKind::Number, "-3"},
        {"A5", CellKind::Text, "True"},
        {"C5", CellKind::Number, "7"},
        {"A6", CellKind::Text, "305.5"},
        {"A7", CellKind::Text, "2024-03-01 00:00:01.500000"},
        {"A8", CellKind::Text, "bad\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        // parse_cell_reference turns a reference such as "C2" into row 2, column 3.
        const auto [row, col] = parse_cell_reference(c.ref);
        EXPECT_EQ(s.value(row, col).kind, c.kind) << c.ref;
        EXPECT_EQ(cell_text(s.value(row, col)), c.text) << c.ref;
    }
    // Cells of the Float column carry kFloatNumberFormat whatever their value (1234.5 in C2, -2.25
    // in C4); the Integer column keeps built-in format id 0.
    EXPECT_EQ(s.format(2, 3).number_format_code, kFloatNumberFormat);
    EXPECT_EQ(s.format(4, 3).number_format_code, kFloatNumberFormat);
    EXPECT_EQ(s.format(2, 2).number_format_id, 0);
}

TEST(XlsxWriter, EachColumnIsAsWideAsItsLongestText)
{
    TempDir dir;
    const auto file = dir / "widths.xlsx";
    const std::string path = "/data/usershare/2024年检查/某市第一人民医院/住院收费明细.csv";
    // The long values sit in the first row and shorter ones in the second, so each width has to
    // follow the longest text in its column, not the last one written.
    const std::vector<std::vector<Value>> rows = {
        {path, std::string("a"), std::string(300, 'x'), int64_t(5), 1234567.5,
         std::string("ab\n收费明细汇总")},
        {std::string("/a.csv"), Null{}, std::string("x"), int64_t(123456789012345), -2.25, Null{}},
    };
    write_table_workbook(file,
                         {{"文件名", ColumnKind::Text},
                          {"短", ColumnKind::Text},
                          {"长", ColumnKind::Text},
                          {"次数", ColumnKind::Integer},
                          {"金额", ColumnKind::Float},
                          {"多行", ColumnKind::Text}},
                         rows);
    EXPECT_EQ(tally::test::column_widths(file), (std::vector<double>{
                                                    61,  // the path, its Chinese characters two cells each
                                                    10,  // the least width
                                                    100, // the cap
                                                    12,  // the general format shows 11 characters at most
                                                    14,  // "1,234,567.500"
                                                    13,  // the widest line
                                                }));
    // The cells stay as they were written.
    Sheet s = Workbook(file).read_sheet(0);
    // The width cap and the line break change only the width: the 300-character text and the
    // newline are read back whole.
    EXPECT_EQ(cell_text(s.value(2, 1)), path);
    EXPECT_EQ(cell_text(s.value(2, 3)), std::string(300, 'x'));
    EXPECT_EQ(cell_text(s.value(2, 6)), "ab\n收费明细汇总");
}

TEST(XlsxWriter, EmptyTableIsTheHeaderWithAFilter)
{
    TempDir dir;
    const auto file = dir / "empty.xlsx";
    // With no rows the sheet is just the header, and the filter covers that single row.
    write_table_workbook(file, {{"未统计文件", ColumnKind::Text}, {"未统计原因", ColumnKind::Text}}, {});
    Sheet s = Workbook(file).read_sheet(0);
    EXPECT_EQ(s.last_row(), 1);
    ASSERT_TRUE(s.autofilter());
    EXPECT_EQ(*s.autofilter(), (CellRange{1, 1, 1, 2}));
    EXPECT_EQ(cell_text(s.value(1, 2)), "未统计原因");
}

TEST(XlsxWriter, TargetIsReplacedOnlyByAFinishedWorkbook)
{
    TempDir dir;
    const auto file = dir / "out.xlsx";
    // Known old content makes it visible whether any of the writers below overwrote the target.
    tally::test::write_file(file, "previous");

    { // abandoned
        // The writer is destroyed without finish(): the old content must stay and nothing may be
        // left in the folder.
        TableWorkbookWriter writer(file, kColumns);
        writer.add_row({std::string("a"), int64_t(1), 1.0});
    }
    EXPECT_EQ(tally::test::read_file(file), "previous");
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::filesystem::path>{"out.xlsx"});

    { // failed
        TableWorkbookWriter writer(file, kColumns);
        // Text in the Float column throws XlsxError, and the writer is then destroyed like the
        // abandoned one.
        EXPECT_THROW(writer.add_row({std::string("a"), int64_t(1), std::string("not a number")}), XlsxError);
    }
    EXPECT_EQ(tally::test::read_file(file), "previous");
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::filesystem::path>{"out.xlsx"});

    {
        TableWorkbookWriter writer(file, kColumns);
        writer.add_row({std::string("a"), int64_t(1), 1.0});
        // finish() replaces the target; a row added after it throws, and the finished file still
        // holds only row "a".
        writer.finish();
        EXPECT_THROW(writer.add_row({std::string("b"), int64_t(2), 2.0}), XlsxError);
    }
    EXPECT_EQ(cell_text(Workbook(file).read_sheet(0).value(2, 1)), "a");
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::filesystem::path>{"out.xlsx"});
}

TEST(XlsxWriter, RefusesWhatItCannotWrite)
{
    TempDir dir;
    // The constructor refuses a missing parent folder, an empty column list and a path that is
    // itself a folder.
    EXPECT_THROW(TableWorkbookWriter(dir / "no such folder" / "x.xlsx", kColumns), XlsxError);
    EXPECT_THROW(TableWorkbookWriter(dir / "x.xlsx", {}), XlsxError);
    EXPECT_THROW(TableWorkbookWriter(dir.path(), kColumns), XlsxError); // a folder

    TableWorkbookWriter writer(dir / "x.xlsx", kColumns);
    // A row is refused for having too few values, an infinite double, a timestamp in the Integer
    // column, or text longer than 32767 characters; the last line shows that a refused row does
    // not stop the writer from accepting later rows.
    EXPECT_THROW(writer.add_row({std::string("too few")}), XlsxError);
    EXPECT_THROW(writer.add_row({Null{}, Null{}, std::numeric_limits<double>::infinity()}), XlsxError);
    EXPECT_THROW(writer.add_row({Null{}, Timestamp{0}, Null{}}), XlsxError);
    EXPECT_THROW(writer.add_row({std::string(32768, 'x'), Null{}, Null{}}), XlsxError);
    EXPECT_NO_THROW(writer.add_row({std::string(32767, 'x'), Null{}, Null{}}));
}

// A second opinion on the output: openpyxl, where Debian's python has it.
TEST(XlsxWriter, OpenpyxlReadsTheOutput)
{
    // Skipped rather than failed where Python lacks openpyxl.
    if (!tally::test::python_has_module("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
    TempDir dir;
    const auto file = dir / "oracle.xlsx";
    write_table_workbook(file, kColumns,
                         {{std::string("=1+1"), int64_t(5), 1234.5}, {std::string("张三"), Null{}, -0.25f}});
    // The script prints the sheet title and filter range, then for each row every cell's repr,
    // data type and number format, joined by '|'.
    const auto read = tally::test::run_python(
        "import openpyxl,sys\n"
        "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
        "print(ws.title, ws.auto_filter.ref)\n"
        "for row in ws.iter_rows():\n"
        "    print('|'.join(repr(c.value)+':'+c.data_type+':'+c.number_format for c in row))\n",
        {file.string()});
    ASSERT_EQ(read.status, 0) << read.errors;
    const std::string& output = read.output;
    const std::string f = kFloatNumberFormat;
    // The formula-like text stays a string ('s'), the Null cell reads as None with type 'n', and
    // both Float cells carry kFloatNumberFormat.
    EXPECT_EQ(output, "Sheet1 A1:C3\n"
                      "'项目编码':s:General|'次数':s:General|'违规金额':s:General\n"
                      "'=1+1':s:General|5:n:General|1234.5:n:" +
                          f + "\n'张三':s:General|None:n:General|-0.25:n:" + f + "\n");
}
