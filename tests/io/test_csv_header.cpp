/*
 * Tests the CSV header reader: splitting the first record of text into names, rejecting repeated
 * names, reading headers from files, and checking the encoding of the first data records.
 * Table-driven cases trace quoting, line ends, byte-order marks and which inputs become
 * CsvEncodingError rather than CsvHeaderError. read_csv_header behaves as read_csv_header_raw plus
 * the repeated-name check, and it also rejects an empty file. The raw reader returns repeated
 * names and an empty list as they are.
 */
#include "io/csv_header.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tally::io::check_header_names;
using tally::io::check_leading_records_utf8;
using tally::io::CsvEncodingError;
using tally::io::CsvHeaderError;
using tally::io::parse_csv_header;
using tally::io::read_csv_header;
using tally::io::read_csv_header_raw;
using Names = std::vector<std::string>;

TEST(CsvHeader, ParsesNamesInFileOrder)
{
    // Only the first record counts, so bad bytes after it are ignored. An empty first line yields
    // one empty name, while empty text yields none. A quote is special only at the start of a
    // field, so a"b and x""y stay literal while "a"b joins to ab.
    const struct {
        const char* label;
        std::string text;
        Names names;
    } cases[] = {
        {"plain LF", "患者编码,项目编码,收费金额\n1,2,3\n", {"患者编码", "项目编码", "收费金额"}},
        {"CRLF", "a,b\r\n1,2\r\n", {"a", "b"}},
        {"lone CR", "a,b\r1,2\r", {"a", "b"}},
        {"no line break", "a,b", {"a", "b"}},
        {"byte-order mark", "\xEF\xBB\xBF项目编码,b\n", {"项目编码", "b"}},
        {"quoted comma", "\"a,b\",c\n", {"a,b", "c"}},
        {"doubled quotes", "\"say \"\"hi\"\"\",x\n", {"say \"hi\"", "x"}},
        {"quoted line breaks", "\"two\nlines\",\"cr\r\nlf\",z\nrow\n", {"two\nlines", "cr\r\nlf", "z"}},
        {"quoted empty", "\"\",b\n", {"", "b"}},
        {"blanks kept", " a , b\n", {" a ", " b"}},
        {"trailing comma", "a,b,\n", {"a", "b", ""}},
        {"empty first line", "\nA,B\n", {""}},
        {"quote inside unquoted name", "a\"b,c\n", {"a\"b", "c"}},
        {"text after closing quote", "\"a\"b,c\n", {"ab", "c"}},
        {"quote pair split from its field start", "x\"\"y,z\n", {"x\"\"y", "z"}},
        {"invalid UTF-8 after the header", "a,b\n\xFF\xFE\n", {"a", "b"}},
        {"empty text", "", {}},
    };
    // The label is streamed into the failure message so a failing row can be identified.
    for (const auto& c : cases)
        EXPECT_EQ(parse_csv_header(c.text), c.names) << c.label;
}

TEST(CsvHeader, InvalidUtf8IsAnEncodingError)
{
    // Each string holds a malformed UTF-8 sequence within the header record itself, including one
    // inside a quoted field and one right after the byte-order mark.
    for (std::string text : {"a,\xC3(\n", "\"\xE6\x94\",b\n", "\xEF\xBB\xBF\xFFx\n", "a\xED\xA0\x80\n"}) {
        try {
            parse_csv_header(text);
            ADD_FAILURE() << "no error for " << text;
        } catch (const CsvEncodingError& e) {
            // The message is the fixed user-facing text and is compared exactly.
            EXPECT_STREQ(e.what(), "数据文字编码有误 请选择UTF-8编码的数据");
        }
    }
}

TEST(CsvHeader, UnclosedQuoteIsReported)
{
    // The quote opened in the second field is never closed before the text ends, so the header
    // record never ends.
    EXPECT_THROW(parse_csv_header("a,\"b\nc,d\n"), CsvHeaderError);
}

