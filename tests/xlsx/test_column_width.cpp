#include "xlsx/column_width.h"

#include <gtest/gtest.h>
#include <string>

using namespace tally::xlsx;

TEST(ColumnWidth, WideCharactersTakeTwoCellsAndTheWidestLineCounts)
{
    const struct {
        const char* text;
        double width;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"收费", 4},
        {"（全角）", 8},     // full-width brackets
        {"\xEF\xBD\x81", 2}, // full-width a
        {"é", 1},
        {"/data/2024年检查/收费明细.csv", 29},
        {"a\n收费明细\nbc", 8},
        {"ab\xFF", 3}, // a bad byte shows as one replacement character
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_width(c.text), c.width) << c.text;
}

TEST(ColumnWidth, FitsTheHeaderWithItsFilterButtonAndTheLongestCellWithinBounds)
{
    ColumnWidths widths(4);
    widths.header(0, "文件名");
    widths.cell(0, "/data/2024年检查/收费明细.csv");
    widths.cell(0, "/a.csv");
    widths.header(1, "问题描述");
    widths.cell(1, "x");
    widths.header(2, "a");
    widths.cell(2, std::string(300, 'x'));
    EXPECT_EQ(widths.width(0), 30);              // the longest cell and a margin
    EXPECT_EQ(widths.width(1), 12);              // the header and its filter button
    EXPECT_EQ(widths.width(2), kMaxColumnWidth); // capped
    EXPECT_EQ(widths.width(3), kMinColumnWidth); // nothing in it
}
