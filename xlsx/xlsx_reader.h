#pragma once
#include "xlsx/excel_date.h"
#include "xlsx/xlsx_error.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tally::xlsx {

class ZipPackage;
struct StyleTable;

// Largest row and column a worksheet can have.
constexpr int kMaxRows = 1048576;
constexpr int kMaxCols = 16384;

// What a cell stores, as the file holds it (formulas are not evaluated).
enum class CellKind {
    Empty,    // no cell, or a cell without a value (formatting only)
    Text,     // shared, inline or formula-result string
    Number,   // a number shown with a non-date format
    Boolean,  // a logical value
    Error,    // an error value such as #N/A
    Formula,  // a formula; its text is the value
    DateTime, // a number with a date or time format, or an ISO date cell
};

struct CellValue {
    CellKind kind = CellKind::Empty;
    // Text: the text. Number: the stored form ("305", "1E-007"). Error: the
    // error text. Formula: the formula beginning with "=".
    std::string text;
    double number = 0;    // Number: the value; DateTime: the serial when stored as one
    bool boolean = false; // Boolean
    DateTimeValue datetime;

    static CellValue make_text(std::string text);
    bool operator==(const CellValue&) const = default;
};

struct Cell {
    CellValue value;
    uint32_t style = 0;  // index into the workbook's cell formats
    bool strike = false; // the cell's font is struck through
};

// The formatting of a cell that the callers need.
struct CellFormat {
    int number_format_id = 0;
    std::string number_format_code; // the workbook's own code, else the built-in one ("" when unknown)
    bool is_date = false;
    bool strike = false;
};

// A rectangle of cells, bounds inclusive, counted from 1.
struct CellRange {
    int first_row = 1, first_col = 1, last_row = 1, last_col = 1;
    bool contains(int row, int col) const
    {
        return row >= first_row && row <= last_row && col >= first_col && col <= last_col;
    }
    bool operator==(const CellRange&) const = default;
};

// "B3" or "$B$3" -> (3, 2); false for a malformed reference or one off the sheet.
bool try_parse_cell_reference(std::string_view ref, int& row, int& col);
// "B3" -> (3, 2); "A1:C4" -> range. Throw XlsxError on a malformed reference.
std::pair<int, int> parse_cell_reference(const std::string& ref);
CellRange parse_range_reference(const std::string& ref);
std::string cell_reference(int row, int col);

// The part of a sheet that is read into memory. Cells outside it read as empty.
struct ReadBlock {
    int first_row = 1, last_row = kMaxRows;
    int first_col = 1, last_col = kMaxCols;
};

// One worksheet read into memory (values as stored, within a read block).
class Sheet {
  public:
    const std::string& name() const { return name_; }
    const ReadBlock& block() const { return block_; }

    // Highest row number that holds any cell element, a cell with formatting
    // only included, over the whole sheet (not only the block); 0 when none.
    int last_row() const { return last_row_; }
    // Highest column of a cell element in this row within the block; 0 when none.
    int last_col_in_row(int row) const;

    // Merged ranges in the order the sheet lists them.
    const std::vector<CellRange>& merged_ranges() const { return merged_; }
    // The filter range of the sheet, when it has one.
    const std::optional<CellRange>& autofilter() const { return autofilter_; }

    // The cell at (row, col), counted from 1; an empty cell when the sheet has
    // none there or the position lies outside the block.
    const Cell& cell(int row, int col) const;
    const CellValue& value(int row, int col) const { return cell(row, col).value; }
    bool strike(int row, int col) const { return cell(row, col).strike; }
    // The cell's formatting; "General" and nothing else where there is no cell.
    CellFormat format(int row, int col) const;

    // Unmerges in memory: for each merged range, in the sheet's order, the
    // value of its top-left cell goes into every cell of the range that lies in
    // the block; each cell keeps its own formatting. Ranges whose top-left cell
    // lies outside the block are left as they are. The file is not changed.
    void fill_merged_ranges();

  private:
    friend class Workbook;
    struct Entry {
        int row, col;
        Cell cell;
    };
    const Entry* find(int row, int col) const;
    Entry* find(int row, int col);

    std::string name_;
    ReadBlock block_;
    int last_row_ = 0;
    std::vector<Entry> entries_; // sorted by (row, col)
    std::vector<CellRange> merged_;
    std::optional<CellRange> autofilter_;
    std::shared_ptr<const StyleTable> styles_;
};

struct SheetInfo {
    std::string name;
    std::string part;         // part name of the sheet in the package
    bool is_worksheet = true; // false for chart sheets and other kinds
    std::string state;        // "visible", "hidden" or "veryHidden"
};

// Limits on what a workbook may make the reader hold; the defaults suit the
// largest workbooks users work with.
struct ReaderLimits {
    uint64_t max_entries = 20000;
    uint64_t max_sheet_bytes = 512ull << 20;
    uint64_t max_shared_strings_bytes = 256ull << 20;
    uint64_t max_other_part_bytes = 64ull << 20;
};

// A workbook opened read-only. The file is never written. Not thread-safe.
class Workbook {
  public:
    // Throws XlsxError when the file is missing, is not a workbook, or breaks
    // a limit (DTDs and entities, sizes, entry count, paths outside the package).
    explicit Workbook(const std::filesystem::path& file, const ReaderLimits& limits = {});
    ~Workbook();
    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;

    const std::vector<SheetInfo>& sheets() const { return sheets_; }
    std::vector<std::string> sheet_names() const;
    // The sheet selected when the workbook was saved (workbookView activeTab,
    // 0 when absent or out of range).
    int active_sheet_index() const { return active_; }
    bool date1904() const { return date1904_; }

    // Reads sheet `index` (from 0, workbook order) within the block.
    Sheet read_sheet(int index, const ReadBlock& block = {}) const;

  private:
    std::filesystem::path file_;
    ReaderLimits limits_;
    std::unique_ptr<ZipPackage> package_;
    std::vector<SheetInfo> sheets_;
    int active_ = 0;
    bool date1904_ = false;
    std::shared_ptr<const StyleTable> styles_;
    std::shared_ptr<const std::vector<std::string>> shared_strings_;
};

} // namespace tally::xlsx
