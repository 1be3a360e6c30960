#pragma once
// Rule workbooks for the batch pages' tests: a header row, then one text cell
// per entry (an empty entry leaves its cell out).
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tally::test {

inline void write_rule_workbook(const std::filesystem::path& file,
                                const std::vector<std::vector<std::string>>& rows)
{
    lxw_workbook* wb = workbook_new(file.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "规则");
    for (int c = 0; c < 5; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), "列", nullptr);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].empty())
                worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c), rows[r][c].c_str(), nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

} // namespace tally::test
