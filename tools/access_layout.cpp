#include "tools/access_layout.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace tally::tools {

namespace {

// Column types as the definition codes them.
constexpr int kBool = 0x01, kByte = 0x02, kInt = 0x03, kLong = 0x04, kMoney = 0x05, kFloat = 0x06,
              kDouble = 0x07, kDate = 0x08, kBinary = 0x09, kText = 0x0a, kOle = 0x0b, kMemo = 0x0c,
              kGuid = 0x0f, kNumeric = 0x10, kComplex = 0x12;

// The header of a long value in its row: its length and kind, then where
// its pages begin.
constexpr uint32_t kLongHeader = 12;

// The high bits of an entry of a data page's table of rows.
constexpr uint32_t kOffsetBits = 0x1fff;
constexpr uint32_t kRowFlags = 0xc000;

uint32_t u8(std::string_view b, size_t at)
{
    return static_cast<unsigned char>(b[at]);
}
uint32_t u16(std::string_view b, size_t at)
{
    return u8(b, at) | (u8(b, at + 1) << 8);
}
uint32_t u32(std::string_view b, size_t at)
{
    return u16(b, at) | (u16(b, at + 2) << 16);
}

// The length that a column of a fixed-length type always has; 0 for the
// others.
uint32_t type_size(int type)
{
    switch (type) {
    case kByte:
        return 1;
    case kInt:
        return 2;
    case kLong:
    case kFloat:
    case kComplex:
        return 4;
    case kMoney:
    case kDouble:
    case kDate:
        return 8;
    case kGuid:
        return 16;
    default:
        return 0;
    }
}

// The length of a column kept among the fixed-length values: that of its
// type, and 17 bytes for a numeric one (a variable-length numeric column,
// which Access writes in a system table, declares a length of its own).
uint32_t fixed_size(int type)
{
    return type == kNumeric ? 17 : type_size(type);
}

bool is_long_value(int type)
{
    return type == kMemo || type == kOle;
}

// A data page that holds the pieces of long values.
bool is_long_value_page(std::string_view page)
{
    return page.size() >= 8 && u8(page, 0) == 0x01 && page.substr(4, 4) == "LVAL";
}

// The table-of-rows entry of `row`, or nullopt when the page holds no such row.
std::optional<uint32_t> row_entry(std::string_view page, uint32_t row, const AccessFormat& format)
{
    const uint32_t rows = u16(page, format.row_count_offset);
    if (row >= rows || format.row_count_offset + 2 + 2 * size_t(rows) > page.size()) return std::nullopt;
    return u16(page, format.row_count_offset + 2 + 2 * row);
}

// Where the variable-length values of a row lie, from the table of offsets
// before the count of them at `count_at`: each value's offset from the row's
// start, then where they end. The table itself begins at `end`.
struct RowValues {
    bool room = false; // the row holds the table
    std::vector<uint32_t> offsets;
    size_t end = 0;
};

// Jet 4 and ACE: offsets of two bytes, last to first.
RowValues jet4_values(std::string_view row, size_t count_at, uint32_t vn)
{
    RowValues values;
    const size_t table_bytes = 2 * (size_t(vn) + 1);
    if (2 + table_bytes > count_at) return values;
    values.room = true;
    values.end = count_at - table_bytes;
    values.offsets.resize(vn + 1);
    for (uint32_t k = 0; k <= vn; ++k)
        values.offsets[k] = u16(row, count_at - 2 - 2 * size_t(k));
    return values;
}

// Jet 3: offsets of one byte, last to first, after a table of jumps, one for
// each 256 bytes of the row past the first: a jump holds the number of the
// first offset that lies past its 256 bytes, and the offsets from there on
// add them. The last jump stands for nothing when the values end before its
// 256 bytes. A jump out of place shifts the offsets read through it, as the
// parsing library reads them too: the rules for offsets hold for those.
RowValues jet3_values(std::string_view row, size_t count_at, uint32_t vn)
{
    RowValues values;
    const size_t jumps = (row.size() - 1) / 256;
    if (1 + jumps + size_t(vn) + 1 > count_at) return values;
    values.room = true;
    const size_t table_at = count_at - jumps;
    values.end = table_at - (size_t(vn) + 1);
    const size_t used = values.end / 256 < jumps ? jumps - 1 : jumps;
    auto jump = [&](size_t j) { return u8(row, count_at - 1 - j); };
    size_t passed = 0;
    values.offsets.resize(vn + 1);
    for (uint32_t k = 0; k <= vn; ++k) {
        while (passed < used && jump(passed) == k)
            ++passed;
        values.offsets[k] = u8(row, table_at - 1 - k) + 256 * uint32_t(passed);
    }
    return values;
}

} // namespace

