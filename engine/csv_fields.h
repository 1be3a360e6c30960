#pragma once
// The engine's values as CSV fields, written through io::CsvWriter.
#include "engine/value.h"
#include "io/csv_writer.h"

#include <string>
#include <vector>

namespace tally::engine {

class Result;

// "YYYY-MM-DD HH:MM:SS", with ".ffffff" when the microseconds are not zero.
std::string format_timestamp(Timestamp ts);

// Appends one field: text as io::append_csv_text does; null as nothing;
// numbers, truth values and timestamps in their text form.
void append_csv_field(std::string& out, const Value& value);

// One field of a row being written.
void add_csv_field(io::CsvWriter& writer, const Value& value);
// Every row of a result (or of one chunk of a streamed one).
void write_csv_rows(io::CsvWriter& writer, const Result& rows);

} // namespace tally::engine
