/*
 * Reads a CSV file as an Arrow array stream of string columns. A PieceReader cuts the file at
 * record ends, and an ordered pipeline parses the pieces on worker threads into column batches.
 * next_batch regroups the parsed rows into batches of kBatchRows, and get_next exports each batch
 * through the C data interface. Only the fields chosen by `columns` are kept, in the order given;
 * the header line is parsed only to check its field count. Parse faults are stored in each Piece
 * and thrown on the consuming thread, with record numbers counted across the pieces already taken.
 */
#include "io/csv_record_stream.h"

#include "io/csv_header.h"
#include "text/system_error_text.h"
#include "text/utf8_check.h"
#include "threads/ordered_pipeline.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>

namespace tally::io {

namespace {
constexpr size_t kMaxPiecesAhead = 16; // bounds the memory held by the pipeline

// The bytes that end an unquoted field, or may not stand in one.
struct SpecialBytes {
    // A single lookup per byte lets the unquoted-field scan stop at any of the four bytes, where
    // four comparisons would otherwise be needed.
    bool table[256] = {};
    SpecialBytes()
    {
        for (unsigned char c : {',', '\n', '\r', '"'})
            table[c] = true;
    }
    bool operator[](unsigned char c) const { return table[c]; }
};
const SpecialBytes kSpecial;

class ParseError : public std::runtime_error {
  public:
    // `record` is 0 for the header line and otherwise the 1-based number of the data record within
    // its piece; next_piece adds the records of the earlier pieces.
    ParseError(uint64_t record, const std::string& what) : std::runtime_error(what), record(record) {}
    uint64_t record;
};

// The file cut at record ends into pieces of about `piece_bytes`, one a call
// and in file order; nullopt after the last.
class PieceReader {
  public:
    PieceReader(const std::filesystem::path& file, size_t piece_bytes)
        : file_(file), piece_bytes_(piece_bytes)
    {
    }

    std::optional<std::string> next()
    {
        // eof_ is also set when the open fails, so a later call returns nullopt instead of opening
        // the file again.
        if (eof_) return std::nullopt;
        if (!f_) {
            f_.reset(std::fopen(file_.c_str(), "rb"));
            if (!f_) {
                eof_ = true;
                throw std::runtime_error(text::open_failure_text(utf8_of(file_), errno));
            }
        }
        for (;;) {
            // The block starts with the carried tail, which is the bytes after the last record
            // end, and grows by up to piece_bytes_. For example, with piece_bytes_ 16 and 5
            // carried bytes, the block becomes 21 bytes before the read.
            std::string block = std::move(carry_);
            const size_t old = block.size();
            block.resize(old + piece_bytes_);
            const size_t n = std::fread(block.data() + old, 1, piece_bytes_, f_.get());
            block.resize(old + n);
            // A short read means either the end of the file or a read error, and ferror tells the
            // two apart.
            if (n < piece_bytes_) {
                eof_ = true;
                if (std::ferror(f_.get())) {
                    const std::string error = text::read_failure_text(utf8_of(file_), errno);
                    f_.reset();
                    throw std::runtime_error(error);
                }
                f_.reset();
            }
            // At the end of the file the whole remainder is the last piece, even when it does not
            // end in a line break.
            const size_t cut =
                eof_ ? block.size() : CsvRecordStream::last_record_end(block.data(), block.size());
            // If cut is 0 before the end of the file, no record has ended yet. The whole block is
            // carried, and the next pass reads piece_bytes_ more after it. If cut is 0 at the end
            // of the file, the block is empty.
            if (cut == 0) {
                if (eof_) return std::nullopt;
                carry_ = std::move(block); // a record longer than a piece: read on
                continue;
            }
            carry_.assign(block, cut, std::string::npos);
            block.resize(cut);
            return block;
        }
    }

