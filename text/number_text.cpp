/*
 * Turns doubles and floats into the shortest decimal text that reads back as the same value.
 * format_any handles NaN and infinity first, then has to_chars write the shortest digits in
 * scientific form, and layout rearranges those digits into plain or exponent form. For a float,
 * to_chars picks the float's own shortest digits, so a float is not widened to a double's digits.
 */
#include "text/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace tally::text {
namespace {

// Lays out shortest digits given in scientific form ("d.ddde±x") by to_chars;
// with `exponent_form` false, large and small magnitudes are written out too.
std::string layout(const char* begin, const char* end, bool exponent_form)
{
    std::string sci(begin, end);
    bool negative = false;
    if (!sci.empty() && sci.front() == '-') {
        negative = true;
        sci.erase(0, 1);
    }
    const auto e_pos = sci.find('e');
    std::string mantissa = sci.substr(0, e_pos);
    // atoi reads a signed exponent such as "+03" or "-05"; with no 'e' the exponent is 0.
    const int exponent = e_pos == std::string::npos ? 0 : std::atoi(sci.c_str() + e_pos + 1);
    std::string digits;
    // The digits drop the point: "1.2345e+03" gives digits "12345" and exponent 3.
    for (char c : mantissa)
        if (c != '.') digits += c;

    std::string out = negative ? "-" : "";
    if (!exponent_form && exponent >= 16) {
        // At most 17 digits: always a whole number, written without ".0".
        out += digits;
        // This never goes negative: with at most 17 digits and an exponent of at least 16,
        // exponent + 1 is never less than the digit count. For 1e16: "1" followed by 16 zeros.
        out.append(static_cast<size_t>(exponent) + 1 - digits.size(), '0');
        return out;
    }
    if (exponent_form && (exponent >= 16 || exponent < -4)) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        const int magnitude = std::abs(exponent);
        // The exponent is padded to two digits, as in Python: 1.5e-05 gives digits "15", so
        // "1.5e-05".
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
        return out;
    }
    if (exponent < 0) {
        out += "0.";
        // The point is followed by -exponent - 1 zeros: 1e-4 gives "0." + "000" + "1" = "0.0001".
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += digits;
        return out;
    }
    const auto int_len = static_cast<size_t>(exponent) + 1;
    // A whole number: digits "305" with exponent 2 give int_len 3, so "305.0"; digits "12345" with
    // exponent 3 take the else branch and give "1234.5".
    if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
        out += ".0";
    } else {
        out += digits.substr(0, int_len);
        out += '.';
        out += digits.substr(int_len);
    }
    return out;
}

template <typename T> std::string format_any(T value, bool exponent_form = true)
{
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[64];
    // Scientific form always puts exactly one digit before the point, which is what layout relies
    // on.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    if (res.ec != std::errc()) return "nan"; // cannot happen with 64 bytes
    return layout(buf, res.ptr, exponent_form);
}

} // namespace

std::string format_number(double value)
{
    return format_any(value);
}
std::string format_number_without_exponent(double value)
{
    return format_any(value, false);
}
std::string format_number(float value)
{
    return format_any(value);
}

} // namespace tally::text
