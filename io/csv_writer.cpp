/*
 * Formats CSV text into buffer_ field by field and passes it to a StagedFile whenever a finished
 * row takes the buffer to its limit; commit() writes the rest and lets the staged file replace the
 * target. begin_field() and end_row() check every row against the header's column count, so only
 * complete rows reach the file. write_formatted_rows() writes buffered rows first, which keeps
 * file order. StagedFile failures are thrown again as CsvWriteError.
 */
#include "io/csv_writer.h"

#include "io/utf8_path.h"

#include <stdexcept>

namespace tally::io {
namespace {

// A comma, quote or line break in an unquoted field would split the field or end the record.
bool needs_quotes(std::string_view text)
{
    for (char c : text)
        if (c == ',' || c == '"' || c == '\n' || c == '\r') return true;
    return false;
}

} // namespace

void append_csv_text(std::string& out, std::string_view text)
{
    // Null writes nothing, so an empty text needs "" to stay distinct from it.
    if (text.empty()) {
        out += "\"\"";
        return;
    }
    if (!needs_quotes(text)) {
        out.append(text);
        return;
    }
    out += '"';
    for (char c : text) {
        // Each inner quote is doubled: a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void end_csv_row(std::string& out, size_t row_start, size_t columns)
{
    // Nothing appended since row_start means one null field; "" keeps the line from being empty.
    // With two or more columns a row is at least ",".
    if (columns == 1 && out.size() == row_start) out += "\"\"";
    out += '\n';
}

CsvWriter::CsvWriter(std::filesystem::path target, const std::vector<std::string>& header,
                     size_t buffer_bytes)
    : target_(std::move(target)), buffer_limit_(buffer_bytes > 0 ? buffer_bytes : 1), columns_(header.size())
{
    // A table without columns has no header line to write (a damaged source).
    if (header.empty()) throw CsvWriteError("无法写入文件 " + utf8_of(target_) + ": 数据中没有任何列");
    try {
        staged_ = std::make_unique<StagedFile>(target_);
    } catch (const StagedFileError& e) {
        throw CsvWriteError(e.what());
    }
    // The extra room lets a row that pushes the buffer past the limit usually fit without
    // regrowing.
    buffer_.reserve(buffer_limit_ + 4096);
    for (const auto& name : header)
        add_text(name);
    end_row();
    // end_row() counted the header line; rows_written() counts data rows only.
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
    end_csv_row(buffer_, row_start_, columns_);
    fields_in_row_ = 0;
    ++rows_;
    // row_start_ tells end_csv_row() whether the next row added anything.
    row_start_ = buffer_.size();
    if (buffer_.size() >= buffer_limit_) flush();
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
    buffer_.clear();
    // The buffer is empty, so the next row starts at 0.
    row_start_ = 0;
}

void CsvWriter::write_formatted_rows(std::string_view rows, uint64_t row_count)
{
    if (committed_) throw std::logic_error("CsvWriter used after commit");
    if (fields_in_row_ != 0) throw std::logic_error("CsvWriter rows written inside a row");
    // Buffered rows go out first, so they stay ahead of these rows in the file.
    if (!buffer_.empty()) flush();
    write_all(rows);
    rows_ += row_count;
}

void CsvWriter::commit()
{
    if (committed_) throw std::logic_error("CsvWriter committed twice");
    if (fields_in_row_ != 0) throw std::logic_error("CsvWriter committed inside a row");
    flush();
    // Set before the staged commit, so the writer refuses further use even if that commit throws.
    committed_ = true;
    try {
        staged_->commit();
    } catch (const StagedFileError& e) {
        throw CsvWriteError(e.what());
    }
}

} // namespace tally::io
