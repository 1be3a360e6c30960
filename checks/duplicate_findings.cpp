#include "checks/duplicate_findings.h"

#include "engine/csv_fields.h"
#include "engine/functions.h"
#include "engine/sql_text.h"
#include "io/csv_writer.h"
#include "names/result_names.h"
#include "names/vocabulary.h"
#include "text/joined.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace tally::checks {

namespace {

using engine::quote_ident;

// The tables of one run are temporary: they live in memory (or the
// connection's private spill folder) and vanish with the connection.
constexpr const char* kKeysTable = "dup_keys";
constexpr const char* kFindingsTable = "dup_findings";

const std::string kCode(vocabulary::kItemCode);
const std::string kQuantity(vocabulary::kQuantity);
const std::string kAmount(vocabulary::kAmount);
const std::string kPrice(vocabulary::kUnitPrice);
const std::string kDepartment(vocabulary::kDepartment);
const std::string kDate(vocabulary::kDate);
const std::string kTime(vocabulary::kTime);
const std::string kOvercharge(vocabulary::kExcessAmount);

bool contains(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

void require_columns(const DuplicateRequest& request)
{
    std::vector<std::string> needed = {kCode, kQuantity, kAmount, kPrice, kDate};
    if (request.unit != TimeUnit::Day) needed.push_back(kTime);
    for (const auto& name : needed)
        if (!contains(request.table_columns, name)) throw std::runtime_error("数据中缺少列：" + name);
}

// The main code, then each secondary code once, in the caller's order.
std::vector<std::string> item_codes(const DuplicateRequest& request)
{
    std::vector<std::string> codes = {request.main_code};
    for (const auto& c : request.other_codes)
        if (!contains(codes, c)) codes.push_back(c);
    return codes;
}

// The entries of the value list, each of which gets one column per item code.
std::vector<std::string> value_list(bool with_department)
{
    std::vector<std::string> values = {kQuantity, kAmount, kPrice};
    if (with_department) values.push_back(kDepartment);
    return values;
}

std::string item_column(const std::string& value, const std::string& code)
{
    return value + "_" + code;
}

} // namespace

DuplicateFindings find_duplicate_charges(engine::Connection& con, const DuplicateRequest& request,
                                         const engine::StepCallback& on_step)
{
    require_columns(request);
    const std::vector<std::string> codes = item_codes(request);
    const bool with_department = contains(request.table_columns, kDepartment);
    const std::vector<std::string> buckets = bucket_columns(request.table_columns, request.unit);
    const std::string bucket_list = engine::ident_list(buckets);

    // $1 is the table (when the rows are read from it), then the item codes:
    // codes are only ever bound values.
    std::vector<engine::Value> params = request.rows.params();
    std::vector<std::string> code_slots;
    for (size_t i = 0; i < codes.size(); ++i) {
        params.emplace_back(codes[i]);
        code_slots.push_back("$" + std::to_string(params.size()));
    }
    const std::string code_list = text::joined(code_slots, ", ");

    // Only the rows of the requested codes leave the scan: the IN list lets the
    // reader skip row groups by their statistics, and list_contains is applied
    // inside the scan itself, so the other columns are decoded for those rows
    // only. Each code becomes its position (1 = main).
    const std::string picked_rows = "FROM " + request.rows.from("$1") + " WHERE " + quote_ident(kCode) +
                                    " IN (" + code_list + ") AND list_contains([" + code_list + "], " +
                                    quote_ident(kCode) + ")";
    const std::string item_of_row = "list_position([" + code_list + "], " + quote_ident(kCode) + ")";

    // One pass over the picked rows for each row's item and a hash of its
    // bucket's keys, from which the codes present and the qualifying buckets
    // are found.
    const std::string bucket_select = bucket_select_sql(request.table_columns, request.unit);
    const std::string bucket_hash = "hash(" + bucket_list + ")";
    con.execute("CREATE OR REPLACE TEMP TABLE " + std::string(kKeysTable) + " AS SELECT " + bucket_hash +
                    " AS __hash, __item FROM (SELECT " + bucket_select + ", " + item_of_row + " AS __item " +
                    picked_rows + ")",
                params, on_step);

    // A code without any charge row has no item columns to fill.
    std::set<int64_t> present;
    const auto items =
        con.query("SELECT DISTINCT __item::BIGINT FROM " + std::string(kKeysTable), {}, on_step);
    for (size_t r = 0; r < items.row_count(); ++r)
        if (auto k = items.int64(r, 0)) present.insert(*k);
    for (size_t i = 0; i < codes.size(); ++i)
        if (!present.count(int64_t(i + 1)))
            throw std::runtime_error("数据中没有项目编码为 " + codes[i] + " 的收费记录");

    // The buckets that can be flagged, narrowed by the hash of their keys: a
    // bucket with the main item and a secondary item makes its hash qualify,
    // and a collision only lets more rows through to the exact grouping below.
    // On common items with fine units most buckets hold one item, and grouping
    // all of them by their text keys costs several times more than this.
    const std::string hot_buckets = "SELECT __hash FROM " + std::string(kKeysTable) +
                                    " GROUP BY __hash HAVING bool_or(__item = 1) AND bool_or(__item > 1)";

    // One aggregation over the remaining rows, grouped by the bucket only, with
    // each item's aggregates over that item's rows: this is the spreading into
    // one row per bucket (a second aggregation over per-item groups costs
    // several times more on common items). Null keys group together. Per item:
    // sums skip nulls and are 0 when all are null, null when the item has no
    // row in the bucket; the mean is over the non-null prices; the department
    // is that of the item's first row in table order (a null one included).
    // Kept are the buckets with the main item and at least one secondary item.
    const std::vector<std::string> values = value_list(with_department);
    std::vector<std::string> result_columns = buckets;
    std::string aggregates;
    for (size_t i = 0; i < codes.size(); ++i) {
        const std::string k = std::to_string(i + 1);
        const std::string has = "bool_or(__item = " + k + ")";
        auto of_item = [&](const std::string& column) {
            return "CASE WHEN __item = " + k + " THEN " + column + " END";
        };
        const std::string of_values[] = {
            "CASE WHEN " + has + " THEN CAST(" + engine::sql_sum0(of_item("__qty")) + " AS FLOAT) END",
            "CASE WHEN " + has + " THEN CAST(" + engine::sql_sum0(of_item("__amount")) + " AS FLOAT) END",
            "CAST(avg(" + of_item("__price") + ") AS FLOAT)",
            engine::sql_first_in_order(of_item("__dept"), of_item("__row")),
        };
        for (size_t v = 0; v < values.size(); ++v) {
            const std::string name = item_column(values[v], codes[i]);
            result_columns.push_back(name);
            aggregates += ", " + of_values[v] + " AS " + quote_ident(name);
        }
    }
    const std::string spread =
        "SELECT " + bucket_list + aggregates + ", min(__row) AS __first FROM (SELECT " + bucket_select +
        ", " + item_of_row + " AS __item, " + quote_ident(kQuantity) + " AS __qty, " + quote_ident(kAmount) +
        " AS __amount, " + quote_ident(kPrice) + " AS __price, " +
        (with_department ? quote_ident(kDepartment) + " AS __dept, " : "") + request.rows.position() +
        " AS __row " + picked_rows + ") WHERE " + bucket_hash + " IN (" + hot_buckets + ") GROUP BY " +
        bucket_list + " HAVING bool_or(__item = 1) AND bool_or(__item > 1)";
    // 多收金额: the secondary items' amounts that are there, added in double
    // precision and stored as a 32-bit float.
    std::vector<std::string> overcharge_terms;
    for (size_t i = 1; i < codes.size(); ++i)
        overcharge_terms.push_back("coalesce(CAST(" + quote_ident(item_column(kAmount, codes[i])) +
                                   " AS DOUBLE), 0)");
    const std::string overcharge = overcharge_terms.empty() ? "0" : text::joined(overcharge_terms, " + ");
    result_columns.push_back(kOvercharge);
    con.execute("CREATE OR REPLACE TEMP TABLE " + std::string(kFindingsTable) + " AS SELECT *, CAST(" +
                    overcharge + " AS FLOAT) AS " + quote_ident(kOvercharge) + " FROM (" + spread + ")",
                params, on_step);

    // Columns without a value in any row are left out.
    std::string counts = "SELECT count(*)";
    for (const auto& c : result_columns)
        counts += ", count(" + quote_ident(c) + ")";
    const auto counted = con.query(counts + " FROM " + kFindingsTable, {}, on_step);
    DuplicateFindings findings;
    findings.rows = uint64_t(counted.int64(0, 0).value_or(0));
    for (size_t c = 0; c < result_columns.size(); ++c)
        if (counted.int64(0, c + 1).value_or(0) > 0) findings.columns.push_back(result_columns[c]);
    for (size_t i = 1; i < codes.size(); ++i)
        if (contains(findings.columns, item_column(kQuantity, codes[i])))
            findings.co_charged.push_back(codes[i]);
    return findings;
}

void export_duplicate_charges(engine::Connection& con, const DuplicateFindings& findings,
                              const std::filesystem::path& target, const engine::StepCallback& on_step)
{
    io::CsvWriter writer(target, findings.columns);
    con.stream(
        "SELECT " + engine::ident_list(findings.columns) + " FROM " + kFindingsTable + " ORDER BY __first",
        {}, [&](const engine::Result& chunk) { engine::write_csv_rows(writer, chunk); }, on_step);
    writer.commit();
}

std::string duplicate_result_file_name(const std::string& main_code,
                                       const std::vector<std::string>& co_charged)
{
    return names::result_file_name(main_code + "_ _同时收取 " + text::joined(co_charged, " "));
}

} // namespace tally::checks
