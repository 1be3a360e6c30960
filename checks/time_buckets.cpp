#include "checks/time_buckets.h"

#include "engine/sql_text.h"

#include <algorithm>

namespace tally::checks {

std::optional<TimeUnit> time_unit_from_text(std::string_view text)
{
    if (text == "天") return TimeUnit::Day;
    if (text == "时") return TimeUnit::Hour;
    if (text == "分") return TimeUnit::Minute;
    if (text == "秒") return TimeUnit::Second;
    return std::nullopt;
}

const char* time_unit_text(TimeUnit unit)
{
    switch (unit) {
    case TimeUnit::Day: return "天";
    case TimeUnit::Hour: return "时";
    case TimeUnit::Minute: return "分";
    case TimeUnit::Second: return "秒";
    }
    return "";
}

std::vector<std::string> patient_fields(const std::vector<std::string>& table_columns)
{
    static const std::vector<std::string> fields = {"患者编码", "患者姓名", "患者性别", "患者年龄"};
    std::vector<std::string> out;
    for (const auto& c : table_columns)
        if (std::find(fields.begin(), fields.end(), c) != fields.end()) out.push_back(c);
    return out;
}

std::vector<std::string> time_columns(TimeUnit unit)
{
    std::vector<std::string> out = {"日期"};
    if (unit >= TimeUnit::Hour) out.push_back("时");
    if (unit >= TimeUnit::Minute) out.push_back("分");
    if (unit >= TimeUnit::Second) out.push_back("秒");
    return out;
}

std::vector<std::string> bucket_columns(const std::vector<std::string>& table_columns, TimeUnit unit)
{
    auto out = patient_fields(table_columns);
    for (auto& t : time_columns(unit)) out.push_back(t);
    return out;
}

std::string bucket_select_sql(const std::vector<std::string>& table_columns, TimeUnit unit)
{
    std::string sql;
    for (const auto& p : patient_fields(table_columns)) sql += (sql.empty() ? "" : ", ") + engine::quote_ident(p);
    sql += (sql.empty() ? "" : ", ") + engine::quote_ident("日期");
    const char* parts[] = {"时", "分", "秒"};
    const int n = unit == TimeUnit::Day ? 0 : unit == TimeUnit::Hour ? 1 : unit == TimeUnit::Minute ? 2 : 3;
    for (int i = 0; i < n; ++i)
        sql += ", string_split(" + engine::quote_ident("时间") + ", ':')[" + std::to_string(i + 1) + "] AS " +
               engine::quote_ident(parts[i]);
    return sql;
}

} // namespace tally::checks
