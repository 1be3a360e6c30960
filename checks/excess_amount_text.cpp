/*
 * Sums the 多收金额 column of a CSV straight from its text when the whole file is in a plain CSV form.
 * read_excess_amount_text loads the file with read_whole, checks UTF-8 and takes the header from
 * io::parse_csv_header. It then re-reads every record with PlainCsv, whose first record must equal
 * that header, and parse_amount converts each value. The result is Sum, Failed with a text for the
 * user, NotUtf8, or the default-constructed value, which leaves the file to the engine's reader.
 */
#include "checks/excess_amount_text.h"

#include "io/csv_header.h"
#include "names/vocabulary.h"
#include "prepare/dataset_paths.h"
#include "text/utf8_check.h"

#include <charconv>
#include <cstdio>
#include <system_error>
#include <vector>

namespace tally::checks {

namespace fs = std::filesystem;
using Kind = ExcessAmountText::Kind;

// Blanks and tabs are trimmed and one leading '+' is dropped, then from_chars must consume all the
// rest: " +2.5 " gives 2.5, while "++1", "2x" and "" give nothing.
std::optional<double> parse_amount(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    double v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

namespace {

bool read_whole(const fs::path& file, size_t max_bytes, std::string& out)
{
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    // A size error or a file over max_bytes fails. After the read, one more byte (a file that
    // grew) also fails, and an empty file reads as empty.
    if (ec || size > max_bytes) return false;
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    out.resize(size_t(size));
    const size_t got = size ? std::fread(out.data(), 1, out.size(), f) : 0;
    const bool more = std::fgetc(f) != EOF;
    std::fclose(f);
    return got == out.size() && !more;
}

// One field of plain CSV (quotes doubled inside quoted fields). False on
// anything the engine's reader might take otherwise.
struct Field {
    std::string_view text; // the raw field, quotes included
    bool quoted = false;
};

// record() reads d_[p_] before anything else, so callers must check at_end() first. The viewed
// data must outlive the reader.
class PlainCsv {
  public:
    explicit PlainCsv(std::string_view data) : d_(data) {}
    bool at_end() const { return p_ >= d_.size(); }

    // Reads one record; false when it is not in the plain form.
    bool record(std::vector<Field>& fields)
    {
        fields.clear();
        if (d_[p_] == '\n' || d_[p_] == '\r') return false; // blank line
        for (;;) {
            Field f;
            const size_t start = p_;
            if (p_ < d_.size() && d_[p_] == '"') {
                f.quoted = true;
                ++p_;
                // Two quotes in a row are an escaped quote; a missing closing quote makes the
                // record not plain.
                for (;;) {
                    const size_t q = d_.find('"', p_);
                    if (q == std::string_view::npos) return false;
                    if (q + 1 < d_.size() && d_[q + 1] == '"') {
                        p_ = q + 2;
                        continue;
                    }
                    p_ = q + 1;
                    break;
                }
            } else {
                while (p_ < d_.size() && d_[p_] != ',' && d_[p_] != '\n' && d_[p_] != '\r') {
                    if (d_[p_] == '"') return false;
                    ++p_;
                }
            }
            f.text = d_.substr(start, p_ - start);
            fields.push_back(f);
            // Data that ends without a line break still ends the record, so "a," yields two
            // fields, the second one empty.
            if (p_ >= d_.size()) return true;
            const char c = d_[p_];
            if (c == ',') {
                ++p_;
                continue;
            }
            if (c == '\n') {
                ++p_;
                return true;
            }
            if (c == '\r' && p_ + 1 < d_.size() && d_[p_ + 1] == '\n') {
                p_ += 2;
                return true;
            }
            // A lone '\r', or any other character right after a closing quote as in "ab"c, is not
            // plain.
            return false;
        }
    }

  private:
    std::string_view d_;
    size_t p_ = 0;
};

// Drops the outer quotes and keeps one of each doubled pair: the raw field "a""b" becomes a"b.
std::string unquoted(const Field& f)
{
    if (!f.quoted) return std::string(f.text);
    std::string out;
    for (size_t i = 1; i + 1 < f.text.size(); ++i) {
        out.push_back(f.text[i]);
        if (f.text[i] == '"') ++i;
    }
    return out;
}

ExcessAmountText failed(std::string text)
{
    ExcessAmountText out;
    out.kind = Kind::Failed;
    out.error = std::move(text);
    return out;
}

} // namespace

ExcessAmountText read_excess_amount_text(const fs::path& file, size_t max_bytes)
{
    ExcessAmountText out;
    try {
        std::string bytes;
        if (!read_whole(file, max_bytes, bytes)) return out;
        if (text::find_invalid_utf8(bytes)) {
            out.kind = Kind::NotUtf8;
            return out;
        }
        const std::string name = prepare::utf8_of(file);
        std::vector<std::string> header;
        try {
            header = io::parse_csv_header(bytes);
        } catch (const std::exception& e) {
            return failed(e.what());
        }
        size_t pos = header.size();
        for (size_t i = 0; i < header.size(); ++i)
            if (header[i] == vocabulary::kExcessAmount) {
                pos = i;
                break;
            }
        if (pos == header.size()) return failed("文件 " + name + " 中没有列 多收金额");

        std::string_view data(bytes);
        // The byte order mark is skipped so that the first record can be compared with the parsed
        // header.
        if (data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
        PlainCsv csv(data);
        std::vector<Field> fields;
        // A file with no records is left to the engine. So is a first record that is not plain,
        // has another width, or differs from the header after unquoting.
        if (csv.at_end() || !csv.record(fields) || fields.size() != header.size()) return out;
        for (size_t i = 0; i < fields.size(); ++i)
            if (unquoted(fields[i]) != header[i]) return out;
        double sum = 0;
        std::optional<std::string> first_error;
        while (!csv.at_end()) {
            if (!csv.record(fields) || fields.size() != header.size()) return out;
            if (first_error) continue; // the whole file must still be plain
            const Field& f = fields[pos];
            // Only an unquoted empty field counts as empty; a quoted "" reaches parse_amount and
            // fails as a value that is no number.
            if (!f.quoted && f.text.empty()) {
                first_error = "文件 " + name + " 的 多收金额 列中有空值";
                continue;
            }
            const std::string text = unquoted(f);
            auto v = parse_amount(text);
            if (!v) {
                first_error = "文件 " + name + " 的 多收金额 列中的值无法转换为数字: " + text;
                continue;
            }
            sum += *v;
        }
        if (first_error) return failed(*first_error);
        out.kind = Kind::Sum;
        out.sum = sum;
        return out;
    } catch (...) {
        return ExcessAmountText{}; // left to the engine's reader
    }
}

} // namespace tally::checks
