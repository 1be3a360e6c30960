/*
 * Rewrites a shared formula's text for a cell at an offset from the cell that holds it.
 * translate_shared_formula scans the text once, copying quoted text and bracketed parts unchanged
 * and cutting the rest into name tokens. parse_ref decides whether a token is a cell, column or
 * row reference, and moved shifts its relative parts and spells it again with column_letters. No
 * state is kept between calls.
 */
#include "xlsx/shared_formula.h"

#include <cctype>
#include <optional>

namespace tally::xlsx {
namespace {

// The last row and column of a sheet; column 16384 is spelt XFD.
constexpr long kMaxRow = 1048576;
constexpr long kMaxCol = 16384;

// Letters, digits, _, . and $, and every byte of a multibyte UTF-8 character, stay in one token,
// so a name like my_total.2 is read whole and parse_ref then rejects it.
bool name_char(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '.' || c == '$' || u >= 0x80;
}

struct RefPart {
    bool has_col = false, col_abs = false, has_row = false, row_abs = false;
    long col = 0, row = 0;
};

// A token that is a cell reference, a column alone or a row alone.
std::optional<RefPart> parse_ref(std::string_view t)
{
    // Example: "$B3" gives an absolute column 2 and a relative row 3, and "AB" reads as 1 × 26 + 2
    // = 28.
    RefPart p;
    size_t i = 0;
    if (i < t.size() && t[i] == '$') {
        p.col_abs = true;
        ++i;
    }
    size_t letters = 0;
    while (i < t.size() && std::isalpha(static_cast<unsigned char>(t[i]))) {
        p.col = p.col * 26 + (std::toupper(static_cast<unsigned char>(t[i])) - 'A' + 1);
        ++i;
        ++letters;
        // More than three letters cannot be a column, which also turns away words like TRUE.
        if (letters > 3) return std::nullopt;
    }
    p.has_col = letters > 0;
    // In "$3" a $ with no letters after it marks the row as absolute.
    if (!p.has_col && p.col_abs) {
        p.col_abs = false;
        p.row_abs = true; // "$3": an absolute row alone
    } else if (i < t.size() && t[i] == '$') {
        p.row_abs = true;
        ++i;
    }
    size_t nums = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
        p.row = p.row * 10 + (t[i] - '0');
        ++i;
        // More than seven digits exceed kMaxRow, so the scan stops there.
        if (++nums > 7) return std::nullopt;
    }
    p.has_row = nums > 0;
    // The whole token must be read, so "A1B" fails. Letters alone, like ABC, pass as a column, and
    // the caller decides whether a lone column counts.
    if (i != t.size() || (!p.has_col && !p.has_row)) return std::nullopt;
    if (p.has_col && (p.col < 1 || p.col > kMaxCol)) return std::nullopt;
    // Row 0 and columns past XFD are rejected, so "A0" and "ZZZ1" are no references.
    if (p.has_row && (p.row < 1 || p.row > kMaxRow)) return std::nullopt;
    return p;
}

// Uses bijective base 26. For col 28, 27 % 26 = 1 gives 'B', then 27 / 26 = 1 gives 'A', so the
// result is "AB".
std::string column_letters(long col)
{
    std::string s;
    while (col > 0) {
        s.insert(s.begin(), static_cast<char>('A' + (col - 1) % 26));
        col = (col - 1) / 26;
    }
    return s;
}

// Absolute parts are kept and relative ones shifted; a result off the sheet gives nullopt.
// Example: B2 moved by -2 rows lands on row 0, so nullopt.
std::optional<std::string> moved(const RefPart& p, int row_offset, int col_offset)
{
    std::string out;
    if (p.has_col) {
        long col = p.col_abs ? p.col : p.col + col_offset;
        if (col < 1 || col > kMaxCol) return std::nullopt;
        if (p.col_abs) out += '$';
        out += column_letters(col);
    }
    if (p.has_row) {
        long row = p.row_abs ? p.row : p.row + row_offset;
        if (row < 1 || row > kMaxRow) return std::nullopt;
        if (p.row_abs) out += '$';
        out += std::to_string(row);
    }
    return out;
}

} // namespace

std::string translate_shared_formula(std::string_view f, int row_offset, int col_offset)
{
    std::string out;
    // A few bytes of headroom for references that grow, such as Z9 becoming AA10.
    out.reserve(f.size() + 8);
    size_t i = 0;
    while (i < f.size()) {
        const char c = f[i];
        if (c == '"' || c == '\'') {
            // String literal or quoted sheet name; a doubled quote stays inside.
            size_t j = i + 1;
            while (j < f.size()) {
                // A quote followed by the same quote is an escaped quote. In 'It''s'!A1 the sheet
                // name is copied whole, and A1 is then moved as a token of its own. An unclosed
                // quote copies the rest of the formula.
                if (f[j] == c) {
                    if (j + 1 < f.size() && f[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            j = j < f.size() ? j + 1 : j;
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        if (c == '[') {
            // Structured or external-book reference: copied as it stands.
            int depth = 0;
            size_t j = i;
            // Nested brackets are counted, so Table1[[#This Row],[Qty]] is copied as one piece; an
            // unbalanced bracket copies to the end.
            for (; j < f.size(); ++j) {
                if (f[j] == '[') ++depth;
                if (f[j] == ']' && --depth == 0) break;
            }
            j = j < f.size() ? j + 1 : j;
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        // Operators, commas, parentheses, spaces, ':' and '!' are copied one at a time and end
        // tokens.
        if (!name_char(c)) {
            out += c;
            ++i;
            continue;
        }
        size_t j = i;
        while (j < f.size() && name_char(f[j]))
            ++j;
        const std::string_view token = f.substr(i, j - i);
        const bool before_colon = j < f.size() && f[j] == ':';
        const bool after_colon = i > 0 && f[i - 1] == ':';
        const bool is_call = j < f.size() && f[j] == '(';
        const bool is_sheet = j < f.size() && f[j] == '!';
        // A name before '(' is a function and one before '!' is a sheet, so LOG10( and ABC1!A1
        // keep LOG10 and ABC1 as written, though both would parse as cells.
        std::optional<RefPart> ref = is_call || is_sheet ? std::nullopt : parse_ref(token);
        // A column or a row alone is a reference only as one end of a range.
        if (ref && (!ref->has_col || !ref->has_row) && !before_colon && !after_colon) ref.reset();
        // A token that starts with a digit is a number unless it is a row range.
        if (ref && ref->has_col == false && std::isdigit(static_cast<unsigned char>(token[0])) &&
            !before_colon && !after_colon)
            ref.reset();
        // With col_offset 1, A:C becomes B:D: both ends are lone columns beside a colon, so they
        // move, while a lone ABC stays as written.
        if (ref) {
            // A reference moved off the sheet is replaced as a whole by the error text.
            if (auto text = moved(*ref, row_offset, col_offset))
                out += *text;
            else
                out += "#REF!";
        } else {
            out.append(token);
        }
        i = j;
    }
    return out;
}

} // namespace tally::xlsx