  private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::filesystem::path file_;
    size_t piece_bytes_;
    std::unique_ptr<std::FILE, Closer> f_;
    std::string carry_;
    bool eof_ = false;
};
} // namespace

// Owns the Arrow buffers of one record batch. Each column has int32 offsets, its concatenated
// field bytes, and one validity byte per row that becomes a bitmap on export. The batch lives
// until the consumer releases the exported array.
struct CsvRecordStream::Batch {
    struct Column {
        // Offsets start at 0, so row r spans the bytes from offsets[r] to offsets[r+1].
        std::vector<int32_t> offsets{0};
        std::string data;
        std::vector<uint8_t> valid;
        std::vector<uint8_t> bitmap;
        int64_t nulls = 0;
        // The buffer pointers and the child array sit inside the Column, so what the exported
        // array points to stays valid as long as the batch does.
        const void* buffers[3] = {};
        ArrowArray array{};
    };
    std::vector<Column> columns;
    std::vector<ArrowArray*> children;
    // The struct array's only buffer is its validity bitmap. A null pointer there means no row of
    // the struct is null.
    const void* top_buffers[1] = {nullptr};
    int64_t rows = 0;

    explicit Batch(size_t n) : columns(n) {}

    // Appends rows [from, from + count) of another batch.
    void append(const Batch& src, int64_t from, int64_t count)
    {
        for (size_t c = 0; c < columns.size(); ++c) {
            auto& d = columns[c];
            const auto& s = src.columns[c];
            const int32_t begin = s.offsets[size_t(from)], end = s.offsets[size_t(from + count)];
            // For example, if src offsets are {0,3,5,9} and from=1, count=2, then begin is 3 and
            // end is 9. If the destination already holds 4 bytes, base is 1. The pushed offsets
            // are 6 and 10, and 6 bytes are appended.
            const int32_t base = int32_t(d.data.size()) - begin;
            d.data.append(s.data, size_t(begin), size_t(end - begin));
            for (int64_t r = from + 1; r <= from + count; ++r)
                d.offsets.push_back(s.offsets[size_t(r)] + base);
            d.valid.insert(d.valid.end(), s.valid.begin() + from, s.valid.begin() + from + count);
        }
        rows += count;
    }

    void end_field(size_t col)
    {
        auto& c = columns[col];
        // Offsets are int32, so a column whose bytes exceed INT32_MAX cannot be addressed.
        if (c.data.size() > size_t(INT32_MAX)) throw std::runtime_error("数据中的字段过长");
        // A field with no bytes is stored as null rather than as an empty string. This holds for
        // an unquoted empty field and for "" alike.
        const bool empty = int32_t(c.data.size()) == c.offsets.back();
        c.offsets.push_back(int32_t(c.data.size()));
        c.valid.push_back(empty ? 0 : 1);
    }

