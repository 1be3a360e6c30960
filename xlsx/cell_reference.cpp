/*
 * Converts between A1-style cell references and 1-based row and column numbers.
 * try_parse_cell_reference is the non-throwing core that the other parsers call;
 * parse_cell_reference and parse_range_reference throw XlsxError when it fails, and cell_reference
 * writes the letters back.
 */
#include "xlsx/xlsx_reader.h"

namespace tally::xlsx {

bool try_parse_cell_reference(std::string_view s, int& row, int& col)
{
    size_t i = 0;
    // An optional '$' may come before the letters and another before the digits, as in "$B$7";
    // lower-case letters are upper-cased.
    if (i < s.size() && s[i] == '$') ++i;
    long c = 0;
    size_t letters = 0;
    for (; i < s.size(); ++i) {
        char ch = s[i];
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        if (ch < 'A' || ch > 'Z') break;
        // Letters count in bijective base 26, so "AB" is 1*26+2 = 28; with at most three letters c
        // stays at or below 18278 before it is checked against kMaxCols.
        c = c * 26 + (ch - 'A' + 1);
        if (++letters > 3) return false;
    }
    if (i < s.size() && s[i] == '$') ++i;
    long r = 0;
    size_t digits = 0;
    for (; i < s.size(); ++i) {
        // Anything after the digits fails, so the text must end with them; a range is split at its
        // colon before this is called.
        if (s[i] < '0' || s[i] > '9') return false;
        r = r * 10 + (s[i] - '0');
        if (++digits > 7) return false;
    }
    // Row 0 and missing letters or digits are refused; row and col are written only on success.
    if (letters == 0 || digits == 0 || c > kMaxCols || r < 1 || r > kMaxRows) return false;
    row = static_cast<int>(r);
    col = static_cast<int>(c);
    return true;
}

std::pair<int, int> parse_cell_reference(const std::string& ref)
{
    int row = 0, col = 0;
    if (!try_parse_cell_reference(ref, row, col)) throw XlsxError("单元格引用无效: " + ref);
    return {row, col};
}

CellRange parse_range_reference(const std::string& ref)
{
    const auto colon = ref.find(':');
    CellRange r;
    // With no colon, substr(0, npos) is the whole text and the range is that single cell.
    if (!try_parse_cell_reference(std::string_view(ref).substr(0, colon), r.first_row, r.first_col))
        throw XlsxError("单元格范围无效: " + ref);
    if (colon == std::string::npos) {
        r.last_row = r.first_row;
        r.last_col = r.first_col;
    } else if (!try_parse_cell_reference(std::string_view(ref).substr(colon + 1), r.last_row, r.last_col)) {
        throw XlsxError("单元格范围无效: " + ref);
    }
    // Each coordinate is ordered on its own: "A5:C1" gives rows 1 to 5 and columns 1 to 3.
    if (r.first_row > r.last_row) std::swap(r.first_row, r.last_row);
    if (r.first_col > r.last_col) std::swap(r.first_col, r.last_col);
    return r;
}

std::string cell_reference(int row, int col)
{
    std::string letters;
    // Example: col 28 gives (27 % 26) = 1, 'B', then c = 27 / 26 = 1, 'A', so "AB". A col of 0 or
    // less gives no letters.
    for (int c = col; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters + std::to_string(row);
}

} // namespace tally::xlsx