TEST(CsvHeader, OnlyRepeatedNamesAreReported)
{
    const struct {
        Names names;
        const char* message; // nullptr: accepted
    } cases[] = {
        {{"a", "b", "c"}, nullptr},
        {{"a", "b", "a"}, "表头中有重复的列名: a"},
        {{"a", "b", "a", "b", "a"}, "表头中有重复的列名: a, b"},
        // an empty name (a header ending in ",") is a name like any other
        {{"a", "b", ""}, nullptr},
        {{""}, nullptr},
        {{"", "b", ""}, "表头中有重复的列名: “”"},
        {{"x", "x", ""}, "表头中有重复的列名: x"},
        {{"", "x", "", "x"}, "表头中有重复的列名: “”, x"},
        // names differing only in case or blanks are different columns
        {{"a", "A", " a"}, nullptr},
    };
    // A null message means the names must pass; otherwise the error text must match exactly. Each
    // repeated name is listed once, in order of first appearance, and an empty name is shown as
    // “”.
    for (const auto& c : cases) {
        if (!c.message) {
            EXPECT_NO_THROW(check_header_names(c.names));
            continue;
        }
        try {
            check_header_names(c.names);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const CsvHeaderError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(CsvHeader, ReadsOnlyTheHeaderOfAFile)
{
    tally::test::TempDir dir;
    const auto path = dir / "收费.csv";
    // a long header, a quoted line break, and bad bytes in the data that must not matter
    std::string header = "\xEF\xBB\xBF\"first\nname\"";
    Names expected = {"first\nname"};
    // With 20000 added columns the header runs to about 169,000 bytes, which tests reading a long
    // first record.
    for (int i = 0; i < 20000; ++i) {
        header += ",col" + std::to_string(i);
        expected.push_back("col" + std::to_string(i));
    }
    // The byte-order mark is dropped, the quoted line break stays inside the first name, CRLF ends
    // the header, and the \xFF in the data row must not raise an encoding error.
    tally::test::write_file(path, header + "\r\n1,\xFF\n");
    EXPECT_EQ(read_csv_header_raw(path), expected);
    EXPECT_EQ(read_csv_header(path), expected);
}

TEST(CsvHeader, FileVariants)
{
    tally::test::TempDir dir;
    const auto dup = dir / "dup.csv";
    tally::test::write_file(dup, "a,b,a\n1,2,3\n");
    EXPECT_EQ(read_csv_header_raw(dup), (Names{"a", "b", "a"}));
    // The raw reader keeps the repeated a, while the checking reader rejects it.
    EXPECT_THROW(read_csv_header(dup), CsvHeaderError);

    const auto trailing = dir / "trailing.csv";
    tally::test::write_file(trailing, "a,b,\n1,2,3\n");
    EXPECT_EQ(read_csv_header(trailing), (Names{"a", "b", ""}));

    const auto empty = dir / "empty.csv";
    tally::test::write_file(empty, "");
    EXPECT_TRUE(read_csv_header_raw(empty).empty());
    // An empty file gives the raw reader an empty list but counts as a header error for the
    // checking reader.
    EXPECT_THROW(read_csv_header(empty), CsvHeaderError);

    const auto latin1 = dir / "gbk.csv";
    tally::test::write_file(latin1, "\xBB\xBC\xD5\xDF,b\n");
    // Header bytes that are not valid UTF-8 raise the encoding error, not a header error.
    EXPECT_THROW(read_csv_header(latin1), CsvEncodingError);

    // A missing file is reported as a header error.
    EXPECT_THROW(read_csv_header(dir / "absent.csv"), CsvHeaderError);
}

TEST(CsvHeader, LeadingRecordsAreCheckedUpToTheirCount)
{
    // The bad text stands in the third data record; counted as the reader
    // counts: quoted line breaks stay inside a record, CRLF is one line end,
    // and a blank line is a record only when there is one column.
    struct Case {
        std::string label, text;
        // fields is the column count and decides whether a blank line is a record. For example, in
        // "one column" the records are 1, the blank line and the bad text, so the bad text is the
        // third.
        size_t fields;
        // The count covers data records only, so the bad text passes a limit of 2 and fails at 3,
        // while a bad header fails at either limit.
        bool fails_at_two, fails_at_three;
    } cases[] = {
        {"plain", "a,b\n1,2\n3,4\n5,\xC3(\n", 2, false, true},
        {"quoted line break", "a,b\n\"1\n\n2\",2\n3,4\n5,\xC3(\n", 2, false, true},
        {"CRLF and blank lines", "a,b\r\n1,2\r\n\r\n\n3,4\r\n5,\xC3(\r\n", 2, false, true},
        {"one column", "a\n1\n\n\xC3(\n", 1, false, true},
        {"one column, CRLF", "a\r\n\r\n\r\n\xC3(\r\n", 1, false, true},
        {"cut sequence", "a,b\n1,2\n3,4\n5,\xE6\x96", 2, false, true},
        {"bad header", "a,\xFF\n", 2, true, true},
    };
    tally::test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        tally::test::write_file(dir / "f.csv", c.text);
        if (c.fails_at_two)
            EXPECT_THROW(check_leading_records_utf8(dir / "f.csv", c.fields, 2), CsvEncodingError);
        else
            EXPECT_NO_THROW(check_leading_records_utf8(dir / "f.csv", c.fields, 2));
        if (c.fails_at_three)
            EXPECT_THROW(check_leading_records_utf8(dir / "f.csv", c.fields, 3), CsvEncodingError);
        else
            EXPECT_NO_THROW(check_leading_records_utf8(dir / "f.csv", c.fields, 3));
    }
    // A missing file again gives a header error, whatever the record limit.
    EXPECT_THROW(check_leading_records_utf8(dir / "absent.csv", 1, 10), CsvHeaderError);
}
