#pragma once
#include <duckdb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tally::engine {

// Strict text to 32-bit float: [+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?, no
// blanks, no inf/nan, correctly rounded straight to float. nullopt otherwise.
std::optional<float> parse_strict_float(std::string_view text);

// The strict date-time form: a four-digit year from 1900 to 2099, then
// month, day, hours, minutes and seconds of one or two ASCII digits each,
// "-" in the date, ":" in the time and exactly one blank between them,
// nothing before or after, naming a real day and a time from 0:0:0 to
// 23:59:59 ("2024-2-1 8:00:00" has it; "24-02-01 08:00:00",
// " 2024-02-01 08:00:00", "0024-02-01 08:00:00" and "2023-02-29 08:00:00"
// not). The microseconds since 1970-01-01 00:00:00 it names; nullopt otherwise.
std::optional<int64_t> parse_strict_datetime(std::string_view text);

// Exact half-to-even rounding to two decimals of the stored binary value.
// 0.125 -> 0.12, 0.375 -> 0.38, 115.815 (as a double, really 115.8149...) -> 115.81.
double round2_half_even(double x);
float round2_half_even(float x);

// Registers the project's scalar functions on a connection:
//   strict_float(text VARCHAR, column VARCHAR) -> FLOAT
//       null stays null; any other text that is not a number fails the
//       statement with a message naming the column and the text.
//   round2(FLOAT) -> FLOAT, round2(DOUBLE) -> DOUBLE  (exact half-to-even)
//   plain_amount(VARCHAR) -> BOOLEAN: true when the text holds nothing but
//       the digits 0 to 9, "." and "-" (what "[^0-9.-]" finds nothing in)
//   fence(BOOLEAN) -> BOOLEAN: the value itself, but a filter on it is never
//       moved below the expressions computed beside it (they run on every
//       row that reaches them, as written)
//   strict_datetime(text VARCHAR, column VARCHAR, file VARCHAR) -> TIMESTAMP
//       the date-time of a text in the strict form (parse_strict_datetime);
//       null stays null; any other text fails the statement with one message
//       naming the column, the quoted text and the file
void register_functions(duckdb_connection con);

// The text of a failed statement as the user reads it: the message of one of
// the functions above alone, without the engine's English label of its kind
// ("Invalid Input Error: ") in front; any other text as the engine gave it.
std::string failure_text(std::string_view engine_text);

// SQL fragments for what the engine's defaults get wrong:
// the first value of a group in table order (nulls count as values), given a
// column that holds the row's position in the table;
std::string sql_first_in_order(std::string_view value_expr, std::string_view order_expr);
// a sum that ignores nulls and is 0 when every value is null;
std::string sql_sum0(std::string_view value_expr);
// the rounded mean of a 32-bit column: the mean of the non-null values taken
// as a 32-bit float, then rounded half to even to two decimals (null when
// every value is null). Rounding the 64-bit mean instead can differ at a
// tie: 1.06 and 1.07 give 1.07 here.
std::string sql_rounded_mean_float(std::string_view value_expr);

} // namespace tally::engine
