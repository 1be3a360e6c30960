/*
 * Turns spreadsheet serial numbers, epoch microseconds and ISO 8601 texts into DateTimeValue. Two
 * day-count helpers convert between proleptic Gregorian dates and days since 1970-01-01 using
 * 400-year eras of 146097 days. serial_to_datetime rounds the day fraction to milliseconds and
 * counts days from the 1900 or 1904 epoch. datetime_from_epoch_micros floors to whole days.
 * parse_iso_datetime reads fixed-width fields with digits and parse_time, and uses the day-count
 * round trip to reject days that do not exist.
 */
#include "xlsx/excel_date.h"

#include <cmath>
#include <cstdint>

namespace tally::xlsx {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the previous year and a leap
    // day falls at the end of a year.
    y -= m <= 2;
    // Floor division, so years before 0 fall into the right 400-year era.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from March 1: March 1 gives (0*153+2)/5 + 1 - 1 = 0.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 shifts the count so that 1970-01-01 gives 0: y = 1969, era 4, yoe 369, doy 306, doe
    // 135080, and 4*146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Removes the leap days within the era before dividing by 365, giving the year of the era, 0
    // to 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March; months 10 and 11 are January and February, which move to the
    // next year just below.
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

constexpr int64_t kMillisPerDay = 86'400'000;
constexpr int64_t kMicrosPerDay = kMillisPerDay * 1000;

void set_time(DateTimeValue& v, int64_t micros)
{
    // micros is below one day here. Example: 45296789000 gives 12 h, 754 % 60 = 34 min, 45296 % 60
    // = 56 s and 789000 µs.
    v.hour = static_cast<int>(micros / 3'600'000'000);
    v.minute = static_cast<int>(micros / 60'000'000 % 60);
    v.second = static_cast<int>(micros / 1'000'000 % 60);
    v.microsecond = static_cast<int>(micros % 1'000'000);
}

bool digits(std::string_view s, size_t pos, size_t count, int& out)
{
    // Exactly count digits; a sign, a space or too short a text fails, and out is written only on
    // success.
    if (pos + count > s.size()) return false;
    int value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
    }
    out = value;
    return true;
}

// "HH:MM[:SS[.f...]]" from pos; returns the position after it, or npos.
size_t parse_time(std::string_view s, size_t pos, DateTimeValue& v)
{
    // Hour and minute are exactly two digits each with a ':' between them; the seconds and a
    // fraction are optional.
    if (!digits(s, pos, 2, v.hour) || pos + 2 >= s.size() || s[pos + 2] != ':' ||
        !digits(s, pos + 3, 2, v.minute))
        return std::string_view::npos;
    pos += 5;
    if (pos < s.size() && s[pos] == ':') {
        if (!digits(s, pos + 1, 2, v.second)) return std::string_view::npos;
        pos += 3;
        if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
            ++pos;
            // '.' or ',' begins a fraction; digits past the sixth are read but ignored, so ".5"
            // adds 500000 µs and ".1234567" adds 123456.
            int scale = 100000;
            size_t count = 0;
            while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
                if (scale > 0) v.microsecond += (s[pos] - '0') * scale;
                scale /= 10;
                ++pos;
                ++count;
            }
            if (count == 0) return std::string_view::npos;
        }
    }
    // Ranges are checked after reading, so "24:00" and a second of 60 are refused.
    if (v.hour > 23 || v.minute > 59 || v.second > 59) return std::string_view::npos;
    return pos;
}

bool zone_suffix(std::string_view s, size_t pos)
{
    // Accepts the end of the text, a lone Z, or ±HH, ±HHMM or ±HH:MM ending the text; the offset
    // is read but neither range-checked nor applied.
    if (pos == s.size()) return true;
    if (s[pos] == 'Z' || s[pos] == 'z') return pos + 1 == s.size();
    if (s[pos] != '+' && s[pos] != '-') return false;
    int h = 0, m = 0;
    if (!digits(s, pos + 1, 2, h)) return false;
    if (pos + 3 == s.size()) return true;
    if (s[pos + 3] == ':') return digits(s, pos + 4, 2, m) && pos + 6 == s.size();
    return digits(s, pos + 3, 2, m) && pos + 5 == s.size();
}

} // namespace

