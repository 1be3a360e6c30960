/*
 * Writes CSV through a StagedFile. Fields are formatted into a memory buffer, with a comma before
 * each field of a row but the first, and the buffer goes to the file when a finished row brings it
 * to the limit. The constructor writes the header, and begin_field and end_row then hold every row
 * to the header's width. commit flushes the rest and commits the staged file; adding a field after
 * that throws. Staged-file failures surface as CsvWriteError.
 */
#include "engine/csv_writer.h"

#include "engine/number_text.h"
#include "engine/result.h"

#include <chrono>
#include <cstdio>

namespace tally::engine {
namespace {

bool needs_quotes(std::string_view text)
{
    for (char c : text)
        if (c == ',' || c == '"' || c == '\n' || c == '\r') return true;
    return false;
}

} // namespace

std::string format_timestamp(Timestamp ts)
{
    using namespace std::chrono;
    const sys_time<microseconds> tp{microseconds{ts.micros}};
    const auto day = floor<days>(tp);
    const year_month_day ymd{day};
    // floor keeps pre-1970 times in their own day: micros -1 gives 1969-12-31 with in_day
    // 86399999999, printed as 23:59:59.999999.
    const auto in_day = duration_cast<microseconds>(tp - day).count();
    const auto secs = in_day / 1000000;
    const auto micros = in_day % 1000000;

    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02lld:%02lld:%02lld", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<long long>(secs / 3600), static_cast<long long>(secs / 60 % 60),
                  static_cast<long long>(secs % 60));
    std::string out = buf;
    if (micros != 0) {
        std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(micros));
        out += buf;
    }
    return out;
}

void append_csv_text(std::string& out, std::string_view text)
{
    // Empty text is written as two quotes, so it stays distinct from a null, which is written as
    // nothing.
    if (text.empty()) {
        out += "\"\"";
        return;
    }
    if (!needs_quotes(text)) {
        out.append(text);
        return;
    }
    // Quotes are doubled inside the quoted field: a"b becomes "a""b".
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void append_csv_field(std::string& out, const Value& value)
{
    struct Visitor {
        std::string& out;
        void operator()(const Null&) const {}
        void operator()(bool b) const { out += b ? "true" : "false"; }
        void operator()(int64_t i) const { out += std::to_string(i); }
        void operator()(float f) const { out += format_number(f); }
        void operator()(double d) const { out += format_number(d); }
        void operator()(const std::string& s) const { append_csv_text(out, s); }
        void operator()(Timestamp ts) const { out += format_timestamp(ts); }
    };
    std::visit(Visitor{out}, value);
}

CsvWriter::CsvWriter(std::filesystem::path target, const std::vector<std::string>& header,
                     size_t buffer_bytes)
    : target_(std::move(target)), buffer_limit_(buffer_bytes > 0 ? buffer_bytes : 1), columns_(header.size())
{
    if (header.empty()) throw std::invalid_argument("CsvWriter needs at least one column");
    try {
        staged_ = std::make_unique<StagedFile>(target_);
    } catch (const StagedFileError& e) {
        throw CsvWriteError(e.what());
    }
    // The buffer is flushed only after a row ends, so it can pass the limit by up to one row
    // first; the extra reserve is room for that.
    buffer_.reserve(buffer_limit_ + 4096);
    for (const auto& name : header)
        add_text(name);
    end_row();
    // The header row went through end_row like any other row; resetting the count keeps it out of
    // the data-row count.
    rows_ = 0;
}

CsvWriter::~CsvWriter() = default;

void CsvWriter::begin_field()
{
    if (committed_) throw std::logic_error("CsvWriter used after commit");
    if (fields_in_row_ == columns_) throw std::logic_error("CsvWriter row has more fields than the header");
    if (fields_in_row_ > 0) buffer_ += ',';
    ++fields_in_row_;
}

void CsvWriter::add(const Value& value)
{
    begin_field();
    append_csv_field(buffer_, value);
}

void CsvWriter::add_text(std::string_view text)
{
    begin_field();
    append_csv_text(buffer_, text);
}

void CsvWriter::add_null()
{
    begin_field();
}

void CsvWriter::end_row()
{
    if (fields_in_row_ != columns_) throw std::logic_error("CsvWriter row has fewer fields than the header");
    buffer_ += '\n';
    fields_in_row_ = 0;
    ++rows_;
    // The buffer is written out only at row ends, so each flush hands the staged file whole rows.
    if (buffer_.size() >= buffer_limit_) flush();
}

void CsvWriter::write_row(const std::vector<Value>& row)
{
    // The width is checked up front, so a bad row throws before any of its fields is buffered.
    if (row.size() != columns_) throw std::logic_error("CsvWriter row width differs from the header");
    for (const auto& v : row)
        add(v);
    end_row();
}

void CsvWriter::write_rows(const Result& rows)
{
    if (rows.column_count() != columns_)
        throw std::logic_error("CsvWriter row width differs from the header");
    for (size_t r = 0; r < rows.row_count(); ++r) {
        for (size_t c = 0; c < rows.column_count(); ++c)
            add(rows.at(r, c));
        end_row();
    }
}

void CsvWriter::write_all(std::string_view bytes)
{
    try {
        staged_->write(bytes);
    } catch (const StagedFileError& e) {
        throw CsvWriteError(e.what());
    }
}

void CsvWriter::flush()
{
    write_all(buffer_);
    // The buffer is cleared only after the write succeeds; on CsvWriteError the buffered rows
    // remain.
    buffer_.clear();
}

void CsvWriter::write_formatted_rows(std::string_view rows, uint64_t row_count)
{
    if (committed_) throw std::logic_error("CsvWriter used after commit");
    // The given bytes go straight to the file unchecked, and row_count is trusted. Buffered rows
    // are flushed first so the file keeps the order of the calls.
    if (fields_in_row_ != 0) throw std::logic_error("CsvWriter rows written inside a row");
    if (!buffer_.empty()) flush();
    write_all(rows);
    rows_ += row_count;
}

void CsvWriter::commit()
{
    if (committed_) throw std::logic_error("CsvWriter committed twice");
    if (fields_in_row_ != 0) throw std::logic_error("CsvWriter committed inside a row");
    flush();
    // This is set before the staged commit, so a failing commit still leaves the writer unusable
    // and a second commit throws.
    committed_ = true;
    try {
        staged_->commit();
    } catch (const StagedFileError& e) {
        throw CsvWriteError(e.what());
    }
}

} // namespace tally::engine
