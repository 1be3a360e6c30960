#pragma once
// What the pages of an Access database say of themselves, read from the
// file's own bytes apart from the parsing library. The library takes a row,
// a long value or a table definition as it finds it: a damaged one comes out
// as values that are empty, shifted or cut short, without a complaint. Every
// rule here holds in a sound file, so a part that breaks one contradicts the
// rest of the file. Damage that leaves every part consistent (a changed
// value, name or type code) cannot be seen: the pages carry no checksums.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tally::tools {

// How a database lays out its pages.
struct AccessFormat {
    uint32_t page_size = 4096;
    uint32_t row_count_offset = 12; // where a data page counts its rows
    bool jet3 = false;              // rows count in one byte, with a table of jumps
};

// The file's pages as they are on disk.
class AccessPages {
  public:
    // Throws std::runtime_error when the file cannot be opened.
    AccessPages(const std::filesystem::path& file, const AccessFormat& format);
    ~AccessPages();
    AccessPages(const AccessPages&) = delete;
    AccessPages& operator=(const AccessPages&) = delete;

    // Reads page `number` into `into`; false when the file does not hold it.
    bool read(uint32_t number, std::string& into) const;
    uint32_t count() const { return count_; }
    const AccessFormat& format() const { return format_; }

  private:
    int fd_ = -1;
    uint32_t count_ = 0;
    AccessFormat format_;
};

// Where one row of a data page lies: [start, end) within the page.
struct AccessRowSpan {
    uint32_t start = 0;
    uint32_t end = 0;
};

// The place of row `row` as the page's table of rows gives it; nullopt when
// the table does not hold that row or puts it outside the page.
std::optional<AccessRowSpan> access_row_span(std::string_view page, uint32_t row, const AccessFormat& format);

// One column of a table definition, as far as the rows depend on it.
struct AccessColumnLayout {
    std::string name;
    int type = 0;
    uint32_t number = 0;    // its bit in a row's null mask, deleted columns counted
    uint32_t var_index = 0; // its place among a row's variable-length values
    bool fixed = false;
    uint32_t fixed_offset = 0; // where its value lies among the fixed-length ones
    uint32_t size = 0;         // its length (the most for a text, 0 for a long value)
};

struct AccessTableLayout {
    uint32_t max_columns = 0; // the columns a row may hold, deleted ones counted
    bool var_values = false;  // the rows hold a table of variable-length values
    std::vector<AccessColumnLayout> columns;
};

// Why the definition contradicts itself (a column number beyond the columns
// a row can hold, two columns in one place ...), or nullopt.
std::optional<std::string> access_definition_misfit(const AccessTableLayout& table);

// Why a row does not fit its table's definition, or nullopt: its column
// count, its null mask against the room each value takes, the count and
// offsets of its variable-length values (in order, the first where the fixed
// part ends, the last within the row; in Jet 3 read through the jumps), the
// length of each value against its column's type, from Jet 4 on the even
// length of a text that is not compressed, and the values of deleted columns
// against the null-mask bits that no column of the definition has.
std::optional<std::string> access_row_misfit(std::string_view page, AccessRowSpan span,
                                             const AccessTableLayout& table, const AccessFormat& format);

// The length that a long value (memo, OLE or attachment data) declares and the
// bytes that the file holds for it: `field` is the value's bytes in its row,
// a 12-byte header and, for a value kept in the row, the value itself. The
// pages of a value kept elsewhere are followed as long as they are pages of
// long values and rows that they hold; `whole` is set when the chain is sound
// and gives exactly the declared length.
struct AccessLongValue {
    uint64_t declared = 0;
    uint64_t found = 0;
    bool whole = false;
};
AccessLongValue access_long_value(std::string_view field, const AccessPages& pages);

} // namespace tally::tools
