#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace tally::xlsx {

// A calendar date and time of day as a workbook shows it (no time zone).
struct DateTimeValue {
    int year = 1900, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, microsecond = 0;
    bool time_only = false; // a time of day without a date
    bool date_only = false; // a date without a time of day (an ISO date cell)
    bool operator==(const DateTimeValue&) const = default;
};

// The date and time of a serial number shown with a date or time format,
// rounded to the millisecond. In the 1900 date system day 1 is 1900-01-01 and
// the serials below 60 are shifted by the day that Excel counts for the
// non-existent 1900-02-29; in the 1904 system day 0 is 1904-01-01. A serial in
// [0, 1) is a time of day alone. nullopt when the date lies outside the years
// 1 to 9999.
std::optional<DateTimeValue> serial_to_datetime(double serial, bool date1904);

// A cell stored as an ISO 8601 text (type "d"): "2024-03-01", "2024-03-01T08:30:00Z",
// "2024-03-01T08:30:00.5", or a time alone "08:30:00"; a date alone is
// date_only. A zone suffix is ignored; fractions beyond microseconds are cut.
// nullopt when the text is not such a value.
std::optional<DateTimeValue> parse_iso_datetime(std::string_view text);

// The date and time of a timestamp counted in microseconds since
// 1970-01-01 00:00:00 (no time zone).
DateTimeValue datetime_from_epoch_micros(int64_t micros);

} // namespace tally::xlsx
