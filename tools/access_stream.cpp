/*
 * Encodes the reader's tables as tagged records on the child side, and decodes and checks them on
 * the program side. AccessStreamWriter appends each record to one buffer. It writes the buffer out
 * at a table's start, at a table failure, at the end, once rows pass 256 KiB, or a second after
 * the last write. AccessStreamParser appends each piece it is fed to its own buffer and parses
 * whole records from pos_ through a Cursor, so a record split across pieces is read again from its
 * tag once enough bytes have arrived. Its state_ decides which tags may come next, and each parsed
 * record goes to the sink before the next is read.
 */
#include "tools/access_stream.h"

#include "text/utf8_check.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace tally::tools {

namespace {

// Bounds of a sound database: Access allows 255 columns and 64 characters
// per name.
constexpr uint32_t kMaxColumns = 4096;
// Bound in bytes (64 KiB) on a table name, a column name and a failure reason.
constexpr uint32_t kMaxName = 64u << 10;
// Rows are buffered until 256 KiB; past that, end_row writes at once instead of waiting for the
// one-second mark.
constexpr size_t kFlushBytes = 256u << 10;

// A steady clock, so the once-a-second flush is not moved by changes to the wall clock.
int64_t now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool valid_utf8(std::string_view text)
{
    return !text::find_invalid_utf8(text);
}

// Replaces `out` with two uppercase digits per byte, high nibble first: bytes 0x0A 0xFF give
// "0AFF". Because it resizes rather than appends, the parser can reuse one string per column from
// row to row.
void append_hex(std::string& out, const unsigned char* data, size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    out.resize(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 15];
    }
}

// Reads a record's parts from the buffer; `need` tells how many bytes from
// the record's start the part that ran out would need. A record longer than
// `limit` is refused before its bytes arrive.
struct Cursor {
    const char* begin;
    const char* p;
    const char* end;
    uint64_t limit;
    size_t need = 0;
    bool too_long = false;

    // The record bound is checked before the buffer. With limit 100 and 96 bytes taken, asking for
    // 8 more sets too_long even though those bytes have not arrived. With 5 taken, 4 asked for and
    // 2 left, need becomes 9; it counts from the record's start because pos_ stays there until the
    // record is whole.
    bool take(size_t n)
    {
        if (uint64_t(p - begin) + n > limit) {
            too_long = true;
            return false;
        }
        if (size_t(end - p) < n) {
            need = size_t(p - begin) + n;
            return false;
        }
        return true;
    }
    bool byte(char& c)
    {
        if (!take(1)) return false;
        c = *p++;
        return true;
    }
    bool number(uint32_t& n)
    {
        if (!take(4)) return false;
        const auto* u = reinterpret_cast<const unsigned char*>(p);
        // Little-endian, the order AccessStreamWriter::number writes: bytes 01 02 00 00 give 513.
        n = uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
        p += 4;
        return true;
    }
};

// Values of the int that parse_record returns: feed stops on Malformed, fails the table on
// Exceeded, and waits for more input on Incomplete.
enum Parse { Incomplete = 0, Parsed = 1, Malformed = -1, Exceeded = -2 };

// A text of at most `limit` bytes; sets `over` to its length when it is longer.
bool text(Cursor& c, uint64_t limit, std::string_view& out, uint64_t& over)
{
    uint32_t n = 0;
    if (!c.number(n)) return false;
    // The declared length is checked before its bytes are asked for, so a huge length is refused
    // at once. A false return then means past the bound, told apart from incomplete by `over`.
    if (n > limit) {
        over = n;
        return false;
    }
    if (!c.take(n)) return false;
    out = std::string_view(c.p, n);
    c.p += n;
    return true;
}

} // namespace

void AccessStreamWriter::number(uint32_t n)
{
    const char b[4] = {char(n & 0xff), char(n >> 8 & 0xff), char(n >> 16 & 0xff), char(n >> 24 & 0xff)};
    buffer_.append(b, 4);
}

void AccessStreamWriter::text(char tag, std::string_view bytes)
{
    // A zero tag writes only the length and the bytes, which is the form of each name inside a 'C'
    // record.
    if (tag) buffer_ += tag;
    number(uint32_t(bytes.size()));
    buffer_.append(bytes);
}

void AccessStreamWriter::begin_table(std::string_view name)
{
    text('B', name);
    // Written out at once, so the 'B' leaves the process before any later record is built.
    flush();
}

void AccessStreamWriter::columns(const std::vector<std::string>& names)
{
    buffer_ += 'C';
    number(uint32_t(names.size()));
    for (const auto& n : names)
        text(0, n);
}

void AccessStreamWriter::text_field(std::string_view t)
{
    text('S', t);
}

void AccessStreamWriter::bytes_field(const void* data, size_t size)
{
    text('H', std::string_view(static_cast<const char*>(data), size));
}

