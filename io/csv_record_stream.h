#pragma once
#include "io/arrow_abi.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tally::threads {
template <class In, class Out> class OrderedPipeline;
}

namespace tally::io {

// Reads the records of a CSV file ("," separated, fields optionally in double
// quotes with doubled inner quotes and quoted line breaks, LF, CRLF or CR line
// ends, a UTF-8 byte-order mark, blank lines skipped unless told otherwise)
// and hands chosen columns over as Arrow record batches of text, in file
// order, an empty field as null.
// A double quote inside an unquoted field is an error, as is a record whose
// field count differs from the header's, and text that is not UTF-8.
//
// The file is cut at record ends into pieces that worker threads parse at
// once; the batches still come out in file order. The engine scans such a
// stream in parallel and keeps its order, which its own CSV reader cannot do
// quickly: this lets a conversion keep the rows in source order at about the
// speed of an unordered copy.
class CsvRecordStream {
  public:
    // What a line with nothing on it stands for. Many writers of a one-column
    // CSV write a missing value as an empty line (this program writes ""), so
    // a reader of such files must take the line as a row; in a file of
    // several columns it holds no row.
    enum class BlankLines { Skipped, OneColumnNull };
    static constexpr size_t kPieceBytes = 4u << 20;

    // `columns[i]` is the position in the file of output column i, named
    // `names[i]`; `field_count` is the number of fields of every record (the
    // header's). The first record (the header) is skipped.
    CsvRecordStream(const std::filesystem::path& file, size_t field_count, std::vector<size_t> columns,
                    std::vector<std::string> names, size_t piece_bytes = kPieceBytes,
                    BlankLines blank_lines = BlankLines::Skipped);
    ~CsvRecordStream();
    CsvRecordStream(const CsvRecordStream&) = delete;
    CsvRecordStream& operator=(const CsvRecordStream&) = delete;

    // Rows per batch. A Parquet file written from the stream in order takes
    // row groups of this size, so the engine's order-keeping writer needs no
    // regrouping; the writer holds a few row groups per thread, so a smaller
    // size bounds its memory (40960 rows: about 1.35 GB at 8 threads against
    // 2.1 GB for the engine's default of 122880, and no slower).
    static constexpr int64_t kBatchRows = 40960;

    // The stream to hand to the engine; it stays owned by this object.
    ArrowArrayStream* arrow_stream() { return &stream_; }

    // What made the stream fail, as it was thrown (the engine passes on only
    // a wrapped text): text that is not UTF-8 is a CsvEncodingError. Null
    // while nothing failed.
    std::exception_ptr failure() const { return failure_; }

    struct Batch;
    // The next batch in file order, nullptr at the end; throws what reading
    // or parsing the file failed with.
    std::unique_ptr<Batch> next_batch();

    // The end of the last record that ends in data[0, size) outside quotes
    // (just after its line break); 0 when none does.
    static size_t last_record_end(const char* data, size_t size);

  private:
    struct Piece {
        std::unique_ptr<Batch> batch;
        uint64_t records = 0;
        std::string error; // parse failure, with the record's index in the piece
        uint64_t error_record = 0;
        bool encoding_error = false;
    };

    void parse_piece(const std::string& bytes, bool first, Piece& out) const;
    std::unique_ptr<Batch> next_piece();

    static int get_schema(ArrowArrayStream* s, ArrowSchema* out);
    static int get_next(ArrowArrayStream* s, ArrowArray* out);
    static const char* get_last_error(ArrowArrayStream* s);
    static void release(ArrowArrayStream* s);

    std::filesystem::path file_;
    size_t field_count_;
    std::vector<int> output_of_field_; // field position -> output column, -1 for none
    std::vector<std::string> names_;
    size_t piece_bytes_;
    bool blank_line_is_record_;
    std::exception_ptr failure_;

    // Pieces of the file (read in order), parsed on worker threads; started
    // by the first batch asked for.
    std::unique_ptr<threads::OrderedPipeline<std::string, Piece>> pieces_;
    uint64_t records_before_ = 0;    // data records in the pieces handed out
    std::unique_ptr<Batch> current_; // the piece being cut into batches
    int64_t current_row_ = 0;

    std::string last_error_;
    ArrowArrayStream stream_{};
};

} // namespace tally::io
