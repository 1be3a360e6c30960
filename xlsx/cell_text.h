#pragma once
#include "xlsx/xlsx_reader.h"

#include <optional>
#include <string>
#include <vector>

namespace tally::xlsx {

// The text of a cell made from its stored value:
// - text: as it stands, nothing trimmed;
// - a number stored as a whole number (no point, no exponent): its digits,
//   led by "-" when negative ("305", also beyond 64 bits);
// - any other number: the shortest decimal that reads back as the same
//   double, written out without an exponent, ".0" kept for whole values below
//   1e16 ("305.5", "305.0", "0.0000001", "10000000000000000");
// - a logical value: "True" or "False";
// - a date: "2024-03-01 00:00:00", with ".ffffff" when the microseconds are
//   not zero; a time of day alone: "08:30:00"; a date alone (an ISO date
//   cell): "2024-03-01";
// - a formula: its text, beginning with "=";
// - an error: its text as stored ("#N/A");
// - an empty cell: "None".
std::string cell_text(const CellValue& value);

// The same text, with an empty cell, and a cell holding the empty text, as
// no value.
std::optional<std::string> cell_text_or_null(const CellValue& value);

// The cell text cut at every blank (U+0020); pieces that are empty or
// whitespace only (in the Unicode sense) are dropped, the others stay exactly
// as cut and in order. An empty cell gives {"None"}.
std::vector<std::string> cell_list(const CellValue& value);
std::vector<std::string> split_cell_text(const std::string& text);

// A stored value that counts as blank: no value, the empty text, the number
// zero or the logical value false. A date or time, a formula and an error are
// never blank.
bool is_blank_value(const CellValue& value);

// The layout of dates and times used by cell_text.
std::string datetime_text(const DateTimeValue& value);

} // namespace tally::xlsx