std::optional<DateTimeValue> serial_to_datetime(double serial, bool date1904)
{
    // Beyond the year 9999 in either system; also keeps the arithmetic in range.
    if (!std::isfinite(serial) || std::fabs(serial) > 3.0e6) return std::nullopt;
    double whole = std::floor(serial);
    int64_t day = static_cast<int64_t>(whole);
    // Writers keep 15 to 17 digits of the serial, which puts a whole minute
    // a few microseconds off; to the millisecond it is whole again, as every
    // spreadsheet shows it.
    int64_t millis = std::llround((serial - whole) * static_cast<double>(kMillisPerDay));
    if (millis >= kMillisPerDay) {
        ++day;
        millis -= kMillisPerDay;
    }

    DateTimeValue v;
    set_time(v, millis * 1000);
    // Only a serial in [0, 1) with no carry is a time of day with no date; 0.9999999999 carries to
    // day 1 and gets a date.
    if (serial >= 0 && serial < 1 && day == 0) {
        v.time_only = true;
        return v;
    }
    int64_t epoch = date1904 ? days_from_civil(1904, 1, 1) : days_from_civil(1899, 12, 30);
    // From 1899-12-30, serial 61 is 1900-03-01 and, with the extra day, serial 1 is 1900-01-01.
    // Serial 60, Excel's 1900-02-29, comes out as 1900-02-28.
    if (!date1904 && serial > 0 && serial < 60) ++epoch; // Excel's 1900-02-29
    int64_t y = 0;
    unsigned m = 0, d = 0;
    civil_from_days(epoch + day, y, m, d);
    // Dates outside the years 1 to 9999 give nullopt.
    if (y < 1 || y > 9999) return std::nullopt;
    v.year = static_cast<int>(y);
    v.month = static_cast<int>(m);
    v.day = static_cast<int>(d);
    return v;
}

DateTimeValue datetime_from_epoch_micros(int64_t micros)
{
    // Division truncates toward zero, so negative inputs are moved down a day: -1 gives day -1 and
    // rest 86399999999, 1969-12-31 23:59:59.999999.
    int64_t day = micros / kMicrosPerDay;
    int64_t rest = micros % kMicrosPerDay;
    if (rest < 0) {
        rest += kMicrosPerDay;
        --day;
    }
    DateTimeValue v;
    set_time(v, rest);
    int64_t y = 0;
    unsigned m = 0, d = 0;
    civil_from_days(day, y, m, d);
    v.year = static_cast<int>(y);
    v.month = static_cast<int>(m);
    v.day = static_cast<int>(d);
    return v;
}

std::optional<DateTimeValue> parse_iso_datetime(std::string_view s)
{
    DateTimeValue v;
    // A ':' at index 2 marks a time with no date, as in "08:30" or "08:30:00Z".
    if (s.size() >= 3 && s[2] == ':') {
        const size_t end = parse_time(s, 0, v);
        if (end == std::string_view::npos || !zone_suffix(s, end)) return std::nullopt;
        v.time_only = true;
        return v;
    }
    // The first ten characters must be YYYY-MM-DD; the size check comes before s[4] and s[7] are
    // read.
    if (!digits(s, 0, 4, v.year) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, v.month) ||
        s[7] != '-' || !digits(s, 8, 2, v.day))
        return std::nullopt;
    if (v.year < 1 || v.month < 1 || v.month > 12 || v.day < 1) return std::nullopt;
    // The day must exist in its month.
    int64_t y = 0;
    unsigned m = 0, d = 0;
    // The round trip moves a day that does not exist: 2023-02-30 comes back as 2023-03-02 and is
    // refused.
    civil_from_days(days_from_civil(v.year, static_cast<unsigned>(v.month), static_cast<unsigned>(v.day)), y,
                    m, d);
    if (static_cast<int>(m) != v.month || static_cast<int>(d) != v.day) return std::nullopt;
    size_t pos = 10;
    // 'T', 't' or a space joins the date and the time; otherwise the value is a date alone, which
    // may still carry a zone, as in "2024-03-01Z".
    if (pos < s.size() && (s[pos] == 'T' || s[pos] == 't' || s[pos] == ' ')) {
        pos = parse_time(s, pos + 1, v);
        if (pos == std::string_view::npos) return std::nullopt;
    } else {
        v.date_only = true;
    }
    if (!zone_suffix(s, pos)) return std::nullopt;
    return v;
}

} // namespace tally::xlsx
