#include "xlsx/column_width.h"

#include <algorithm>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tally::xlsx {

namespace {
// The header's filter button covers about this many cells at its right.
constexpr double kFilterButton = 4;
// A cell's text keeps a little room to its right.
constexpr double kCellMargin = 1;
} // namespace

double text_width(std::string_view utf8)
{
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto n = static_cast<int32_t>(utf8.size());
    double widest = 0;
    double line = 0;
    int32_t i = 0;
    while (i < n) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c == '\n') {
            widest = std::max(widest, line);
            line = 0;
            continue;
        }
        // No wide character lies below U+1100 (a bad byte is one U+FFFD).
        if (c < 0x1100) {
            line += 1;
            continue;
        }
        const auto eaw = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
        line += eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH ? 2 : 1;
    }
    return std::max(widest, line);
}

void ColumnWidths::header(size_t column, std::string_view text)
{
    longest_[column] = std::max(longest_[column], text_width(text) + kFilterButton);
}

void ColumnWidths::cell(size_t column, std::string_view text)
{
    longest_[column] = std::max(longest_[column], text_width(text) + kCellMargin);
}

double ColumnWidths::width(size_t column) const
{
    return std::clamp(longest_[column], kMinColumnWidth, kMaxColumnWidth);
}

} // namespace tally::xlsx
