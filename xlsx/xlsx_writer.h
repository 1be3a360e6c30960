#pragma once
#include "engine/staged_file.h"
#include "engine/value.h"
#include "xlsx/column_width.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace tally::xlsx {

enum class ColumnKind { Text, Integer, Float };

struct TableColumn {
    std::string name;
    ColumnKind kind = ColumnKind::Text;
};

// Number format of floating-point columns.
inline constexpr const char* kFloatNumberFormat = "#,##0.000;[Red]-#,##0.000";

// Writes one table as a workbook: a single worksheet "Sheet1", the header in
// row 1 and the rows below it, with filter buttons over the whole table (a
// table without rows is its header row with the filter), each column as wide
// as its longest text (ColumnWidths). Rows are written as they come (constant
// memory).
//
// Values by column kind:
// - Text: strings are written as text cells, never as formulas (a text that
//   begins with "=" stays text); numbers, logical values and timestamps in a
//   text column are written as their text.
// - Integer: numbers without a format.
// - Float: numbers with kFloatNumberFormat; a 32-bit float is written as the
//   double of its shortest decimal text, so 0.1f stays 0.1.
// - Null: an empty cell. The empty text is an empty cell as well.
// A string in a number column, a non-finite number or a text longer than a
// cell can hold (32767 characters) fails with XlsxError. Invalid UTF-8 is
// written with U+FFFD in place of the bad bytes.
//
// The workbook goes to a StagedFile in the target's folder, which finish()
// renames over the target. Until then, and whenever writing fails
// or the writer is destroyed without finish(), the target is left as it was
// and the temporary file is removed.
class TableWorkbookWriter {
  public:
    TableWorkbookWriter(const std::filesystem::path& target, std::vector<TableColumn> columns);
    ~TableWorkbookWriter();
    TableWorkbookWriter(const TableWorkbookWriter&) = delete;
    TableWorkbookWriter& operator=(const TableWorkbookWriter&) = delete;

    void add_row(const std::vector<engine::Value>& row);
    size_t row_count() const { return rows_; }
    void finish();

  private:
    void write_value(uint32_t row, uint16_t col, const engine::Value& value);
    void check(int error, uint32_t row, uint16_t col) const;
    void abandon() noexcept;

    std::filesystem::path target_;
    std::unique_ptr<engine::StagedFile> staged_;
    std::string tmpdir_;
    std::vector<TableColumn> columns_;
    ColumnWidths widths_;
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* float_format_ = nullptr;
    lxw_format* header_format_ = nullptr;
    size_t rows_ = 0;
    bool finished_ = false;
};

// The whole table at once.
void write_table_workbook(const std::filesystem::path& target, std::vector<TableColumn> columns,
                          const std::vector<std::vector<engine::Value>>& rows);

} // namespace tally::xlsx
