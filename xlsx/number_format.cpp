/*
 * Decides whether a number format shows a date or a time, and gives the code text of standard
 * built-in format ids. is_builtin_date_format checks an id against fixed ranges,
 * is_date_format_code scans a custom code character by character, and builtin_format_code maps an
 * id through a switch. The three share no state and may be called in any order.
 */
#include "xlsx/number_format.h"

#include <array>
#include <cctype>

namespace tally::xlsx {

bool is_builtin_date_format(int id)
{
    // The ranges are inclusive and listed out of order: 22 and 46 are dates, while 37 and 44 are
    // not.
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) ||
           (id >= 50 && id <= 58);
}

bool is_date_format_code(std::string_view code)
{
    bool in_quotes = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (in_quotes) {
            if (c == '"') in_quotes = false;
            continue;
        }
        switch (c) {
        case '"':
            in_quotes = true;
            continue;
        case ';':
            return false; // only the first section decides
        // Together with the loop's own step this skips exactly one character, so 0\d and 0_m hold
        // no date letter; a trailing escape simply ends the scan.
        case '\\':
        case '_':
        case '*':
            ++i; // the next character is literal, padding or fill
            continue;
        case '[': {
            const auto close = code.find(']', i);
            // An unclosed bracket ends the scan with false, whatever follows it.
            if (close == std::string_view::npos) return false;
            const std::string_view inner = code.substr(i + 1, close - i - 1);
            // An elapsed-time bracket repeats one letter in any case. [hh] and [MM] qualify, while
            // [Red] and [hm] are skipped whole; [dd] is skipped too, since only h, m and s count
            // here.
            bool elapsed = !inner.empty();
            for (char k : inner)
                if (std::tolower(static_cast<unsigned char>(k)) !=
                    std::tolower(static_cast<unsigned char>(inner[0])))
                    elapsed = false;
            if (elapsed) {
                const char k = static_cast<char>(std::tolower(static_cast<unsigned char>(inner[0])));
                if (k == 'h' || k == 'm' || k == 's') return true;
            }
            i = close;
            continue;
        }
        default:
            break;
        }
        // Any other character is tested as a letter. "General" and "0.00E+00" hold none of d, m,
        // y, h, s and so are not dates.
        switch (std::tolower(static_cast<unsigned char>(c))) {
        case 'd':
        case 'm':
        case 'y':
        case 'h':
        case 's':
            return true;
        default:
            break;
        }
    }
    return false;
}

// Ids missing from the switch, such as 5 to 8, 23 to 36, 41 to 44 and 50 upward, give an empty
// view.
std::string_view builtin_format_code(int id)
{
    switch (id) {
    case 0:
        return "General";
    case 1:
        return "0";
    case 2:
        return "0.00";
    case 3:
        return "#,##0";
    case 4:
        return "#,##0.00";
    case 9:
        return "0%";
    case 10:
        return "0.00%";
    case 11:
        return "0.00E+00";
    case 12:
        return "# ?/?";
    case 13:
        return "# ?\?/??";
    case 14:
        return "mm-dd-yy";
    case 15:
        return "d-mmm-yy";
    case 16:
        return "d-mmm";
    case 17:
        return "mmm-yy";
    case 18:
        return "h:mm AM/PM";
    case 19:
        return "h:mm:ss AM/PM";
    case 20:
        return "h:mm";
    case 21:
        return "h:mm:ss";
    case 22:
        return "m/d/yy h:mm";
    case 37:
        return "#,##0 ;(#,##0)";
    case 38:
        return "#,##0 ;[Red](#,##0)";
    case 39:
        return "#,##0.00;(#,##0.00)";
    case 40:
        return "#,##0.00;[Red](#,##0.00)";
    case 45:
        return "mm:ss";
    case 46:
        return "[h]:mm:ss";
    case 47:
        return "mmss.0";
    case 48:
        return "##0.0E+0";
    case 49:
        return "@";
    default:
        return {};
    }
}

} // namespace tally::xlsx
