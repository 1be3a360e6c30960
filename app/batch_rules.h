#pragma once
// The batch rule workbooks and the two batch loops (批量重复收费, 批量超限收费).
#include "xlsx/xlsx_reader.h"

#include <QString>
#include <QVariantMap>

#include <array>
#include <filesystem>
#include <vector>

namespace tally::app {

// One rule row: columns A to E as stored (a cell the row lacks, and every
// cell of a merged range but its top-left one, is empty).
struct RuleRow {
    int row = 0; // the sheet's row number
    std::array<xlsx::CellValue, 5> cells;
};

// Rows 2 to the last row of the workbook's active sheet, the last row being
// the highest that holds any cell (formatting only included). Row 1 is the
// header and never read. `span_lookups`, when given, receives how many times
// a merged range's row span was looked at: the work that the merged ranges
// add, which grows with the rows plus the ranges.
std::vector<RuleRow> read_rule_rows(const std::filesystem::path& workbook, size_t* span_lookups = nullptr);

// The slots' work: the metadata test, the progress window, one rule per
// row, and the final message with the counts.
void hpt_multi_dup_request(const QVariantMap& args);
void hpt_multi_more_request(const QVariantMap& args);

} // namespace tally::app
