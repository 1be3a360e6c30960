#pragma once
#include "io/staged_file.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tally::io {

// Writing or replacing the output file failed; what() names the file and the cause.
class CsvWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Appends one text field as it is, quoted only when it holds ',', '"', '\r'
// or '\n' (inner quotes doubled); an empty text as "" so that it stays apart
// from null (nothing). The engine reads "" back as an empty text only with
// allow_quoted_nulls=false.
void append_csv_text(std::string& out, std::string_view text);

// Ends a row whose fields begin at `row_start` in `out`. In a file of one
// column a missing value is written "": many readers (pandas among them)
// skip an empty line, and the row would be lost to them.
void end_csv_row(std::string& out, size_t row_start, size_t columns);

// Writes a CSV file in UTF-8 without byte-order mark, "," separated, with a
// header line and "\n" after every line; no line is empty (end_csv_row). The rows go to a StagedFile, which
// replaces the target only in commit(); a writer destroyed without commit()
// removes it, so an earlier file stays intact.
class CsvWriter {
  public:
    CsvWriter(std::filesystem::path target, const std::vector<std::string>& header,
              size_t buffer_bytes = 1u << 20);
    ~CsvWriter();
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    // Field by field, for callers that walk columnar data: add exactly one
    // field per column, then end_row(). Values of the engine go in through
    // engine/csv_fields.h.
    //
    // One field that `append` formats: it appends the field's CSV text
    // (quoted where needed) to the string it is given.
    template <class Append> void add_formatted(Append&& append)
    {
        begin_field();
        append(buffer_);
    }
    // Text as it is, quoted when needed: the fast path for fields the caller
    // has already formatted. An empty text is written as "", apart from null.
    void add_text(std::string_view text);
    void add_null();
    void end_row();
    // Complete rows formatted elsewhere (fields by append_csv_text or
    // engine::append_csv_field, each row ended by end_csv_row), for callers
    // that format in parallel; `row_count` rows.
    void write_formatted_rows(std::string_view rows, uint64_t row_count);

    // Flushes, syncs and renames the temporary file over the target.
    void commit();

    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& temp_path() const { return staged_->temp_path(); }
    uint64_t rows_written() const { return rows_; }
    size_t column_count() const { return columns_; }

  private:
    void begin_field();
    void flush();
    void write_all(std::string_view bytes);

    std::filesystem::path target_;
    std::unique_ptr<StagedFile> staged_;
    std::string buffer_;
    size_t buffer_limit_;
    size_t columns_;
    size_t fields_in_row_ = 0;
    size_t row_start_ = 0; // where the row being added begins in buffer_
    uint64_t rows_ = 0;
    bool committed_ = false;
};

} // namespace tally::io