    void export_to(ArrowArray* out)
    {
        children.clear();
        for (auto& c : columns) {
            c.nulls = 0;
            // Bits are packed least-significant first: row r sets bit r%8 of byte r/8. For
            // example, 10 rows take 2 bytes, and row 9 is bit 1 of byte 1.
            c.bitmap.assign((size_t(rows) + 7) / 8, 0);
            for (int64_t r = 0; r < rows; ++r) {
                if (c.valid[size_t(r)])
                    c.bitmap[size_t(r) / 8] |= uint8_t(1u << (r % 8));
                else
                    ++c.nulls;
            }
            // Arrow allows a missing validity bitmap when there are no nulls.
            c.buffers[0] = c.nulls ? c.bitmap.data() : nullptr;
            c.buffers[1] = c.offsets.data();
            c.buffers[2] = c.data.data();
            // The child's release only marks it released, because its memory belongs to the Batch.
            c.array = ArrowArray{rows,    c.nulls, 0,
                                 3,       0,       c.buffers,
                                 nullptr, nullptr, [](ArrowArray* a) { a->release = nullptr; },
                                 nullptr};
            children.push_back(&c.array);
        }
        *out = ArrowArray{rows,
                          0,
                          0,
                          1,
                          int64_t(columns.size()),
                          top_buffers,
                          children.data(),
                          nullptr,
                          [](ArrowArray* a) {
                              // Releasing the parent deletes the whole batch, including the child
                              // arrays and every buffer they point to.
                              delete static_cast<Batch*>(a->private_data);
                              a->release = nullptr;
                          },
                          this};
    }
};

// Returns the offset one past the last '\n' that lies outside quotes, or 0 if there is none. A
// lone '\r' does not count. For a,"x\ny"\nb, the newline at offset 4 is quoted and the one at
// offset 7 is not, so the result is 8.
size_t CsvRecordStream::last_record_end(const char* data, size_t size)
{
    // Quotes only open and close quoted fields (a doubled quote closes and
    // reopens), so the count of quotes before a byte tells whether it lies
    // inside a quoted field.
    size_t last = 0;
    bool inside = false;
    size_t p = 0;
    // The condition is <= because a quote in the last byte leaves p equal to size. One more pass
    // then runs over an empty region and ends.
    while (p <= size) {
        const char* q = static_cast<const char*>(std::memchr(data + p, '"', size - p));
        const size_t region_end = q ? size_t(q - data) : size;
        if (!inside && region_end > p) {
            const void* nl = memrchr(data + p, '\n', region_end - p);
            if (nl) last = size_t(static_cast<const char*>(nl) - data) + 1;
        }
        if (!q) break;
        inside = !inside;
        p = region_end + 1;
    }
    return last;
}

// output_of_field_ maps each field position of a record to its output column, or to -1 when the
// field is dropped. piece_bytes_ is at least 16.
CsvRecordStream::CsvRecordStream(const std::filesystem::path& file, size_t field_count,
                                 std::vector<size_t> columns, std::vector<std::string> names,
                                 size_t piece_bytes, BlankLines blank_lines)
    : file_(file), field_count_(field_count), output_of_field_(field_count, -1), names_(std::move(names)),
      piece_bytes_(std::max<size_t>(piece_bytes, 16)),
      blank_line_is_record_(blank_lines == BlankLines::OneColumnNull && field_count == 1)
{
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] >= field_count) throw std::invalid_argument("column position beyond the header");
        output_of_field_[columns[i]] = int(i);
    }
    // Each callback recovers this object from private_data, so the object must stay in place while
    // the stream is in use.
    stream_.get_schema = &CsvRecordStream::get_schema;
    stream_.get_next = &CsvRecordStream::get_next;
    stream_.get_last_error = &CsvRecordStream::get_last_error;
    stream_.release = &CsvRecordStream::release;
    stream_.private_data = this;
}

// The workers parse with this object's settings: they stop first.
CsvRecordStream::~CsvRecordStream()
{
    pieces_.reset();
}

