/*
 * These tests check how stored spreadsheet cell values become text and how dates, format codes and
 * shared formulas are read. The helpers below build a CellValue by hand and set only the fields
 * that its kind uses. Most tests are tables of input against expected output, each failure printed
 * with its case. Numbers are written without an exponent, and dates are rounded to the millisecond
 * under both date systems.
 */
#include "xlsx/cell_text.h"
#include "xlsx/excel_date.h"
#include "xlsx/number_format.h"
#include "xlsx/shared_formula.h"

#include <gtest/gtest.h>

using namespace tally::xlsx;

namespace {

// Both the stored text and its double are set. Results such as "305.0" and "1.5E+15" →
// "1500000000000000.0" keep a trailing ".0" that the double alone does not carry.
CellValue number(const std::string& stored)
{
    CellValue v;
    v.kind = CellKind::Number;
    v.text = stored;
    v.number = std::stod(stored);
    return v;
}

CellValue of_kind(CellKind kind, const std::string& text)
{
    CellValue v;
    v.kind = kind;
    v.text = text;
    return v;
}

// number is 1 or 0 as well, and false counts as blank in BlankValues.
CellValue boolean(bool b)
{
    CellValue v;
    v.kind = CellKind::Boolean;
    v.boolean = b;
    v.number = b;
    return v;
}

// The DateTimeValue fields are year, month, day, hour, minute, second and microsecond, then a
// time-only flag and an optional date-only flag. A set date-only flag prints "2024-03-02" with no
// time.
CellValue datetime(DateTimeValue dt)
{
    CellValue v;
    v.kind = CellKind::DateTime;
    v.datetime = dt;
    return v;
}

} // namespace

TEST(CellText, FollowsTheStoredKind)
{
    const struct {
        CellValue value;
        std::string text;
    } cases[] = {
        {CellValue::make_text(" 305 "), " 305 "},
        {CellValue::make_text(""), ""},
        {number("305"), "305"},
        {number("-5"), "-5"},
        {number("007"), "7"},
        {number("-0"), "0"},
        {number("305.5"), "305.5"},
        {number("305.0"), "305.0"},
        // Written out without an exponent, whatever the stored form.
        {number("1E-007"), "0.0000001"},
        {number("0.0001"), "0.0001"},
        {number("0.00001"), "0.00001"},
        {number("1E-05"), "0.00001"},
        {number("-1.5E-05"), "-0.000015"},
        {number("1E+16"), "10000000000000000"},
        {number("1.0E16"), "10000000000000000"},
        {number("1E+21"), "1000000000000000000000"},
        {number("1.2345678901234567E+20"), "123456789012345670000"},
        {number("1.5E+15"), "1500000000000000.0"},
        {number("0.1"), "0.1"},
        {number("12345678901234567890"), "12345678901234567890"}, // digits kept beyond 64 bits
        {boolean(true), "True"},
        {boolean(false), "False"},
        {of_kind(CellKind::Formula, "=B2*2"), "=B2*2"},
        {of_kind(CellKind::Error, "#N/A"), "#N/A"},
        {CellValue{}, "None"},
        {datetime({2024, 3, 1, 0, 0, 0, 0, false}), "2024-03-01 00:00:00"},
        {datetime({2024, 3, 1, 8, 5, 9, 500000, false}), "2024-03-01 08:05:09.500000"},
        {datetime({1900, 1, 1, 8, 30, 0, 0, true}), "08:30:00"},
        {datetime({1900, 1, 1, 8, 30, 0, 12, true}), "08:30:00.000012"},
        {datetime({33, 1, 2, 0, 0, 0, 0, false}), "0033-01-02 00:00:00"},
        {datetime({2024, 3, 2, 0, 0, 0, 0, false, true}), "2024-03-02"}, // an ISO date alone
    };
    // Each failing case prints its expected text, because the cases carry no names.
    for (const auto& c : cases) {
        EXPECT_EQ(cell_text(c.value), c.text) << c.text;
    }
}

// Only the empty cell and empty text become nullopt. A single space is kept as a value.
TEST(CellText, NullVariantTreatsEmptyAndEmptyTextAsNoValue)
{
    EXPECT_EQ(cell_text_or_null(CellValue{}), std::nullopt);
    EXPECT_EQ(cell_text_or_null(CellValue::make_text("")), std::nullopt);
    EXPECT_EQ(cell_text_or_null(CellValue::make_text(" ")), " ");
    EXPECT_EQ(cell_text_or_null(number("120")), "120");
    EXPECT_EQ(cell_text_or_null(number("12.5")), "12.5");
    EXPECT_EQ(cell_text_or_null(of_kind(CellKind::Formula, "=B2*2")), "=B2*2");
}