AccessPages::AccessPages(const std::filesystem::path& file, const AccessFormat& format) : format_(format)
{
    fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || format.page_size == 0) {
        if (fd_ >= 0) ::close(fd_);
        throw std::runtime_error("cannot open " + file.string());
    }
    count_ = uint32_t(std::min<uint64_t>(uint64_t(st.st_size) / format.page_size, UINT32_MAX));
}

AccessPages::~AccessPages()
{
    ::close(fd_);
}

bool AccessPages::read(uint32_t number, std::string& into) const
{
    if (number >= count_) return false;
    into.resize(format_.page_size);
    size_t done = 0;
    while (done < into.size()) {
        const ssize_t n = ::pread(fd_, into.data() + done, into.size() - done,
                                  off_t(number) * format_.page_size + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

std::optional<AccessRowSpan> access_row_span(std::string_view page, uint32_t row, const AccessFormat& format)
{
    if (page.size() != format.page_size) return std::nullopt;
    const auto entry = row_entry(page, row, format);
    if (!entry) return std::nullopt;
    const uint32_t rows = u16(page, format.row_count_offset);
    // Rows are stored from the end of the page down: each ends where the
    // one before it starts.
    AccessRowSpan span;
    span.start = *entry & kOffsetBits;
    span.end = row == 0 ? format.page_size : u16(page, format.row_count_offset + 2 * row) & kOffsetBits;
    if (span.start < format.row_count_offset + 2 + 2 * rows || span.start > span.end ||
        span.end > format.page_size)
        return std::nullopt;
    return span;
}

std::optional<std::string> access_definition_misfit(const AccessTableLayout& table)
{
    const auto& cols = table.columns;
    if (cols.size() > table.max_columns)
        return "表中的" + std::to_string(cols.size()) + "列多于一行能容纳的" +
               std::to_string(table.max_columns) + "列";
    auto same_place = [](const AccessColumnLayout& a, const AccessColumnLayout& b) {
        return "列 " + a.name + " 与列 " + b.name + " 在行中的位置相同";
    };
    std::map<uint32_t, const AccessColumnLayout*> numbers, var_indexes, fixed_offsets;
    for (const AccessColumnLayout& c : cols) {
        if (c.number >= table.max_columns)
            return "列 " + c.name + " 的列号" + std::to_string(c.number + 1) + "超出表中的" +
                   std::to_string(table.max_columns) + "列";
        if (!c.fixed && !table.var_values) return "列 " + c.name + " 是可变长度的，表的定义中却没有这样的列";
        if (c.fixed && c.type != kBool && fixed_size(c.type) != 0 && c.size != fixed_size(c.type))
            return "列 " + c.name + " 的长度与它的类型不符";
        if (const auto [it, added] = numbers.emplace(c.number, &c); !added) return same_place(*it->second, c);
        if (!c.fixed) {
            if (const auto [it, added] = var_indexes.emplace(c.var_index, &c); !added)
                return same_place(*it->second, c);
        } else if (c.type != kBool && c.size > 0) {
            if (const auto [it, added] = fixed_offsets.emplace(c.fixed_offset, &c); !added)
                return same_place(*it->second, c);
        }
    }
    // Values of fixed length lie one after another without overlapping.
    const AccessColumnLayout* before = nullptr;
    for (const auto& [offset, c] : fixed_offsets) {
        if (before && before->fixed_offset + before->size > offset) return same_place(*before, *c);
        before = c;
    }
    return std::nullopt;
}

std::optional<std::string> access_row_misfit(std::string_view page, AccessRowSpan span,
                                             const AccessTableLayout& table, const AccessFormat& format)
{
    const std::string_view row = page.substr(span.start, span.end - span.start);
    const size_t size = row.size();
    const size_t count_bytes = format.jet3 ? 1 : 2;
    if (size < count_bytes) return std::string("的长度与表的定义不符");
    const uint32_t n = format.jet3 ? u8(row, 0) : u16(row, 0);
    if (n == 0 || n > table.max_columns)
        return "记录了" + std::to_string(n) + "列，与表中的" + std::to_string(table.max_columns) + "列不符";
    // The null mask closes the row, one bit per column it holds.
    const size_t mask = (n + 7) / 8;
    if (count_bytes + mask > size) return std::string("的长度与它记录的列数不符");
    const std::string_view nulls = row.substr(size - mask);
    if (n % 8 != 0 && (u8(nulls, mask - 1) >> (n % 8)) != 0) return std::string("的空值标记与表的定义不符");
    auto not_null = [&](uint32_t number) { return (u8(nulls, number / 8) >> (number % 8)) & 1; };

    // The values of fixed length come first, in the places the definition
    // gives them.
    size_t fixed_end = count_bytes;
    for (const auto& c : table.columns)
        if (c.fixed && c.type != kBool && c.number < n)
            fixed_end = std::max(fixed_end, count_bytes + c.fixed_offset + c.size);

    // Before the null mask: the count of variable-length values, and before
    // it the table of where they lie.
    if (!table.var_values) {
        if (fixed_end + mask > size) return std::string("的长度与表的定义不符");
        return std::nullopt;
    }
    if (size < count_bytes + mask + count_bytes) return std::string("的长度与表的定义不符");
    const size_t count_at = size - mask - count_bytes;
    const uint32_t vn = format.jet3 ? u8(row, count_at) : u16(row, count_at);
    if (vn > n) return std::string("中可变长度值的个数与表的定义不符");
    const auto values = format.jet3 ? jet3_values(row, count_at, vn) : jet4_values(row, count_at, vn);
    if (!values.room) return std::string("中可变长度值的个数与表的定义不符");
    const std::vector<uint32_t>& offsets = values.offsets;
    // The variable-length values follow the fixed ones without a gap.
    if (offsets[0] != fixed_end || offsets[vn] > values.end) return std::string("中可变长度值的位置有误");
    for (uint32_t k = 0; k < vn; ++k)
        if (offsets[k] > offsets[k + 1]) return std::string("中可变长度值的位置有误");

    for (const auto& c : table.columns) {
        if (c.fixed || c.number >= n) continue; // a column added after the row was written is empty
        if (c.var_index >= vn) return std::string("中可变长度值的个数与表的定义不符");
        const uint32_t start = offsets[c.var_index];
        const uint32_t length = offsets[c.var_index + 1] - start;
        // An empty value takes no bytes.
        if (!not_null(c.number)) {
            if (length != 0) return std::string("的空值标记与表的定义不符");
            continue;
        }
        bool fits = true;
        if (c.type == kText || c.type == kBinary)
            fits = c.size == 0 || length <= c.size;
        else if (is_long_value(c.type))
            fits = length == 0 || length >= kLongHeader;
        else if (type_size(c.type) != 0)
            fits = length == c.size;
        if (!fits) return "中列 " + c.name + " 的值的长度与表的定义不符";
        // A text of Jet 4 and later is two bytes a character unless it is
        // compressed, which its own first two bytes say.
        if (c.type == kText && !format.jet3 && length % 2 != 0 &&
            row.substr(start, length).substr(0, 2) != "\xff\xfe")
            return "中列 " + c.name + " 的文字的长度有误";
    }

    // The values of deleted columns, which the definition no longer names:
    // each one that takes bytes belongs to a column of its own whose bit in
    // the null mask is set, among the bits that no column of the definition
    // has (which of them cannot be told). The definition's columns have
    // places of their own, so theirs can be counted off.
    auto taken = [&](uint32_t k) { return offsets[k + 1] > offsets[k] ? 1 : 0; };
    int64_t deleted_values = 0, deleted_present = 0;
    for (uint32_t k = 0; k < vn; ++k)
        deleted_values += taken(k);
    for (uint32_t number = 0; number < n; ++number)
        deleted_present += not_null(number);
    for (const auto& c : table.columns) {
        if (!c.fixed && c.var_index < vn) deleted_values -= taken(c.var_index);
        if (c.number < n) deleted_present -= not_null(c.number);
    }
    if (deleted_values > deleted_present) return std::string("的空值标记与表的定义不符");
    return std::nullopt;
}

AccessLongValue access_long_value(std::string_view field, const AccessPages& pages)
{
    AccessLongValue value;
    if (field.empty()) {
        value.whole = true;
        return value;
    }
    if (field.size() < kLongHeader) return value;
    const uint32_t header = u32(field, 0);
    value.declared = header & 0x3fffffff;
    const uint32_t kind = header >> 30;
    const AccessFormat& format = pages.format();
    if (kind == 2) {
        // Kept in the row after its header.
        value.found = field.size() - kLongHeader;
        value.whole = value.found == value.declared;
        return value;
    }
    if (kind == 3) return value;
    // Kept in rows of long-value pages: one row (kind 1), or a chain of rows
    // that each begin with the place of the next (kind 0).
    std::string page;
    std::unordered_set<uint32_t> seen;
    uint32_t at = u32(field, 4);
    while (at != 0) {
        if (!seen.insert(at).second || !pages.read(at >> 8, page) || !is_long_value_page(page)) return value;
        const uint32_t row = at & 0xff;
        const auto entry = row_entry(page, row, format);
        const auto span = access_row_span(page, row, format);
        if (!entry || !span || (*entry & kRowFlags) != 0) return value;
        const uint32_t length = span->end - span->start;
        if (kind == 1) {
            value.found = length;
            value.whole = value.found == value.declared;
            return value;
        }
        if (length <= 4) return value;
        value.found += length - 4;
        if (value.found > value.declared) return value;
        at = u32(page, span->start);
    }
    value.whole = value.found == value.declared;
    return value;
}

} // namespace tally::tools