void AccessStreamWriter::begin_row()
{
    // Nothing flushes between begin_row and end_row, so the whole row is still in the buffer from
    // row_start_ when fail_table drops it.
    row_start_ = buffer_.size();
    in_row_ = true;
    buffer_ += 'R';
}

void AccessStreamWriter::end_row()
{
    in_row_ = false;
    if (buffer_.size() >= kFlushBytes)
        flush();
    else
        flush_when_due();
}

void AccessStreamWriter::end_table()
{
    buffer_ += 'E';
    flush_when_due();
}

void AccessStreamWriter::fail_table(std::string_view reason)
{
    // A row cut off by the failure is not sent.
    if (in_row_) buffer_.resize(row_start_);
    in_row_ = false;
    // A row record carries no length, so the parser cannot skip part of one. Left in, its fields
    // would be followed by 'F', read as a field kind, which the parser refuses as malformed.
    text('F', reason);
    flush();
}

void AccessStreamWriter::fail_file(AccessFileFault fault)
{
    // Not flushed here: the parser takes 'X' only with 'D' directly after it in the same record,
    // so done() must follow, and it sends both.
    buffer_ += 'X';
    buffer_ += char(fault);
}

void AccessStreamWriter::done()
{
    buffer_ += 'D';
    flush();
}

void AccessStreamWriter::flush_when_due()
{
    if (now_ms() - last_flush_ms_ >= 1000) flush();
}

void AccessStreamWriter::flush()
{
    // Loops because write may take only part of the buffer; an interrupted call is retried. The
    // buffer is cleared only once every byte is written, and an error or a write of nothing
    // throws.
    size_t off = 0;
    while (off < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + off, buffer_.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error(std::string("write: ") + std::strerror(errno));
        off += size_t(n);
    }
    buffer_.clear();
    last_flush_ms_ = now_ms();
}

void AccessStreamParser::exceeded(const std::string& reason)
{
    // The sink hears of a bound only inside a table; between tables the stream just stops.
    // Clearing ok_ makes every later feed return false.
    if (in_table() && sink_.fail_table) sink_.fail_table(reason);
    ok_ = false;
}

bool AccessStreamParser::feed(const char* data, size_t size)
{
    if (!ok_) return false;
    // Only what the bound allows is parsed: a stream of exactly the bound is
    // whole.
    const size_t taken = size_t(std::min<uint64_t>(size, bounds_.total - received_));
    // With total 100, 95 received and 10 offered, 5 are taken. The other 5 lead to the
    // too-much-data failure below once the taken bytes are parsed.
    received_ += taken;
    buffer_.append(data, taken);
    // Parsing resumes only when the pending bytes reach what the last incomplete record asked for,
    // so a long incomplete row is not parsed again for each small piece. A parsed record resets
    // the need to one tag byte.
    while (ok_ && pending() >= needed_) {
        const int r = parse_record();
        if (r == Malformed) ok_ = false;
        if (r == Exceeded) exceeded(excess_);
        if (r != Parsed) break;
        needed_ = 1;
    }
    // Checked only while still ok_, so a stream already malformed or past another bound is not
    // failed twice.
    if (ok_ && taken < size) exceeded("读出的数据过多（超过" + std::to_string(bounds_.total) + "字节）");
    // A fully consumed buffer is emptied. Otherwise the parsed bytes are dropped from the front
    // only once they reach 1 MiB, so an erase does not run after every record.
    if (pos_ == buffer_.size()) {
        buffer_.clear();
        pos_ = 0;
    } else if (pos_ >= (1u << 20)) {
        buffer_.erase(0, pos_);
        pos_ = 0;
    }
    return ok_;
}

