/*
 * Writes a table into a one-sheet workbook through libxlsxwriter. The constructor stages a
 * temporary file beside the target, opens a constant-memory workbook on it and writes the bold
 * header in row 0. add_row then fills the rows below it, one after another, while ColumnWidths
 * records the text each cell shows. finish sets the column widths, adds the autofilter, closes the
 * workbook and commits the staged file over the target. A failure, or destruction before finish,
 * frees the workbook and drops the staged file through abandon; all text passes through
 * with_valid_utf8 and escape_xstring_lookalikes first.
 */
#include "xlsx/xlsx_writer.h"

#include "text/number_text.h"
#include "text/system_error_text.h"
#include "xlsx/cell_text.h"
#include "xlsx/column_width.h"
#include "xlsx/excel_date.h"
#include "xlsx/xlsx_error.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unicode/utf8.h>
#include <unistd.h>
#include <xlsxwriter.h>

namespace tally::xlsx {
namespace {

// Data rows sit at row indexes rows_ + 1, so the last allowed one is index 1048575, the sheet's
// 1048576th row.
constexpr size_t kMaxDataRows = 1048575; // the sheet's rows less the header

// The program's words for a failure of the workbook library (its own are English).
std::string workbook_error_words(lxw_error error)
{
    // Codes not listed fall to the default branch, which names the numeric code.
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return "内存不足";
    case LXW_ERROR_CREATING_XLSX_FILE:
        return "无法创建文件";
    case LXW_ERROR_CREATING_TMPFILE:
        return "无法创建临时文件";
    case LXW_ERROR_READING_TMPFILE:
        return "无法读取临时文件";
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return "写入工作簿的文件包出错";
    default:
        return "写入工作簿出错（错误码 " + std::to_string(int(error)) + "）";
    }
}

// The first pass only checks the text, so valid text is returned as it is. U8_NEXT gives a
// negative code point for an ill-formed sequence. The second pass copies each well-formed sequence
// byte for byte and puts the three UTF-8 bytes of U+FFFD in place of each ill-formed one; "a\xFFb"
// becomes "a", U+FFFD, "b".
std::string with_valid_utf8(const std::string& text)
{
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = static_cast<int32_t>(text.size());
    int32_t i = 0;
    bool valid = true;
    while (i < n && valid) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        valid = c >= 0;
    }
    if (valid) return text;
    std::string out;
    out.reserve(text.size() + 8);
    i = 0;
    while (i < n) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(text, static_cast<size_t>(start), static_cast<size_t>(i - start));
    }
    return out;
}

// Spreadsheet programs read "_xHHHH_" in a string as an escaped character;
// a text that holds such a sequence itself gets its underscore escaped.
std::string escape_xstring_lookalikes(const std::string& text)
{
    // Fast path: with no "_x" there is nothing to escape.
    if (text.find("_x") == std::string::npos) return text;
    auto is_hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        // i + 6 < size ensures all seven characters of "_xHHHH_" are present; "_x0041_" becomes
        // "_x005F_x0041_", which a reader decodes back to "_x0041_".
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && is_hex(text[i + 2]) &&
            is_hex(text[i + 3]) && is_hex(text[i + 4]) && is_hex(text[i + 5]) && text[i + 6] == '_')
            out += "_x005F";
        out += text[i];
    }
    return out;
}

