#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tally::checks {

// The time units of the duplicate-charge and over-limit checks.
enum class TimeUnit { Day, Hour, Minute, Second };

// "天", "时", "分", "秒"; nullopt for any other text.
std::optional<TimeUnit> time_unit_from_text(std::string_view text);

// The patient fields a prepared table has, in table order.
std::vector<std::string> patient_fields(const std::vector<std::string>& table_columns);
// 日期, then 时, 分, 秒 as the unit needs.
std::vector<std::string> time_columns(TimeUnit unit);
// Patient fields followed by the unit's time columns.
std::vector<std::string> bucket_columns(const std::vector<std::string>& table_columns, TimeUnit unit);

// A select list that yields the bucket columns under their names from a scan
// of the prepared table: 时, 分 and 秒 are the pieces of 时间 cut at ":", as
// text, a missing piece null.
std::string bucket_select_sql(const std::vector<std::string>& table_columns, TimeUnit unit);

} // namespace tally::checks
