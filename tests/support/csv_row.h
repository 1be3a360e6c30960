#pragma once
// One row of engine values written through the CSV writer, for tests that
// build a file row by row (the program writes whole results,
// engine::write_csv_rows).
#include "engine/csv_fields.h"

#include <stdexcept>
#include <vector>

namespace tally::test {

// Its width must be the header's; std::logic_error, with nothing written, otherwise.
inline void write_csv_row(io::CsvWriter& writer, const std::vector<engine::Value>& row)
{
    if (row.size() != writer.column_count())
        throw std::logic_error("CsvWriter row width differs from the header");
    for (const auto& v : row)
        engine::add_csv_field(writer, v);
    writer.end_row();
}

} // namespace tally::test
