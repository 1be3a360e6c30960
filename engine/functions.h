#pragma once
#include <duckdb.h>

#include <optional>
#include <string>
#include <string_view>

namespace tally::engine {

// Strict text to 32-bit float: [+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?, no
// blanks, no inf/nan, correctly rounded straight to float. nullopt otherwise.
std::optional<float> parse_strict_float(std::string_view text);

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
void register_functions(duckdb_connection con);

// SQL fragments for what the engine's defaults get wrong:
// the first value of a group in table order (nulls count as values), given a
// column that holds the row's position in the table;
std::string sql_first_in_order(std::string_view value_expr, std::string_view order_expr);
// a sum that ignores nulls and is 0 when every value is null.
std::string sql_sum0(std::string_view value_expr);

} // namespace tally::engine
