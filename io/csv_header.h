#pragma once
#include "io/utf8_path.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tally::io {

// The header line cannot be used: the file cannot be read, a quote is left
// open, or a name is repeated. what() is a message for the user.
class CsvHeaderError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The text of a CSV file is not valid UTF-8. The message names the file, one
// line below, so that a user who gave several files knows which one to fix.
class CsvEncodingError : public std::runtime_error {
  public:
    static constexpr const char* kText = "数据文字编码有误 请选择UTF-8编码的数据";
    // Text that comes from no file.
    CsvEncodingError() : std::runtime_error(kText) {}
    explicit CsvEncodingError(const std::filesystem::path& file)
        : std::runtime_error(std::string(kText) + "\n文件: " + utf8_of(file))
    {
    }
};

// The column names of the header line of CSV text, in file order: a UTF-8
// byte-order mark is dropped, fields are separated by "," and may be enclosed in
// double quotes (a doubled quote stands for one; quoted names may hold commas
// and line breaks); the line ends at an unquoted "\n", "\r\n" or "\r" or at the
// end of the text. Names are not trimmed. Throws CsvEncodingError or
// CsvHeaderError (open quote). Empty text yields no names.
std::vector<std::string> parse_csv_header(std::string_view text);

// Reads only as much of the file as its header line needs; text that is not
// UTF-8 throws a CsvEncodingError naming the file.
std::vector<std::string> read_csv_header_raw(const std::filesystem::path& file);

// Throws CsvHeaderError naming the repeated names: columns are found by name.
// An empty name (a header ending in ",") is a name like any other.
void check_header_names(const std::vector<std::string>& names);

// Throws CsvHeaderError naming the file when it has no header line.
void check_has_header(const std::vector<std::string>& names, const std::filesystem::path& file);

// read_csv_header_raw followed by check_has_header and check_header_names.
std::vector<std::string> read_csv_header(const std::filesystem::path& file);

// Reads the header line and at most `data_records` records after it, and
// throws CsvEncodingError naming the file when that text is not UTF-8
// (CsvHeaderError when the file cannot be read). Records end at line breaks
// outside double quotes; a blank line is a record only in a file of one
// column (`field_count` 1), as the table tools read it.
void check_leading_records_utf8(const std::filesystem::path& file, size_t field_count, uint64_t data_records);

// The position of the one column called `name`; throws CsvHeaderError when
// there is none or more than one.
size_t column_position(const std::vector<std::string>& header, const std::string& name);

} // namespace tally::io
