#include "io/csv_header.h"

#include "text/system_error_text.h"
#include "text/utf8_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

namespace tally::io {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
// A header line longer than this is not a header (a file without line breaks).
constexpr size_t kMaxHeaderBytes = 16u << 20;

// Splits the header line into names over text that arrives piece by piece. A
// double quote opens a quoted part only at the start of a name; inside it a
// doubled quote stands for one quote and a single one closes it. Anything else
// is taken literally.
class HeaderParser {
  public:
    // `file`: the file the text comes from, named when it is not UTF-8.
    explicit HeaderParser(const std::filesystem::path* file = nullptr) : file_(file) {}

    // Returns true once the line has ended; the rest of the text is not looked at.
    bool feed(std::string_view piece)
    {
        for (size_t i = 0; i < piece.size() && !done_; ++i) {
            step(piece[i]);
            if (!done_) validator_.feed(&piece[i], 1);
        }
        return done_;
    }

    std::vector<std::string> finish(bool saw_any_text)
    {
        if (!validator_.finish()) throw file_ ? CsvEncodingError(*file_) : CsvEncodingError();
        if (state_ == State::Quoted) throw CsvHeaderError("表头中的引号没有闭合");
        if (!done_ && saw_any_text) names_.push_back(std::move(name_));
        return std::move(names_);
    }

  private:
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };

    void step(char c)
    {
        switch (state_) {
        case State::Quoted:
            if (c == '"')
                state_ = State::QuoteInQuoted;
            else
                name_ += c;
            return;
        case State::QuoteInQuoted:
            if (c == '"') {
                name_ += '"';
                state_ = State::Quoted;
                return;
            }
            state_ = State::Unquoted; // the quoted part has closed
            break;
        case State::FieldStart:
            if (c == '"') {
                state_ = State::Quoted;
                return;
            }
            break;
        case State::Unquoted:
            break;
        }
        if (c == ',') {
            names_.push_back(std::move(name_));
            name_.clear();
            state_ = State::FieldStart;
        } else if (c == '\n' || c == '\r') {
            names_.push_back(std::move(name_));
            done_ = true;
        } else {
            name_ += c;
            state_ = State::Unquoted;
        }
    }

    const std::filesystem::path* file_;
    State state_ = State::FieldStart;
    std::string name_;
    std::vector<std::string> names_;
    text::Utf8Validator validator_;
    bool done_ = false;
};

} // namespace

std::vector<std::string> parse_csv_header(std::string_view text)
{
    if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
    HeaderParser parser;
    parser.feed(text);
    return parser.finish(!text.empty());
}

std::vector<std::string> read_csv_header_raw(const std::filesystem::path& file)
{
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> f(std::fopen(file.c_str(), "rb"));
    if (!f) throw CsvHeaderError(text::open_failure_text(utf8_of(file), errno));

    HeaderParser parser(&file);
    char buffer[64 * 1024];
    size_t total = 0;
    bool first = true;
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, f.get());
        if (got == 0) {
            if (std::ferror(f.get())) throw CsvHeaderError(text::read_failure_text(utf8_of(file), errno));
            break;
        }
        std::string_view piece(buffer, got);
        // A regular file fills the first piece, so a byte-order mark lies whole in it.
        if (first && piece.substr(0, kBom.size()) == kBom) piece.remove_prefix(kBom.size());
        first = false;
        total += piece.size();
        if (parser.feed(piece)) break;
        if (total > kMaxHeaderBytes) throw CsvHeaderError("表头过长: " + file.string());
    }
    return parser.finish(total > 0);
}

void check_header_names(const std::vector<std::string>& names)
{
    std::set<std::string_view> seen;
    std::set<std::string_view> reported;
    std::string duplicates;
    for (const std::string& n : names) {
        if (seen.insert(n).second || !reported.insert(n).second) continue;
        if (!duplicates.empty()) duplicates += ", ";
        duplicates += n.empty() ? "“”" : n; // an empty name must still show
    }
    if (!duplicates.empty()) throw CsvHeaderError("表头中有重复的列名: " + duplicates);
}

void check_has_header(const std::vector<std::string>& names, const std::filesystem::path& file)
{
    if (names.empty()) throw CsvHeaderError("文件中没有表头: " + utf8_of(file));
}

std::vector<std::string> read_csv_header(const std::filesystem::path& file)
{
    auto names = read_csv_header_raw(file);
    check_has_header(names, file);
    check_header_names(names);
    return names;
}

void check_leading_records_utf8(const std::filesystem::path& file, size_t field_count, uint64_t data_records)
{
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> f(std::fopen(file.c_str(), "rb"));
    if (!f) throw CsvHeaderError(text::open_failure_text(utf8_of(file), errno));

    const bool blank_is_record = field_count == 1;
    text::Utf8Validator validator;
    uint64_t records = 0; // the header included
    bool quoted = false;
    bool line_empty = true;
    bool after_cr = false;
    char buffer[64 * 1024];
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, f.get());
        if (got == 0) {
            if (std::ferror(f.get())) throw CsvHeaderError(text::read_failure_text(utf8_of(file), errno));
            break;
        }
        size_t end = got;
        for (size_t i = 0; i < got; ++i) {
            const char c = buffer[i];
            const bool lf_of_crlf = after_cr && c == '\n';
            after_cr = false;
            if (c == '"') quoted = !quoted;
            if (quoted || (c != '\n' && c != '\r')) {
                line_empty = false;
                continue;
            }
            after_cr = c == '\r';
            if (lf_of_crlf) continue; // the end of the line already counted
            // The first line is the header, also when it is blank.
            if (!line_empty || blank_is_record || records == 0) ++records;
            line_empty = true;
            if (records > data_records) {
                end = i + 1;
                break;
            }
        }
        if (!validator.feed(buffer, end)) throw CsvEncodingError(file);
        if (end < got) break;
    }
    if (!validator.finish()) throw CsvEncodingError(file);
}

size_t column_position(const std::vector<std::string>& header, const std::string& name)
{
    size_t found = header.size();
    for (size_t i = 0; i < header.size(); ++i) {
        if (header[i] != name) continue;
        if (found != header.size()) throw CsvHeaderError("数据中有重复的列名: " + name);
        found = i;
    }
    if (found == header.size()) throw CsvHeaderError("数据中没有列: " + name);
    return found;
}

} // namespace tally::io
