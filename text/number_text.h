#pragma once
#include <string>

namespace tally::text {

// Number text for CSV cells and workbook text: the shortest decimal digits that
// read back as the same binary value, a whole number with ".0" (13.0), and
// exponent form only when the decimal exponent is >= 16 or < -4, laid out like
// Python's repr ("1e+16", "1.5e-05"). Infinity and NaN print as "inf", "-inf"
// and "nan".
std::string format_number(double value);

// The same digits written out without an exponent, for the text of a
// workbook's numeric cell: 1e16 -> "10000000000000000", 1e-05 -> "0.00001";
// every value that format_number gives without an exponent is laid out as
// there ("305.0", "0.0001").
std::string format_number_without_exponent(double value);

// The same layout with the float's own shortest digits (12.35f -> "12.35"),
// for 32-bit columns.
std::string format_number(float value);

} // namespace tally::text