// Text is cut at spaces, and any piece made only of whitespace is dropped, including a tab,
// U+3000, U+00A0, U+2028 and U+001F. A line break does not cut, and whitespace other than a space
// stays at a piece's edge.
TEST(CellList, CutsAtBlanksAndDropsWhitespacePieces)
{
    const struct {
        std::string text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"X1 X2  X1 Z9", {"X1", "X2", "X1", "Z9"}},
        {"  X1  ", {"X1"}},
        {"X1\nX2", {"X1\nX2"}},                      // a line break does not cut
        {"X1 \t X2", {"X1", "X2"}},                  // a tab alone is a whitespace piece
        {"X1 \xE3\x80\x80 X2", {"X1", "X2"}},        // U+3000 ideographic space
        {"X1 \xC2\xA0 X2", {"X1", "X2"}},            // U+00A0 no-break space
        {"X1 \xE2\x80\xA8 \x1F X2", {"X1", "X2"}},   // U+2028, U+001F
        {"\xC2\xA0X1 X2\t", {"\xC2\xA0X1", "X2\t"}}, // other whitespace inside a piece stays
        {"", {}},
        {"   ", {}},
        {"\xE5\xBC\xA0 \xE6\x9D\x8E", {"\xE5\xBC\xA0", "\xE6\x9D\x8E"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split_cell_text(c.text), c.pieces) << c.text;

    // An empty cell gives the single piece "None", the same text that cell_text gives it.
    EXPECT_EQ(cell_list(CellValue{}), std::vector<std::string>{"None"});
    EXPECT_EQ(cell_list(number("305")), std::vector<std::string>{"305"});
}

// Zero, false, an empty cell and empty text count as blank. The text "0", a space, a zero time, a
// formula and an error do not.
TEST(CellText, BlankValues)
{
    EXPECT_TRUE(is_blank_value(CellValue{}));
    EXPECT_TRUE(is_blank_value(CellValue::make_text("")));
    EXPECT_TRUE(is_blank_value(number("0")));
    EXPECT_TRUE(is_blank_value(number("0.0")));
    EXPECT_TRUE(is_blank_value(boolean(false)));

    EXPECT_FALSE(is_blank_value(CellValue::make_text("0")));
    EXPECT_FALSE(is_blank_value(CellValue::make_text(" ")));
    EXPECT_FALSE(is_blank_value(number("1")));
    EXPECT_FALSE(is_blank_value(boolean(true)));
    EXPECT_FALSE(is_blank_value(datetime({1900, 1, 1, 0, 0, 0, 0, true}))); // a zero time is a time
    EXPECT_FALSE(is_blank_value(of_kind(CellKind::Formula, "=0")));
    EXPECT_FALSE(is_blank_value(of_kind(CellKind::Error, "#N/A")));
}

// 59 gives 1900-02-28 and 61 gives 1900-03-01, so serial 60 is skipped. A serial below 1 prints as
// a time alone, yet 0.999999999999 rounds up to 1 and gains a date. In the 1904 system, 43890 is
// the same day as 45352 in 1900, 1462 days earlier. 2958465 is the last day, 9999-12-31.
TEST(SerialDate, BothDateSystems)
{
    const struct {
        double serial;
        bool date1904;
        std::string text;
    } cases[] = {
        {45352, false, "2024-03-01 00:00:00"},
        {45352.5, false, "2024-03-01 12:00:00"},
        {45352 + 1.5 / 86400, false, "2024-03-01 00:00:01.500000"},
        {1, false, "1900-01-01 00:00:00"},
        {59, false, "1900-02-28 00:00:00"},
        {61, false, "1900-03-01 00:00:00"},
        {0, false, "00:00:00"},
        {0.5, false, "12:00:00"},
        {0.75, true, "18:00:00"},
        {0.999999999999, false, "1900-01-01 00:00:00"}, // rounds up to a whole day
        {0, true, "00:00:00"},
        {1, true, "1904-01-02 00:00:00"},
        {43890, true, "2024-03-01 00:00:00"},
        {2958465, false, "9999-12-31 00:00:00"},
        // Rounded to the millisecond: 08:30 as writers store it, a hair below
        // (16 digits) or above (15 digits), and less than half a millisecond.
        {45352.35416666666, false, "2024-03-01 08:30:00"},
        {45352.3541666667, false, "2024-03-01 08:30:00"},
        {45352 + 1.0004 / 86400, false, "2024-03-01 00:00:01"},
        {45352 + 1.0006 / 86400, false, "2024-03-01 00:00:01.001000"},
        {45352 + 86399.9996 / 86400, false, "2024-03-02 00:00:00"},
    };
    for (const auto& c : cases) {
        auto dt = serial_to_datetime(c.serial, c.date1904);
        ASSERT_TRUE(dt) << c.serial;
        EXPECT_EQ(datetime_text(*dt), c.text) << c.serial;
    }
    EXPECT_FALSE(serial_to_datetime(2958466, false)); // year 10000
    EXPECT_FALSE(serial_to_datetime(1e300, false));
}

// A zone suffix is dropped and the clock time is kept as written, so "+08:00" still prints 08:30.
// A date alone prints without a time, and an impossible day such as 02-30 is refused.
TEST(SerialDate, IsoCells)
{
    EXPECT_EQ(datetime_text(*parse_iso_datetime("2024-03-01T08:30:00Z")), "2024-03-01 08:30:00");
    EXPECT_EQ(datetime_text(*parse_iso_datetime("2024-03-01")), "2024-03-01"); // as spreadsheets show it
    EXPECT_EQ(datetime_text(*parse_iso_datetime("2024-03-01T00:00:00")), "2024-03-01 00:00:00");
    EXPECT_EQ(datetime_text(*parse_iso_datetime("2024-03-01T08:30:00.25+08:00")),
              "2024-03-01 08:30:00.250000");
    EXPECT_EQ(datetime_text(*parse_iso_datetime("08:30:15")), "08:30:15");
    EXPECT_FALSE(parse_iso_datetime("2024-02-30"));
    EXPECT_FALSE(parse_iso_datetime("2024-03-01x"));
    EXPECT_FALSE(parse_iso_datetime("yesterday"));
}

// Only the first section decides. Quoted text, escaped letters and bracketed colours do not count
// as date letters, but a bracketed [h] or a [$-F800] prefix followed by date letters does. The
// built-in ids listed are the ones that must be dates and the ones that must not.
TEST(NumberFormat, DateDetection)
{
    const struct {
        std::string code;
        bool is_date;
    } cases[] = {
        {"yyyy-mm-dd hh:mm:ss", true},
        {"yyyy\"\xE5\xB9\xB4\"m\"\xE6\x9C\x88\"d\"\xE6\x97\xA5\"", true},
        {"[h]:mm:ss", true},
        {"[$-F800]dddd, mmmm dd, yyyy", true},
        {"General", false},
        {"0.00", false},
        {"#,##0.000;[Red]-#,##0.000", false},
        {"0.00\"days\"", false}, // letters in quotes
        {"0\\d", false},         // escaped
        {"[Red]0.00", false},    // colour in brackets
        {"0.00E+00", false},
        {"0;[Red]yyyy", false}, // only the first section counts
        {"_-* #,##0_-;-* #,##0_-", false},
        {"@", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_date_format_code(c.code), c.is_date) << c.code;

    for (int id : {14, 15, 16, 17, 18, 19, 20, 21, 22, 27, 31, 36, 45, 46, 47, 50, 55, 58})
        EXPECT_TRUE(is_builtin_date_format(id)) << id;
    for (int id : {0, 1, 2, 10, 11, 23, 37, 44, 49, 59, 164})
        EXPECT_FALSE(is_builtin_date_format(id)) << id;
}

// Relative rows and columns move by the offsets, while $-fixed parts, sheet prefixes, string
// literals, function names such as LOG10 and exponents stay. Whole columns and rows move too. A
// row moved below 1 becomes #REF!, and bracketed table references are left as they are.
TEST(SharedFormula, RelativeReferencesMove)
{
    const struct {
        std::string formula;
        int rows, cols;
        std::string moved;
    } cases[] = {
        {"B2*2", 3, 0, "B5*2"},
        {"SUM(A1:B2)", 1, 1, "SUM(B2:C3)"},
        {"$A$1+A$1+$A1", 2, 2, "$A$1+C$1+$A3"},
        {"Sheet2!A1+'My Sheet'!B1", 1, 0, "Sheet2!A2+'My Sheet'!B2"},
        {"\"A1\"&A1", 1, 0, "\"A1\"&A2"},
        {"LOG10(A1)", 1, 0, "LOG10(A2)"},
        {"SUM(A:A)+SUM(1:1)", 1, 1, "SUM(B:B)+SUM(2:2)"},
        {"A1*1.5E+3", 1, 0, "A2*1.5E+3"},
        {"A2-1", -2, 0, "#REF!-1"},
        {"Table1[[#This Row],[A1]]", 1, 0, "Table1[[#This Row],[A1]]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(translate_shared_formula(c.formula, c.rows, c.cols), c.moved) << c.formula;
}
