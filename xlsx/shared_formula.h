#pragma once
#include <string>
#include <string_view>

namespace tally::xlsx {

// The formula of a cell that shares the formula of another cell, which lies
// row_offset rows and col_offset columns away: relative references (A1, B$2,
// A:A, 3:3) move by the offsets, absolute parts ($A) stay. Text in quotes and
// bracketed parts are copied unchanged. A reference moved off the sheet
// becomes #REF!.
std::string translate_shared_formula(std::string_view formula, int row_offset, int col_offset);

} // namespace tally::xlsx
