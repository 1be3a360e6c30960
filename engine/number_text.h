#pragma once
#include <string>

namespace tally::engine {

// Number text for CSV cells and workbook text: the shortest decimal digits that
// read back as the same binary value, a whole number with ".0" (13.0), and
// exponent form only when the decimal exponent is >= 16 or < -4, laid out like
// Python's repr ("1e+16", "1.5e-05"). Infinity and NaN print as "inf", "-inf"
// and "nan".
std::string format_number(double value);

// The same layout with the float's own shortest digits (12.35f -> "12.35"),
// for 32-bit columns.
std::string format_number(float value);

} // namespace tally::engine
