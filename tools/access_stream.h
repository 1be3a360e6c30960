#pragma once
// The stream in which the Access reader program hands a database's tables to
// the program. Records, integers as 4 bytes little-endian, texts as their
// length and bytes:
//   'B' name              a table begins
//   'C' n name*n          its columns
//   'R' field*n           one row; a field is 'N' (empty), 'S' text or
//                         'H' bytes (written as hexadecimal digits)
//   'E'                   the table is complete
//   'F' reason            the table cannot be read (after 'B', 'C' or rows)
//   'X' code              the database cannot be read at all (first record),
//                         or, after the tables, its list of tables was damaged
//   'D'                   the database is done; nothing may follow
// A table's records run from 'B' to 'E' or 'F'. Everything the reader sends
// is checked: anything else is a damaged stream. The reader writes it to a
// descriptor of its own (3), apart from anything the parsing library prints.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tally::tools {

// NotAccess: the file is no Access database; NoCatalog: its tables cannot be
// listed (both instead of any table); Damaged: the list of its tables is
// incomplete, or the parsing library complained while reading it (after the
// tables that it lists).
enum class AccessFileFault : uint8_t { NotAccess = 1, NoCatalog = 2, Damaged = 3 };

// Room for any text value: a memo of 65535 characters takes at most 196605
// bytes. The reader refuses a text that fills it, the program one longer.
constexpr uint32_t kAccessTextBytes = 256u << 10;

// What the program takes from the reader for one database, so that a reader
// gone wrong fills neither the memory nor the disk. Past a bound the table
// being sent fails with the reason and nothing more is read.
struct AccessStreamBounds {
    uint64_t bytes_value = uint64_t(1) << 30; // one binary or object value
    uint64_t record = uint64_t(1) << 32;      // one record, a row above all
    uint64_t total = UINT64_MAX;              // the whole stream
};

// Child side: buffers records and writes them to a file descriptor. Output is
// handed on at least once a second, so that the reader shows that it works.
class AccessStreamWriter {
  public:
    explicit AccessStreamWriter(int fd) : fd_(fd) {}
    ~AccessStreamWriter() = default;
    AccessStreamWriter(const AccessStreamWriter&) = delete;
    AccessStreamWriter& operator=(const AccessStreamWriter&) = delete;

    void begin_table(std::string_view name);
    void columns(const std::vector<std::string>& names);
    void begin_row();
    void null_field() { buffer_ += 'N'; }
    void text_field(std::string_view text);
    void bytes_field(const void* data, size_t size);
    void end_row();
    void end_table();
    void fail_table(std::string_view reason);
    void fail_file(AccessFileFault fault);
    // Writes 'D' and everything buffered.
    void done();

  private:
    void text(char tag, std::string_view bytes);
    void number(uint32_t n);
    void flush();
    void flush_when_due();

    int fd_;
    std::string buffer_;
    int64_t last_flush_ms_ = 0;
    size_t row_start_ = 0; // where the row being sent begins in the buffer
    bool in_row_ = false;
};

// What the program does with the tables of a stream.
struct AccessTableSink {
    std::function<void(const std::string& name)> begin_table;
    std::function<void(const std::vector<std::string>& names)> columns;
    // One row: per column nullopt for an empty value, else its text
    // (hexadecimal digits for bytes).
    std::function<void(const std::vector<std::optional<std::string_view>>& fields)> row;
    std::function<void()> end_table;
    std::function<void(const std::string& reason)> fail_table;
};

// Program side: takes the stream in pieces of any size and checks each record.
class AccessStreamParser {
  public:
    explicit AccessStreamParser(AccessTableSink sink, AccessStreamBounds bounds = {})
        : sink_(std::move(sink)), bounds_(bounds)
    {
    }

    // False once the stream is not well formed or past a bound; later input
    // is ignored.
    bool feed(const char* data, size_t size);
    // The stream has ended: true when it ended with 'D' and nothing after it.
    bool finish() const { return ok_ && done_ && pending() == 0; }

    bool ok() const { return ok_; }
    bool done() const { return done_; }
    // Set when the stream said the file cannot be read, or not whole.
    std::optional<AccessFileFault> file_fault() const { return fault_; }

  private:
    enum class State { Start, Tables, TableBegun, TableRows };
    // Parses one record from the buffer: 1 parsed, 0 incomplete, -1
    // malformed, -2 past a bound (`excess_` says which).
    int parse_record();
    size_t pending() const { return buffer_.size() - pos_; }
    bool in_table() const { return state_ == State::TableBegun || state_ == State::TableRows; }
    // Ends the stream past a bound: the table being sent fails with `reason`.
    void exceeded(const std::string& reason);

    AccessTableSink sink_;
    AccessStreamBounds bounds_;
    uint64_t received_ = 0;
    std::string excess_; // the reason of the bound that the record went past
    std::string buffer_;
    size_t pos_ = 0;
    size_t needed_ = 1; // bytes the incomplete record needs at least
    State state_ = State::Start;
    size_t columns_ = 0;
    bool ok_ = true;
    bool done_ = false;
    std::optional<AccessFileFault> fault_;
    std::vector<std::string> names_; // the table's columns
    std::vector<char> kinds_;        // per column, the kind of the row's field
    std::vector<std::string> hex_;   // per column, the digits of a bytes field
    std::vector<std::optional<std::string_view>> row_;
};

} // namespace tally::tools