void CsvRecordStream::parse_piece(const std::string& bytes, bool first, Piece& out) const
{
    auto batch = std::make_unique<Batch>(names_.size());
    // Pieces end at line breaks, so each can be checked on its own.
    if (text::find_invalid_utf8(bytes)) {
        out.encoding_error = true;
        // No file is named here; next_piece throws a CsvEncodingError that names file_.
        out.error = CsvEncodingError().what();
        out.batch = std::move(batch);
        return;
    }
    const char* data = bytes.data();
    const size_t end = bytes.size();
    size_t p = 0;
    // Only the first piece starts at the beginning of the file, so only it can hold the byte-order
    // mark and the header line.
    if (first && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) p = 3;
    bool header = first;
    uint64_t record = 0; // data records of this piece seen so far
    try {
        while (p < end) {
            if (!blank_line_is_record_ && (data[p] == '\n' || data[p] == '\r')) { // a blank line is no record
                // A "\r\n" pair is skipped as one line end.
                p += (data[p] == '\r' && p + 1 < end && data[p + 1] == '\n') ? 2 : 1;
                continue;
            }
            // Number 0 marks the header line in error messages.
            const uint64_t this_record = header ? 0 : record + 1;
            size_t field = 0;
            for (;;) {
                // Fields beyond field_count_ are still parsed but kept nowhere; the count check
                // below then fails.
                const int out_col = field < field_count_ ? output_of_field_[field] : -1;
                const bool keep = !header && out_col >= 0;
                // The sink is null for the header line and for unselected fields, so their text is
                // skipped without being copied.
                std::string* sink = keep ? &batch->columns[size_t(out_col)].data : nullptr;
                if (p < end && data[p] == '"') {
                    ++p;
                    for (;;) {
                        const char* q = static_cast<const char*>(std::memchr(data + p, '"', end - p));
                        // Pieces are cut only outside quotes, so an open quote runs to the end of
                        // the piece.
                        if (!q) throw ParseError(this_record, "的引号没有闭合");
                        const size_t qi = size_t(q - data);
                        if (sink) sink->append(data + p, qi - p);
                        // A doubled quote adds one quote to the field, and the quoted part goes
                        // on.
                        if (qi + 1 < end && data[qi + 1] == '"') {
                            if (sink) sink->push_back('"');
                            p = qi + 2;
                            continue;
                        }
                        p = qi + 1;
                        break;
                    }
                    // After a closing quote, only a comma, a line break or the end of the piece
                    // may follow, so "ab"c is refused.
                    if (p < end && data[p] != ',' && data[p] != '\n' && data[p] != '\r')
                        throw ParseError(this_record, "的引号后有多余的字符");
                } else {
                    size_t q = p;
                    while (q < end && !kSpecial[static_cast<unsigned char>(data[q])])
                        ++q;
                    // A quote inside an unquoted field, as in ab"c, is refused.
                    if (q < end && data[q] == '"') throw ParseError(this_record, "中有未加引号的双引号");
                    if (sink) sink->append(data + p, q - p);
                    p = q;
                }
                if (keep) batch->end_field(size_t(out_col));
                ++field;
                if (p < end && data[p] == ',') {
                    ++p;
                    continue;
                }
                // "\r\n" ends a record as one unit, as does a lone '\r' or '\n'.
                if (p < end) p += (data[p] == '\r' && p + 1 < end && data[p + 1] == '\n') ? 2 : 1;
                break;
            }
            if (field != field_count_)
                throw ParseError(this_record, "有" + std::to_string(field) + "个字段，而表头有" +
                                                  std::to_string(field_count_) + "个");
            if (header) {
                header = false;
            } else {
                ++record;
                ++batch->rows;
            }
        }
    } catch (const ParseError& e) {
        out.error = e.what();
        out.error_record = e.record;
    } catch (const std::exception& e) {
        out.error = e.what();
        out.error_record = 0;
    }
    // When a fault was caught, this counts only the records before it; next_piece uses the count
    // only when there is no error.
    out.records = record;
    out.batch = std::move(batch);
}

// On the first call, starts the pipeline with half the hardware threads and at least two. The
// PieceReader is shared into the read lambda. The last argument returns the parse function, and
// index 0 marks the piece that holds the header line.
std::unique_ptr<CsvRecordStream::Batch> CsvRecordStream::next_batch()
{
    if (!pieces_) {
        auto reader = std::make_shared<PieceReader>(file_, piece_bytes_);
        pieces_ = std::make_unique<threads::OrderedPipeline<std::string, Piece>>(
            std::max(2u, std::thread::hardware_concurrency() / 2), kMaxPiecesAhead,
            [reader] { return reader->next(); },
            [this] {
                return [this](std::string& bytes, uint64_t index) {
                    Piece piece;
                    parse_piece(bytes, index == 0, piece);
                    return piece;
                };
            });
    }
    auto out = std::make_unique<Batch>(names_.size());
    // Rows are gathered from successive pieces, so one piece's rows may be split across batches.
    // current_ and current_row_ keep the rest of the piece for the next call.
    while (out->rows < kBatchRows) {
        if (!current_ || current_row_ == current_->rows) {
            current_ = next_piece();
            current_row_ = 0;
            if (!current_) break;
            continue;
        }
        const int64_t take = std::min(kBatchRows - out->rows, current_->rows - current_row_);
        // Moving the piece out avoids copying its rows. current_ is then null, so the next call
        // fetches a new piece.
        if (current_row_ == 0 && current_->rows == kBatchRows && out->rows == 0) {
            // A piece that fills the batch exactly goes out as it is.
            current_row_ = take;
            return std::move(current_);
        }
        out->append(*current_, current_row_, take);
        current_row_ += take;
    }
    // A batch with no rows means the file is done, and nullptr ends the stream.
    if (out->rows == 0) return nullptr;
    return out;
}

