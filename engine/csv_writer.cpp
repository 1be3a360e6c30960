#include "engine/csv_writer.h"

#include "engine/number_text.h"

#include <chrono>
#include <fcntl.h>
#include <random>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tally::engine {
namespace {

bool needs_quotes(std::string_view text)
{
    for (char c : text)
        if (c == ',' || c == '"' || c == '\n' || c == '\r') return true;
    return false;
}

std::string system_error_text()
{
    return std::strerror(errno);
}

// A fresh name in the target's folder. It holds no "_" and does not end in
// ".csv", so a file left by a crash is never taken for a result file.
std::filesystem::path temp_name_beside(const std::filesystem::path& target, unsigned attempt)
{
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    char name[40];
    std::snprintf(name, sizeof name, ".tally-%012llx%u.tmp",
                  static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull), attempt);
    return target.parent_path() / name;
}

} // namespace

std::string format_timestamp(Timestamp ts)
{
    using namespace std::chrono;
    const sys_time<microseconds> tp{microseconds{ts.micros}};
    const auto day = floor<days>(tp);
    const year_month_day ymd{day};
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
    for (unsigned attempt = 0; fd_ < 0; ++attempt) {
        temp_ = temp_name_beside(target_, attempt);
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && (errno != EEXIST || attempt > 100))
            throw CsvWriteError("无法写入文件: " + target_.string() + " (" + system_error_text() + ")");
    }
    buffer_.reserve(buffer_limit_ + 4096);
    for (const auto& name : header)
        add_text(name);
    end_row();
    rows_ = 0;
}

CsvWriter::~CsvWriter()
{
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(temp_.c_str());
}

void CsvWriter::fail(const std::string& what)
{
    throw CsvWriteError(what + ": " + target_.string() + " (" + system_error_text() + ")");
}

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
    if (buffer_.size() >= buffer_limit_) flush();
}

void CsvWriter::write_row(const std::vector<Value>& row)
{
    if (row.size() != columns_) throw std::logic_error("CsvWriter row width differs from the header");
    for (const auto& v : row)
        add(v);
    end_row();
}

void CsvWriter::write_all(const char* p, size_t left)
{
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("写入文件失败");
        }
        p += n;
        left -= static_cast<size_t>(n);
        bytes_written_ += static_cast<uint64_t>(n);
    }
    // Large outputs start going to disk while they are written, so that the
    // sync in commit() has little left to do.
    constexpr uint64_t kWritebackStep = 64u << 20;
    if (bytes_written_ - bytes_synced_ >= kWritebackStep) {
        ::sync_file_range(fd_, off_t(bytes_synced_), off_t(bytes_written_ - bytes_synced_), SYNC_FILE_RANGE_WRITE);
        bytes_synced_ = bytes_written_;
    }
}

void CsvWriter::flush()
{
    write_all(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void CsvWriter::write_formatted_rows(std::string_view rows, uint64_t row_count)
{
    if (committed_) throw std::logic_error("CsvWriter used after commit");
    if (fields_in_row_ != 0) throw std::logic_error("CsvWriter rows written inside a row");
    if (!buffer_.empty()) flush();
    write_all(rows.data(), rows.size());
    rows_ += row_count;
}

void CsvWriter::commit()
{
    if (committed_) throw std::logic_error("CsvWriter committed twice");
    if (fields_in_row_ != 0) throw std::logic_error("CsvWriter committed inside a row");
    flush();
    // The data must be on disk before the name points at it.
    if (::fdatasync(fd_) != 0) fail("写入文件失败");
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail("写入文件失败");
    if (::rename(temp_.c_str(), target_.c_str()) != 0) fail("无法替换文件");
    committed_ = true;
}

} // namespace tally::engine
