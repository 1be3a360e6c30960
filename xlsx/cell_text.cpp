/*
 * Turns stored cell values into text and splits that text into pieces. cell_text chooses by kind:
 * numbers with a whole-number stored form keep their own digits, other numbers go through
 * format_number_without_exponent, and dates go through datetime_text. split_cell_text cuts only at
 * U+0020 and drops pieces made entirely of Unicode whitespace, which blank_piece decides by
 * decoding UTF-8 with ICU.
 */
#include "xlsx/cell_text.h"

#include "text/number_text.h"

#include <cstdio>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tally::xlsx {
namespace {

// A stored whole number keeps its own digits (no round trip through double).
bool is_whole_number_form(const std::string& stored)
{
    // Any point or exponent in the stored text sends the number down the double path instead.
    return stored.find_first_of(".eE") == std::string::npos;
}

std::string whole_number_digits(const std::string& stored)
{
    size_t i = 0;
    bool negative = false;
    // The sign is taken off; only '-' comes back in the result.
    if (i < stored.size() && (stored[i] == '-' || stored[i] == '+')) negative = stored[i++] == '-';
    // Leading zeros are dropped but the last character is kept: "-007" gives "-7", "000" and "-0"
    // give "0", and a lone "+" gives "0".
    while (i + 1 < stored.size() && stored[i] == '0')
        ++i;
    std::string digits = stored.substr(i);
    if (digits.empty() || digits == "0") return "0";
    return negative ? "-" + digits : digits;
}

bool is_unicode_space(UChar32 c)
{
    // White_Space, plus the information separators U+001C..U+001F, which
    // count as whitespace in the usual string libraries as well.
    return u_isUWhiteSpace(c) || (c >= 0x1C && c <= 0x1F);
}

bool blank_piece(const std::string& piece)
{
    int32_t i = 0;
    const auto* s = reinterpret_cast<const uint8_t*>(piece.data());
    const auto n = static_cast<int32_t>(piece.size());
    while (i < n) {
        UChar32 c;
        // U8_NEXT yields a negative c for ill-formed bytes, so such a piece is never blank; an
        // empty piece skips the loop and is blank.
        U8_NEXT(s, i, n, c);
        if (c < 0 || !is_unicode_space(c)) return false;
    }
    return true;
}

} // namespace

std::string datetime_text(const DateTimeValue& v)
{
    // time_only is checked before date_only; the microseconds are appended as six digits, e.g.
    // 500000 gives ".500000".
    char buf[64];
    if (v.time_only)
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", v.hour, v.minute, v.second);
    else if (v.date_only)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", v.year, v.month, v.day);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", v.year, v.month, v.day, v.hour,
                      v.minute, v.second);
    std::string out = buf;
    if (v.microsecond != 0) {
        std::snprintf(buf, sizeof buf, ".%06d", v.microsecond);
        out += buf;
    }
    return out;
}

std::string cell_text(const CellValue& value)
{
    switch (value.kind) {
    case CellKind::Empty:
        return "None";
    case CellKind::Text:
    case CellKind::Error:
    case CellKind::Formula:
        return value.text;
    case CellKind::Number:
        // value.text is the stored form, so a whole number such as "305" keeps its exact digits
        // even beyond 64 bits.
        if (is_whole_number_form(value.text)) return whole_number_digits(value.text);
        return text::format_number_without_exponent(value.number);
    case CellKind::Boolean:
        return value.boolean ? "True" : "False";
    case CellKind::DateTime:
        return datetime_text(value.datetime);
    }
    // Reached only for a kind value outside the listed cases.
    return "None";
}

std::optional<std::string> cell_text_or_null(const CellValue& value)
{
    // Only these two cases give nullopt; an Error or Formula whose text is empty still gives the
    // empty string.
    if (value.kind == CellKind::Empty || (value.kind == CellKind::Text && value.text.empty()))
        return std::nullopt;
    return cell_text(value);
}

std::vector<std::string> split_cell_text(const std::string& text)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        // Only U+0020 cuts, so "a  b" gives "a", "" and "b", and the empty piece is dropped; in "a
        // \t b" the tab is its own piece and is dropped too.
        const size_t blank = text.find(' ', start);
        std::string piece =
            text.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
        if (!blank_piece(piece)) pieces.push_back(std::move(piece));
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    return pieces;
}

std::vector<std::string> cell_list(const CellValue& value)
{
    // An empty cell becomes "None" and therefore {"None"}.
    return split_cell_text(cell_text(value));
}

bool is_blank_value(const CellValue& value)
{
    switch (value.kind) {
    case CellKind::Empty:
        return true;
    case CellKind::Text:
        return value.text.empty();
    case CellKind::Number:
        // The stored double is compared, so 0 and -0.0 both count as blank whatever the stored
        // text is.
        return value.number == 0;
    case CellKind::Boolean:
        return !value.boolean;
    default:
        return false;
    }
}

} // namespace tally::xlsx
