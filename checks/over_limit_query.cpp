#include "checks/over_limit_query.h"

#include "checks/limit_text_sql.h"
#include "engine/functions.h"
#include "engine/result.h"
#include "engine/sql_text.h"
#include "io/csv_writer.h"
#include "names/vocabulary.h"

namespace tally::checks {

namespace {

using engine::quote_ident;
namespace v = vocabulary;

constexpr const char* kFlaggedTable = "over_limit_flagged";

// Names of the bucket table's own columns; the bucket columns are Chinese
// column names, so these cannot clash with them.
constexpr const char* kPos = "__pos";
constexpr const char* kPrice = "__price";
constexpr const char* kQuantity = "__quantity";
constexpr const char* kAmount = "__amount";
constexpr const char* kDepartment = "__department";
constexpr const char* kFirst = "__first";
constexpr const char* kCap = "__cap";
constexpr const char* kOverQuantity = "__over_quantity";
constexpr const char* kOverAmount = "__over_amount";

std::string q(const char* name)
{
    return quote_ident(name);
}

std::string as_double(const std::string& sql)
{
    return "CAST(" + sql + " AS DOUBLE)";
}

// The bucket columns as read from one charge row: the time units cut 时间
// into 时, 分, 秒; the whole stay takes its columns as stored.
std::string bucket_source_sql(const OverLimitRule& rule)
{
    // The bucket columns start with the patient fields in table order, which
    // is all bucket_select_sql takes from the column list.
    if (rule.time_unit) return bucket_select_sql(rule.bucket_columns, *rule.time_unit);
    return engine::ident_list(rule.bucket_columns);
}

// The compared value of a bucket.
std::string compared_sql(const OverLimitRule& rule)
{
    if (rule.compared_column == v::kQuantity) return q(kQuantity);
    if (rule.compared_column == v::kAmount) return q(kAmount);
    if (rule.compared_column == v::kUnitPrice) return q(kPrice);
    return quote_ident(rule.compared_column); // a stay column of the buckets
}

// A bucket column in the result: admission and discharge times as text.
std::string bucket_output_sql(const std::string& column)
{
    if (column == v::kAdmissionTime || column == v::kDischargeTime)
        return "strftime(" + quote_ident(column) + ", '%Y-%m-%d %H:%M:%S')";
    return quote_ident(column);
}

// C1, C2: the item's charge rows (parameters: the table's, when the rows are
// read from it, then the code), with their bucket columns and their position
// in the table.
std::string rows_sql(const ChargeRows& rows, const OverLimitRule& rule)
{
    return "SELECT " + bucket_source_sql(rule) + ", " + quote_ident(v::kUnitPrice) + ", " +
           quote_ident(v::kQuantity) + ", " + quote_ident(v::kAmount) +
           (rule.has_department ? ", " + quote_ident(v::kDepartment) : "") + ", " + rows.position() + " AS " +
           q(kPos) + " FROM " + rows.from("?") + " WHERE " + quote_ident(v::kItemCode) + " = ?";
}

// C3, C4: one row per bucket. Sums ignore nulls; the mean is over the
// non-null prices (null when there are none); price and amount are rounded
// on their 32-bit value.
std::string buckets_sql(const OverLimitRule& rule)
{
    const std::string buckets = engine::ident_list(rule.bucket_columns);
    std::string sql = "SELECT " + buckets + ", " +
                      engine::sql_rounded_mean_float(quote_ident(v::kUnitPrice)) + " AS " + q(kPrice) +
                      ", CAST(" + engine::sql_sum0(quote_ident(v::kQuantity)) + " AS FLOAT) AS " +
                      q(kQuantity) + ", round2(CAST(" + engine::sql_sum0(quote_ident(v::kAmount)) +
                      " AS FLOAT)) AS " + q(kAmount);
    if (rule.has_department)
        sql +=
            ", " + engine::sql_first_in_order(quote_ident(v::kDepartment), q(kPos)) + " AS " + q(kDepartment);
    return sql + ", min(" + q(kPos) + ") AS " + q(kFirst) + " FROM src GROUP BY " + buckets;
}

// C6, C7: the buckets strictly above their cap, with what was charged too
// much; all arithmetic on the bucket values is in 64-bit floating point.
std::string above_cap_sql(const OverLimitRule& rule)
{
    const std::string value = as_double(compared_sql(rule));
    const std::string cap = as_double(q(kCap));
    const std::string excess = "(" + value + " - " + cap + ")";
    std::string over;
    if (rule.quantity_category) {
        over = ", round2(" + excess + ") AS " + q(kOverQuantity) + ", CAST(round2(" + excess + " * " +
               as_double(q(kPrice)) + ") AS FLOAT) AS " + q(kOverAmount);
    } else {
        over = ", round2(" + excess + ") AS " + q(kOverAmount);
    }
    // A null cap compares as null, so a bucket without one is dropped.
    return "SELECT *" + over + " FROM capped WHERE " + value + " > " + cap;
}

// C8, C9: the result columns in their order as c0, c1, ..., and the
// position that orders the rows.
std::string result_sql(const OverLimitRule& rule)
{
    std::vector<std::string> outputs;
    for (const auto& c : rule.bucket_columns)
        outputs.push_back(bucket_output_sql(c));
    outputs.insert(outputs.end(), {q(kPrice), q(kQuantity), q(kAmount)});
    if (rule.has_department) outputs.push_back(q(kDepartment));
    outputs.push_back(q(kCap));
    if (rule.quantity_category) outputs.push_back(q(kOverQuantity));
    outputs.push_back(q(kOverAmount));
    std::string sql = "SELECT ";
    for (size_t i = 0; i < outputs.size(); ++i)
        sql += outputs[i] + " AS c" + std::to_string(i) + ", ";
    return sql + q(kFirst) + " FROM above_cap WHERE " + q(kOverAmount) + " IS NOT NULL";
}

} // namespace

uint64_t find_over_limit_buckets(engine::Connection& con, const ChargeRows& rows, const std::string& code,
                                 const OverLimitRule& rule, const engine::StepCallback& on_step)
{
    std::vector<engine::Value> params = rows.params();
    params.emplace_back(code);
    std::string sql = "CREATE TEMP TABLE " + quote_ident(kFlaggedTable) + " AS WITH src AS (" +
                      rows_sql(rows, rule) + "), grouped AS (" + buckets_sql(rule) + ")";
    const SqlExpression cap =
        cap_sql(rule.cap, q(kQuantity), [](StayColumn c) { return quote_ident(stay_column_name(c)); });
    sql += ", capped AS (SELECT *, " + cap.sql + " AS " + q(kCap) + " FROM grouped)";
    params.insert(params.end(), cap.params.begin(), cap.params.end());
    sql += ", above_cap AS (" + above_cap_sql(rule) + ") " + result_sql(rule);

    con.execute(sql, params, on_step);
    const auto count = con.query("SELECT count(*) FROM " + quote_ident(kFlaggedTable));
    return uint64_t(count.int64(0, 0).value_or(0));
}

void write_over_limit_result(engine::Connection& con, const OverLimitRule& rule,
                             const std::filesystem::path& file, const engine::StepCallback& on_step)
{
    const auto header = over_limit_result_columns(rule);
    std::string select;
    for (size_t i = 0; i < header.size(); ++i)
        select += (i ? ", c" : "c") + std::to_string(i);
    io::CsvWriter writer(file, header);
    // An empty text (a time piece of "08::05") is written as "", so that it
    // reads back as an empty text and not as null.
    std::string rows;
    con.stream_chunks(
        "SELECT " + select + " FROM " + quote_ident(kFlaggedTable) + " ORDER BY " + q(kFirst), {},
        [&](const engine::Connection::ChunkView& chunk) {
            rows.clear();
            for (size_t r = 0; r < chunk.row_count(); ++r)
                chunk.append_csv_row(rows, r);
            writer.write_formatted_rows(rows, chunk.row_count());
        },
        on_step);
    writer.commit();
}

void clear_over_limit_buckets(engine::Connection& con)
{
    con.execute("DROP TABLE IF EXISTS " + quote_ident(kFlaggedTable));
}

} // namespace tally::checks
