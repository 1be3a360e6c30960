#include "checks/charge_rows.h"

#include "engine/sql_text.h"

namespace tally::checks {

ChargeRows ChargeRows::table(const std::string& table_input)
{
    ChargeRows rows;
    rows.table_ = table_input;
    rows.position_ = "file_row_number";
    return rows;
}

ChargeRows ChargeRows::gathered(const std::vector<std::string>& file_inputs)
{
    ChargeRows rows;
    rows.files_ = file_inputs;
    rows.position_ = "__key";
    return rows;
}

std::string ChargeRows::from(const std::string& param) const
{
    if (!table_.empty()) return "read_parquet(" + param + ", file_row_number = true)";
    // The files are the program's own, in its private folder: named as
    // literals, so that the check's own parameters keep their numbers.
    std::string list;
    for (const auto& f : files_)
        list += (list.empty() ? "" : ", ") + engine::quote_literal(f);
    return "read_parquet([" + list + "])";
}

std::vector<engine::Value> ChargeRows::params() const
{
    if (!table_.empty()) return {table_};
    return {};
}

} // namespace tally::checks