// The text a number shows in its cell: kFloatNumberFormat (thousands
// separators, three decimals) or the general format, whose text is the
// number's shortest one up to 11 characters.
std::string shown_number(double number, bool float_format)
{
    // General format: only the width estimate uses this text, so cutting it at 11 characters
    // changes no cell value.
    if (!float_format) {
        std::string text = text::format_number(number);
        if (text.size() > 11) text.resize(11);
        return text;
    }
    char buffer[64];
    // Grouping works on the absolute value's digits: for -1234567.5, "1234567.500" has its point
    // at 7, and commas go before i = 1 and i = 4, giving "-1,234,567.500".
    std::snprintf(buffer, sizeof buffer, "%.3f", std::fabs(number));
    std::string digits(buffer);
    const size_t point = digits.find('.');
    std::string text = number < 0 ? "-" : "";
    for (size_t i = 0; i < point; ++i) {
        if (i > 0 && (point - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text + digits.substr(point);
}

std::string timestamp_text(const engine::Timestamp& t)
{
    return datetime_text(datetime_from_epoch_micros(t.micros));
}

} // namespace

TableWorkbookWriter::TableWorkbookWriter(const std::filesystem::path& target,
                                         std::vector<TableColumn> columns)
    : target_(target), columns_(std::move(columns)), widths_(columns_.size())
{
    // The upper limit matches the sheet's 16384 columns.
    if (columns_.empty()) throw XlsxError("工作簿表格至少需要一列");
    if (columns_.size() > 16384) throw XlsxError("工作簿表格的列数超过上限 16384");
    std::error_code ec;
    // The error_code form lets a target that does not exist yet pass without throwing.
    if (std::filesystem::is_directory(target_, ec))
        throw XlsxError("无法写入文件 " + target_.string() + ": 这是一个文件夹");
    try {
        staged_ = std::make_unique<io::StagedFile>(target_);
    } catch (const io::StagedFileError& e) {
        throw XlsxError(e.what());
    }

    // constant_memory keeps the rows in temporary files until the workbook is closed.
    tmpdir_ = std::filesystem::temp_directory_path(ec).string();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir_.empty() ? nullptr : tmpdir_.data();
    options.use_zip64 = LXW_FALSE; // the widest compatibility; a table never nears 4 GB
    // The library writes to the staged temporary path; the target is touched only by commit in
    // finish.
    workbook_ = workbook_new_opt(staged_->temp_path().c_str(), &options);
    if (!workbook_) {
        abandon();
        throw XlsxError("无法写入文件 " + target_.string() + ": 无法创建工作簿");
    }
    sheet_ = workbook_add_worksheet(workbook_, "Sheet1");
    float_format_ = workbook_add_format(workbook_);
    header_format_ = workbook_add_format(workbook_);
    if (!sheet_ || !float_format_ || !header_format_) {
        abandon();
        throw XlsxError("无法写入文件 " + target_.string() + ": 无法创建工作表");
    }
    format_set_num_format(float_format_, kFloatNumberFormat);
    format_set_bold(header_format_);

    // A constructor that throws never runs the destructor, so every failure here calls abandon
    // itself before rethrowing.
    try {
        for (size_t c = 0; c < columns_.size(); ++c) {
            const auto col = static_cast<lxw_col_t>(c);
            const std::string valid = with_valid_utf8(columns_[c].name);
            // Widths are measured on the text before escaping, so an inserted "_x005F" does not
            // widen the column.
            widths_.header(c, valid);
            const std::string name = escape_xstring_lookalikes(valid);
            if (!name.empty())
                check(worksheet_write_string(sheet_, 0, col, name.c_str(), header_format_), 0, col);
        }
    } catch (...) {
        abandon();
        throw;
    }
}

// After a successful finish, workbook_ is null and staged_ is reset, so only an unfinished writer
// is cleaned up here.
TableWorkbookWriter::~TableWorkbookWriter()
{
    if (!finished_) abandon();
}

// Calling this again is harmless, because it nulls workbook_ and resets staged_. noexcept lets the
// destructor and the catch blocks call it.
void TableWorkbookWriter::abandon() noexcept
{
    if (workbook_) {
        lxw_workbook_free(workbook_);
        workbook_ = nullptr;
    }
    staged_.reset(); // removes the temporary file
}

void TableWorkbookWriter::check(int error, uint32_t row, uint16_t col) const
{
    if (error == LXW_NO_ERROR) return;
    // Library positions count from 0 and messages count from 1: row 0, column 2 is reported as row
    // 1, column 3.
    const std::string where = "第" + std::to_string(row + 1) + "行第" + std::to_string(col + 1) + "列";
    if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
        throw XlsxError("无法写入工作簿 " + target_.string() + ": " + where + "的文本超过32767个字符");
    throw XlsxError("无法写入工作簿 " + target_.string() + ": " + where + ": " +
                    workbook_error_words(static_cast<lxw_error>(error)));
}

void TableWorkbookWriter::write_value(uint32_t row, uint16_t col, const engine::Value& value)
{
    const TableColumn& column = columns_[col];
    auto fail = [&](const std::string& why) {
        throw XlsxError("无法写入工作簿 " + target_.string() + ": 第" + std::to_string(row + 1) + "行的列“" +
                        column.name + "”" + why);
    };
    auto write_text = [&](const std::string& text) {
        if (text.empty()) return; // libxlsxwriter stores no cell for the empty text
        const std::string valid = with_valid_utf8(text);
        widths_.cell(col, valid);
        const std::string safe = escape_xstring_lookalikes(valid);
        check(worksheet_write_string(sheet_, row, col, safe.c_str(), nullptr), row, col);
    };
    // fail throws, so a non-finite number is never written and never reaches shown_number.
    auto write_number = [&](double number) {
        if (!std::isfinite(number)) fail("不是有限数值，无法写入工作簿");
        // Integer columns get no format, so they show in the general format.
        lxw_format* format = column.kind == ColumnKind::Float ? float_format_ : nullptr;
        check(worksheet_write_number(sheet_, row, col, number, format), row, col);
        widths_.cell(col, shown_number(number, format != nullptr));
    };

    // A null writes nothing, so its cell stays empty.
    if (engine::is_null(value)) return;
    // In a text column every listed alternative is turned into text; any other alternative writes
    // nothing.
    if (column.kind == ColumnKind::Text) {
        if (auto* s = std::get_if<std::string>(&value))
            write_text(*s);
        else if (auto* i = std::get_if<int64_t>(&value))
            write_text(std::to_string(*i));
        else if (auto* d = std::get_if<double>(&value))
            write_text(text::format_number(*d));
        else if (auto* f = std::get_if<float>(&value))
            write_text(text::format_number(*f));
        else if (auto* b = std::get_if<bool>(&value))
            write_text(*b ? "True" : "False");
        else if (auto* t = std::get_if<engine::Timestamp>(&value))
            write_text(timestamp_text(*t));
        return;
    }
    // Number columns take integers, floats and logical values (as 1 or 0). A string or any other
    // alternative fails with XlsxError.
    if (auto* i = std::get_if<int64_t>(&value))
        write_number(static_cast<double>(*i));
    else if (auto* d = std::get_if<double>(&value))
        write_number(*d);
    else if (auto* f = std::get_if<float>(&value))
        // The float's shortest digits, so that 0.1f is written as 0.1 and not 0.100000001490116.
        write_number(std::isfinite(*f) ? std::strtod(text::format_number(*f).c_str(), nullptr)
                                       : static_cast<double>(*f));
    else if (auto* b = std::get_if<bool>(&value))
        write_number(*b ? 1.0 : 0.0);
    else if (std::holds_alternative<std::string>(value))
        fail("是数值列，不能写入文本");
    else
        fail("是数值列，不能写入时间");
}

void TableWorkbookWriter::add_row(const std::vector<engine::Value>& row)
{
    // The checks run in order: writer state, row width, then the row limit.
    if (finished_ || !workbook_) throw XlsxError("工作簿 " + target_.string() + " 已结束写入");
    if (row.size() != columns_.size())
        throw XlsxError("无法写入工作簿 " + target_.string() + ": 行有 " + std::to_string(row.size()) +
                        " 个值，表头有 " + std::to_string(columns_.size()) + " 列");
    if (rows_ >= kMaxDataRows)
        throw XlsxError("无法写入工作簿 " + target_.string() + ": 行数超过工作表上限 1048576");
    // Row 0 holds the header, so the first data row goes to index 1.
    const auto r = static_cast<uint32_t>(rows_ + 1);
    for (size_t c = 0; c < row.size(); ++c)
        write_value(r, static_cast<uint16_t>(c), row[c]);
    // rows_ only advances after every value is written. If a value throws, the cells already
    // written stay, and the next add_row writes into the same row index.
    ++rows_;
}

void TableWorkbookWriter::finish()
{
    if (finished_ || !workbook_) throw XlsxError("工作簿 " + target_.string() + " 已结束写入");
    // Each column as wide as its longest text, known once every row is in.
    for (size_t c = 0; c < columns_.size(); ++c) {
        const auto col = static_cast<lxw_col_t>(c);
        check(worksheet_set_column(sheet_, col, col, widths_.width(c), nullptr), 0, col);
    }
    // The filter spans the header through the last data row. With no rows it covers the header
    // alone.
    check(worksheet_autofilter(sheet_, 0, 0, static_cast<lxw_row_t>(rows_),
                               static_cast<lxw_col_t>(columns_.size() - 1)),
          0, 0);
    // Clearing errno first keeps a value left over from earlier calls from being blamed for this
    // close.
    errno = 0;
    const lxw_error error = workbook_close(workbook_);
    const int os_error = errno; // the library's own text does not tell a full disk
    workbook_ = nullptr;        // closed (and freed) whatever the outcome
    if (error != LXW_NO_ERROR) {
        // The OS error text is preferred when errno was set; otherwise the library's code is
        // turned into words. StagedFile gets both to phrase the cause.
        const std::string cause = staged_->cause_of_failure(
            os_error != 0 ? text::system_error_text(os_error) : workbook_error_words(error), os_error);
        abandon();
        throw XlsxError("无法写入工作簿 " + target_.string() + ": " + cause);
    }
    try {
        // commit places the finished file over the target; if that fails, abandon removes the
        // temporary file.
        staged_->commit();
    } catch (const io::StagedFileError& e) {
        abandon();
        throw XlsxError(e.what());
    }
    staged_.reset();
    // With finished_ set, the destructor skips abandon, and any later add_row or finish throws.
    finished_ = true;
}

void write_table_workbook(const std::filesystem::path& target, std::vector<TableColumn> columns,
                          const std::vector<std::vector<engine::Value>>& rows)
{
    // If any row throws, the writer is destroyed without finish, so the target stays as it was.
    TableWorkbookWriter writer(target, std::move(columns));
    for (const auto& row : rows)
        writer.add_row(row);
    writer.finish();
}

} // namespace tally::xlsx