int AccessStreamParser::parse_record()
{
    // The cursor starts at pos_, and pos_ moves past a record only when it is whole, so an
    // Incomplete return leaves the record to be read again from its tag.
    const char* start = buffer_.data() + pos_;
    Cursor c{start, start, buffer_.data() + buffer_.size(), bounds_.record};
    uint64_t over = 0; // the length of a text beyond its bound
    // Only a row may go past a bound; anything else that is too long is no
    // record of a reader.
    auto incomplete = [&] {
        if (over || c.too_long) return int(Malformed);
        needed_ = c.need;
        return int(Incomplete);
    };
    char tag = 0;
    if (!c.byte(tag)) return incomplete();
    // After 'D' any further byte is malformed, so finish() can only be true for a stream that
    // stops right there.
    if (done_) return Malformed;
    const bool in_table = this->in_table();
    switch (tag) {
    case 'X': {
        char code = 0;
        if (in_table) return Malformed;
        if (!c.byte(code)) return incomplete();
        // After tables only a damaged list of them.
        if (code != char(AccessFileFault::Damaged) &&
            (state_ != State::Start ||
             (code != char(AccessFileFault::NotAccess) && code != char(AccessFileFault::NoCatalog))))
            return Malformed;
        // Damaged is accepted anywhere outside a table; NotAccess and NoCatalog only as the first
        // record. Code 1 at the start passes, but code 1 after a table is malformed.
        fault_ = AccessFileFault(code);
        // Nothing but the end may follow.
        char end = 0;
        if (!c.byte(end)) return incomplete();
        if (end != 'D') return Malformed;
        done_ = true;
        break;
    }
    case 'D':
        if (in_table) return Malformed;
        done_ = true;
        break;
    case 'B': {
        std::string_view name;
        if (in_table) return Malformed;
        // Names and reasons share the 64 KiB name bound; going past it makes the record malformed,
        // not a failed table.
        if (!text(c, kMaxName, name, over)) return incomplete();
        if (!valid_utf8(name)) return Malformed;
        state_ = State::TableBegun;
        pos_ += size_t(c.p - start);
        if (sink_.begin_table) sink_.begin_table(std::string(name));
        return Parsed;
    }
    case 'C': {
        uint32_t n = 0;
        if (state_ != State::TableBegun) return Malformed;
        if (!c.number(n)) return incomplete();
        if (n == 0 || n > kMaxColumns) return Malformed;
        std::vector<std::string> names(n);
        for (auto& name : names) {
            std::string_view v;
            if (!text(c, kMaxName, v, over)) return incomplete();
            if (!valid_utf8(v)) return Malformed;
            name = v;
        }
        // The per-column buffers are sized once per table and reused by each of its rows. names_
        // is kept only to name the column in the reason for a value that is too long.
        columns_ = n;
        names_ = names;
        state_ = State::TableRows;
        hex_.assign(n, std::string());
        kinds_.assign(n, 'N');
        row_.assign(n, std::nullopt);
        pos_ += size_t(c.p - start);
        if (sink_.columns) sink_.columns(names);
        return Parsed;
    }
    case 'R': {
        if (state_ != State::TableRows) return Malformed;
        // A value or a row past its bound fails the table.
        auto row_incomplete = [&](size_t column) {
            if (over) {
                excess_ = "列 " + names_[column] + " 中的值过长（" + std::to_string(over) + "字节）";
                return int(Exceeded);
            }
            if (c.too_long) {
                excess_ = "一行的内容过长（超过" + std::to_string(bounds_.record) + "字节）";
                return int(Exceeded);
            }
            return incomplete();
        };
        for (size_t i = 0; i < columns_; ++i) {
            char kind = 0;
            if (!c.byte(kind)) return row_incomplete(i);
            std::string_view v;
            if (kind == 'N') {
                row_[i].reset();
            } else if (kind == 'S' || kind == 'H') {
                if (!text(c, kind == 'S' ? kAccessTextBytes : bounds_.bytes_value, v, over))
                    return row_incomplete(i);
                if (kind == 'H' && v.empty()) return Malformed;
                // These views point into buffer_. They stay valid through the sink call because
                // feed clears or erases the buffer only after parsing stops.
                row_[i] = v;
            } else {
                return Malformed;
            }
            kinds_[i] = kind;
        }
        // Checked and converted once the row is whole.
        for (size_t i = 0; i < columns_; ++i) {
            // Hex and UTF-8 work happens only on a whole row, so a row parsed again after an
            // incomplete read is converted once. hex_[i] holds the digits so that row_[i] can
            // point at them.
            if (kinds_[i] == 'H') {
                const std::string_view raw = *row_[i];
                append_hex(hex_[i], reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
                row_[i] = hex_[i];
            } else if (kinds_[i] == 'S' && !valid_utf8(*row_[i])) {
                return Malformed;
            }
        }
        pos_ += size_t(c.p - start);
        if (sink_.row) sink_.row(row_);
        return Parsed;
    }
    case 'E':
        // 'E' is accepted only after the columns, so a table that never sent 'C' can end only with
        // 'F'.
        if (state_ != State::TableRows) return Malformed;
        state_ = State::Tables;
        pos_ += size_t(c.p - start);
        if (sink_.end_table) sink_.end_table();
        return Parsed;
    case 'F': {
        std::string_view reason;
        // 'F' is accepted before or after 'C' and rows; an empty reason is malformed.
        if (!in_table) return Malformed;
        if (!text(c, kMaxName, reason, over)) return incomplete();
        if (reason.empty() || !valid_utf8(reason)) return Malformed;
        state_ = State::Tables;
        pos_ += size_t(c.p - start);
        if (sink_.fail_table) sink_.fail_table(std::string(reason));
        return Parsed;
    }
    default:
        return Malformed;
    }
    // Only 'X' and 'D' reach this point, and both end the stream.
    state_ = State::Tables;
    pos_ += size_t(c.p - start);
    return Parsed;
}

} // namespace tally::tools