std::unique_ptr<CsvRecordStream::Batch> CsvRecordStream::next_piece()
{
    for (;;) {
        std::optional<Piece> next = pieces_->next();
        // Pieces without rows, such as pieces of blank lines only, are skipped by the loop.
        if (!next) return nullptr;
        Piece& piece = *next;
        if (piece.encoding_error) throw CsvEncodingError(file_);
        if (!piece.error.empty()) {
            // A header line fault reads as a suffix starting with "的", so it gets the prefix "表头".
            // Other faults are numbered across the file. For example, with 1000 records in earlier
            // pieces, the third record of this piece is reported as record 1003.
            if (piece.error_record == 0 && piece.error.rfind("的", 0) == 0)
                throw std::runtime_error("表头" + piece.error);
            throw std::runtime_error("第" + std::to_string(records_before_ + piece.error_record) + "条记录" +
                                     piece.error);
        }
        // The running total is correct only because the pieces arrive one after another in file
        // order.
        records_before_ += piece.records;
        if (piece.batch->rows > 0) return std::move(piece.batch);
    }
}

// Builds a "+s" struct schema with one nullable "u" (UTF-8 string) child per output column. The
// child names point into names_, so the schema is usable only while this object lives.
int CsvRecordStream::get_schema(ArrowArrayStream* s, ArrowSchema* out)
{
    auto* self = static_cast<CsvRecordStream*>(s->private_data);
    const size_t n = self->names_.size();
    auto** children = new ArrowSchema*[n];
    for (size_t i = 0; i < n; ++i)
        children[i] = new ArrowSchema{"u",     self->names_[i].c_str(),
                                      nullptr, kArrowFlagNullable,
                                      0,       nullptr,
                                      nullptr, [](ArrowSchema* c) { c->release = nullptr; },
                                      nullptr};
    *out = ArrowSchema{"+s",
                       "",
                       nullptr,
                       0,
                       int64_t(n),
                       children,
                       nullptr,
                       [](ArrowSchema* sc) {
                           for (int64_t i = 0; i < sc->n_children; ++i) {
                               // A child's release only clears its flag; the parent deletes the
                               // child structures and the array that holds them.
                               if (sc->children[i]->release) sc->children[i]->release(sc->children[i]);
                               delete sc->children[i];
                           }
                           delete[] sc->children;
                           sc->release = nullptr;
                       },
                       nullptr};
    return 0;
}

// Exceptions cannot cross the C interface, so each one is caught here. The exception is kept in
// failure_ and its text in last_error_, and EIO is returned.
int CsvRecordStream::get_next(ArrowArrayStream* s, ArrowArray* out)
{
    auto* self = static_cast<CsvRecordStream*>(s->private_data);
    try {
        auto batch = self->next_batch();
        if (!batch) {
            // A released, empty array is how the interface signals the end of the stream.
            out->release = nullptr; // the end of the stream
            return 0;
        }
        // Ownership passes to the exported array, whose release deletes the batch.
        batch.release()->export_to(out);
        return 0;
    } catch (...) {
        self->failure_ = std::current_exception();
        try {
            throw;
        } catch (const std::exception& e) {
            self->last_error_ = e.what();
        } catch (...) {
            self->last_error_ = "读取数据出错";
        }
        return EIO;
    }
}

const char* CsvRecordStream::get_last_error(ArrowArrayStream* s)
{
    return static_cast<CsvRecordStream*>(s->private_data)->last_error_.c_str();
}

// The stream stays owned by its CsvRecordStream.
void CsvRecordStream::release(ArrowArrayStream* s)
{
    // Release only marks the stream released, and the CsvRecordStream keeps its state.
    s->release = nullptr;
}

} // namespace tally::io
