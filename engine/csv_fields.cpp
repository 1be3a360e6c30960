/*
 * Turns engine values into CSV field text for io::CsvWriter. append_csv_field picks a text form
 * for each kind of value, and add_csv_field passes that text to the writer through add_formatted.
 * write_csv_rows walks a Result row by row and ends each row with end_row.
 */
#include "engine/csv_fields.h"

#include "engine/result.h"
#include "text/number_text.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace tally::engine {

std::string format_timestamp(Timestamp ts)
{
    using namespace std::chrono;
    const sys_time<microseconds> tp{microseconds{ts.micros}};
    // This uses floor rather than truncation, so a time before 1970 stays in its own day: micros
    // -1 gives the day 1969-12-31 and in_day 86399999999, which prints as 23:59:59.999999.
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

void append_csv_field(std::string& out, const Value& value)
{
    struct Visitor {
        std::string& out;
        // A null is an empty field; only the writer's separators mark where it is.
        void operator()(const Null&) const {}
        void operator()(bool b) const { out += b ? "true" : "false"; }
        void operator()(int64_t i) const { out += std::to_string(i); }
        void operator()(float f) const { out += text::format_number(f); }
        void operator()(double d) const { out += text::format_number(d); }
        void operator()(const std::string& s) const { io::append_csv_text(out, s); }
        void operator()(Timestamp ts) const { out += format_timestamp(ts); }
    };
    std::visit(Visitor{out}, value);
}

void add_csv_field(io::CsvWriter& writer, const Value& value)
{
    writer.add_formatted([&](std::string& out) { append_csv_field(out, value); });
}

void write_csv_rows(io::CsvWriter& writer, const Result& rows)
{
    // The width is checked once before any field is added, so a mismatch throws before any cell of
    // the result reaches the writer.
    if (rows.column_count() != writer.column_count())
        throw std::logic_error("CsvWriter row width differs from the header");
    for (size_t r = 0; r < rows.row_count(); ++r) {
        for (size_t c = 0; c < rows.column_count(); ++c)
            add_csv_field(writer, rows.at(r, c));
        writer.end_row();
    }
}

} // namespace tally::engine
