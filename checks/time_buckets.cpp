/*
 * Turns time-unit text into a TimeUnit and derives the columns that group a prepared table's rows
 * into buckets. Those columns are the patient fields the table has, in table order, followed by 日期
 * and as many of 时, 分 and 秒 as the unit reaches. bucket_columns gives the names and
 * bucket_select_sql the matching select list. Both take the same patient fields and time pieces in
 * the same order, so a change to one must be kept in step with the other.
 */
#include "checks/time_buckets.h"

#include "engine/sql_text.h"
#include "names/vocabulary.h"

#include <algorithm>

namespace tally::checks {
namespace v = vocabulary;

std::optional<TimeUnit> time_unit_from_text(std::string_view text)
{
    if (text == v::kUnitDay) return TimeUnit::Day;
    if (text == v::kUnitHour) return TimeUnit::Hour;
    if (text == v::kUnitMinute) return TimeUnit::Minute;
    if (text == v::kUnitSecond) return TimeUnit::Second;
    return std::nullopt;
}

std::vector<std::string> patient_fields(const std::vector<std::string>& table_columns)
{
    // The output follows table order, not this list's order, and a column repeated in the table is
    // repeated here.
    static const std::vector<std::string> fields = {std::string(v::kPatientCode),
                                                    std::string(v::kPatientName), std::string(v::kPatientSex),
                                                    std::string(v::kPatientAge)};
    std::vector<std::string> out;
    for (const auto& c : table_columns)
        if (std::find(fields.begin(), fields.end(), c) != fields.end()) out.push_back(c);
    return out;
}

std::vector<std::string> time_columns(TimeUnit unit)
{
    std::vector<std::string> out = {std::string(v::kDate)};
    // These comparisons rely on the enum order Day < Hour < Minute < Second. For example, Minute
    // yields 日期, 时, 分.
    if (unit >= TimeUnit::Hour) out.emplace_back(v::kHourPart);
    if (unit >= TimeUnit::Minute) out.emplace_back(v::kMinutePart);
    if (unit >= TimeUnit::Second) out.emplace_back(v::kSecondPart);
    return out;
}

std::vector<std::string> bucket_columns(const std::vector<std::string>& table_columns, TimeUnit unit)
{
    auto out = patient_fields(table_columns);
    for (auto& t : time_columns(unit))
        out.push_back(t);
    return out;
}

std::string bucket_select_sql(const std::vector<std::string>& table_columns, TimeUnit unit)
{
    std::string sql;
    for (const auto& p : patient_fields(table_columns))
        sql += (sql.empty() ? "" : ", ") + engine::quote_ident(p);
    sql += (sql.empty() ? "" : ", ") + engine::quote_ident(v::kDate);
    const std::string_view parts[] = {v::kHourPart, v::kMinutePart, v::kSecondPart};
    // n counts the time pieces taken. For example, Minute gives n = 2, which yields
    // string_split(时间, ':')[1] AS 时 and [2] AS 分, with indices starting at 1.
    const int n = unit == TimeUnit::Day ? 0 : unit == TimeUnit::Hour ? 1 : unit == TimeUnit::Minute ? 2 : 3;
    for (int i = 0; i < n; ++i)
        sql += ", string_split(" + engine::quote_ident(v::kTime) + ", ':')[" + std::to_string(i + 1) +
               "] AS " + engine::quote_ident(parts[i]);
    return sql;
}

} // namespace tally::checks
