/*
 * Lists a prepared Parquet table's distinct column values and its column names through the engine
 * connection. The table path is bound as the read_parquet parameter and the column name is quoted,
 * so neither is spliced raw into the SQL. Distinct values come from one query whose steps report
 * through the UI callback; the sort then runs through run_beside_ui, by byte order for codes and
 * by pinyin for names. The column query has LIMIT 0, so it returns names without rows.
 */
#include "prepare/table_lists.h"

#include "engine/sql_text.h"
#include "feedback/step_pump.h"
#include "text/pinyin.h"

#include <algorithm>

namespace tally::prepare {

namespace {
std::vector<std::string> distinct_values(engine::Connection& con, const std::string& table,
                                         const std::string& column)
{
    const std::string c = engine::quote_ident(column);
    auto r = con.query("SELECT DISTINCT " + c + " FROM read_parquet(?) WHERE " + c + " IS NOT NULL", {table},
                       feedback::ui_step_callback());
    return r.texts(0);
}
} // namespace

std::vector<std::string> distinct_codes(engine::Connection& con, const std::string& table,
                                        const std::string& column)
{
    auto v = distinct_values(con, table, column);
    // Byte order of UTF-8 is code-point order.
    feedback::run_beside_ui([&] { std::sort(v.begin(), v.end()); });
    return v;
}

std::vector<std::string> distinct_names(engine::Connection& con, const std::string& table,
                                        const std::string& column)
{
    auto v = distinct_values(con, table, column);
    feedback::run_beside_ui([&] { text::sort_by_pinyin(v); });
    return v;
}

std::vector<std::string> table_columns(engine::Connection& con, const std::string& table)
{
    return con.query("SELECT * FROM read_parquet(?) LIMIT 0", {table}).column_names();
}

} // namespace tally::prepare
