#pragma once
#include "engine/connection.h"
#include "io/csv_record_stream.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tally::prepare {

// A source CSV file as the engine reads it: checked to be UTF-8, its header
// read by our own reader (the engine would rename repeated or empty names),
// and its records handed to the engine by our own reader in file order, every
// column as text under a positional name.
class CsvSource {
  public:
    // Reads the header; a header that is not UTF-8 throws
    // io::CsvEncodingError (the records are checked while they are read).
    CsvSource(engine::Connection& con, const std::filesystem::path& file);

    const std::vector<std::string>& header() const { return header_; }
    // The engine-side name of the column at a position.
    static std::string column_ref(size_t position);
    // The position of a named column; fails with a message when the file has
    // no such column or has it twice.
    size_t position_of(const std::string& name) const;
    // A table of the columns at the given positions, each as text under its
    // column_ref(), rows in file order; it can be read by one statement.
    std::string scan(const std::vector<size_t>& positions);
    // Runs a statement that reads scan() tables; a failure of the records
    // (text that is not UTF-8, a malformed record) is passed on as the reader
    // threw it, not in the engine's wrapping.
    void execute(const std::string& sql, const engine::StepCallback& on_step);

  private:
    engine::Connection& con_;
    std::filesystem::path file_;
    std::vector<std::string> header_;
    std::vector<std::unique_ptr<io::CsvRecordStream>> streams_;
};

} // namespace tally::prepare
