#pragma once
#include "engine/connection.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tally::prepare {

// A source CSV file as the engine reads it: checked to be UTF-8, its header
// read by our own reader (the engine would rename repeated or empty names),
// and every column scanned as text under a positional name, so that the
// engine never decides what a column is called.
class CsvSource {
public:
    // Throws engine::CsvEncodingError for text that is not UTF-8.
    CsvSource(engine::Connection& con, const std::filesystem::path& file,
              const engine::StepCallback& on_step = {});

    const std::vector<std::string>& header() const { return header_; }
    // The engine-side name of the column at a position.
    static std::string column_ref(size_t position);
    // The position of a named column; fails with a message when the file has
    // no such column or has it twice.
    size_t position_of(const std::string& name) const;
    // A table expression with the placeholder "?" for the path; bind path().
    std::string scan_sql() const;
    const std::string& path() const { return path_; }

private:
    std::vector<std::string> header_;
    std::string path_;
};

} // namespace tally::prepare
