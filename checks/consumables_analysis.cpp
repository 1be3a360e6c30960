#include "checks/consumables_analysis.h"

#include "engine/connection.h"
#include "engine/csv_fields.h"
#include "engine/engine_error.h"
#include "engine/functions.h"
#include "engine/sql_text.h"
#include "feedback/busy_operation.h"
#include "feedback/stage_text.h"
#include "feedback/step_pump.h"
#include "io/csv_writer.h"
#include "names/vocabulary.h"
#include "prepare/dataset_paths.h"
#include "prepare/meta_file.h"
#include "prepare/result_folders.h"
#include "prepare/table_lists.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <set>
#include <stdexcept>

namespace tally::checks {

namespace fs = std::filesystem;

namespace {

using engine::quote_ident;

namespace v = vocabulary;

// The columns of both data types that the analysis reads, as text and as
// quoted identifiers.
const std::string kCode(v::kItemCode);
const std::string kName(v::kItemName);
const std::string kPrice(v::kUnitPrice);
const std::string kQuantity(v::kQuantity);
const std::string kAmount(v::kAmount);
const std::string qCode = quote_ident(v::kItemCode);
const std::string qName = quote_ident(v::kItemName);
const std::string qPrice = quote_ident(v::kUnitPrice);
const std::string qAmount = quote_ident(v::kAmount);
const std::string qCost = quote_ident(v::kPurchasePrice);

// The guard's refusal: shown as it is, the notice closed first.
class Refusal : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct DataSet {
    fs::path table;
    std::string name;  // data set name
    std::string label; // its name in the file and column names
};

std::string sum0_float(const std::string& column)
{
    return "CAST(" + engine::sql_sum0(quote_ident(column)) + " AS FLOAT)";
}

// Every data set must be in the metadata file with 项目编码 among its
// columns; the charge sets are tested first, in their order.
void guard(const std::vector<DataSet>& charges, const DataSet& stock, const fs::path& meta_file)
{
    const prepare::MetaMap meta = prepare::load_meta(meta_file);
    std::vector<const DataSet*> order;
    for (const auto& c : charges)
        order.push_back(&c);
    order.push_back(&stock);
    for (size_t i = 0; i < order.size(); ++i) {
        const DataSet& set = *order[i];
        if (set.table.empty())
            throw Refusal("收费数据的第" + std::to_string(i + 1) + "行为空，请删除空行后重新计算");
        const auto columns = meta.text_list(set.name + "_col");
        if (!columns) throw Refusal("数据  [" + set.name + "]  不在元数据文件中，请先预处理该数据");
        if (std::find(columns->begin(), columns->end(), kCode) == columns->end())
            throw Refusal("数据  [" + set.name + "]  中不存在[" + std::string(kCode) + "]，无法进行计算");
    }
}

// The columns the analysis reads of each role: a data set given in the other
// role (a charge set as the consumables set) lacks one of them. Checked in the
// guard's order before anything is written; a table that cannot be read at
// all fails where it is first read, as before.
void check_roles(engine::Connection& con, const std::vector<DataSet>& charges, const DataSet& stock)
{
    const std::vector<std::string> charge_columns = {kCode, kName, kPrice, kQuantity, kAmount};
    std::vector<std::string> stock_columns = charge_columns;
    stock_columns.push_back(std::string(v::kPurchasePrice));
    auto check = [&](const DataSet& set, const std::vector<std::string>& needed, std::string_view role) {
        std::vector<std::string> columns;
        try {
            columns = prepare::table_columns(con, con.input_path(set.table));
        } catch (const engine::EngineError&) {
            return;
        }
        for (const auto& name : needed)
            if (std::find(columns.begin(), columns.end(), name) == columns.end())
                throw Refusal("数据  [" + set.name + "]  中不存在[" + name + "]，不是" + std::string(role) +
                              "，无法进行计算");
    };
    for (const auto& set : charges)
        check(set, charge_columns, v::kChargeData);
    check(stock, stock_columns, v::kConsumablesData);
}

// The analysis table of a data set (one row per code, name and unit price)
// as the temporary table `name`, in the order of each group's first row.
void make_analysis_table(engine::Connection& con, const std::string& name, const fs::path& table)
{
    const std::string keys = engine::ident_list({kCode, kName, kPrice});
    con.execute("CREATE OR REPLACE TEMP TABLE " + quote_ident(name) + " AS SELECT " + keys + ", " +
                    sum0_float(kQuantity) + " AS " + quote_ident(kQuantity) + ", " + sum0_float(kAmount) +
                    " AS " + qAmount +
                    ", min(file_row_number) AS __first FROM read_parquet(?, file_row_number = true) "
                    "GROUP BY " +
                    keys,
                {con.input_path(table)}, feedback::ui_step_callback());
}

void write_table(engine::Connection& con, const std::string& select, const std::vector<std::string>& header,
                 const fs::path& target)
{
    io::CsvWriter writer(target, header);
    con.stream(
        select, {}, [&](const engine::Result& chunk) { engine::write_csv_rows(writer, chunk); },
        feedback::ui_step_callback());
    writer.commit();
}

void write_analysis_table(engine::Connection& con, const std::string& name, const fs::path& target)
{
    const std::vector<std::string> header = {kCode, kName, kPrice, kQuantity, kAmount};
    write_table(con,
                "SELECT " + engine::ident_list(header) + " FROM " + quote_ident(name) + " ORDER BY __first",
                header, target);
}

// A name not used yet: the name itself, else " 2", " 3" ... appended.
std::string unique_label(const std::string& name, std::set<std::string>& used)
{
    std::string label = name;
    for (int n = 2; used.count(label); ++n)
        label = name + " " + std::to_string(n);
    used.insert(label);
    return label;
}

void analyse(const std::vector<DataSet>& charges, const DataSet& stock, const fs::path& folder,
             feedback::MessageWindowWithoutButton& notice)
{
    engine::Connection con;
    auto target = [&](const std::string& label) {
        return folder / prepare::path_from_utf8(label + "_分析表.csv");
    };
    check_roles(con, charges, stock);

    make_analysis_table(con, "stock_rows", stock.table);
    write_analysis_table(con, "stock_rows", target(stock.label));
    // Stock-issue totals per code: the first name in table order, means and
    // the amount rounded half to even on the stored value.
    con.execute("CREATE TEMP TABLE stock AS SELECT " + qCode + ", " +
                    engine::sql_first_in_order(qName, "file_row_number") + " AS " + qName + ", " +
                    engine::sql_rounded_mean_float(qCost) + " AS " + qCost + ", " +
                    engine::sql_rounded_mean_float(qPrice) + " AS \"出库单价\", " + sum0_float(kQuantity) +
                    " AS \"出库数量\", CAST(round2(" + engine::sql_sum0(qAmount) +
                    ") AS FLOAT) AS \"出库金额\" FROM read_parquet(?, file_row_number = true) GROUP BY " +
                    qCode,
                {con.input_path(stock.table)}, feedback::ui_step_callback());

    for (size_t i = 0; i < charges.size(); ++i) {
        const DataSet& set = charges[i];
        feedback::set_stage(notice, ("当前进度：导入计算  " + set.name).c_str());
        const std::string rows = "charge_rows_" + std::to_string(i);
        make_analysis_table(con, rows, set.table);
        write_analysis_table(con, rows, target(set.label));
        // Totals over the analysis rows: every name-and-price row counts once
        // in the mean; the name is that of the code's first row.
        const std::string& s = set.label;
        con.execute("CREATE TEMP TABLE " + quote_ident("charge_" + std::to_string(i)) + " AS SELECT " +
                        qCode + ", " + engine::sql_first_in_order(qName, "__first") + " AS " +
                        quote_ident(kName + "_" + s) + ", " + engine::sql_rounded_mean_float(qPrice) +
                        " AS " + quote_ident(kPrice + "_" + s) + ", " + sum0_float(kQuantity) + " AS " +
                        quote_ident(kQuantity + "_" + s) + ", CAST(round2(" +
                        engine::sql_sum0("CAST(" + qAmount + " AS DOUBLE)") + ") AS FLOAT) AS " +
                        quote_ident(kAmount + "_" + s) + " FROM " + quote_ident(rows) + " GROUP BY " + qCode,
                    {}, feedback::ui_step_callback());
        con.execute("DROP TABLE " + quote_ident(rows));
    }

    feedback::set_stage(notice, "当前进度：结果导出");
    // Full outer joins on the code; an empty code matches nothing and stays a
    // row of its own.
    std::vector<std::string> header = {kCode,      kName,      std::string(v::kPurchasePrice),
                                       "出库单价", "出库数量", "出库金额"};
    std::string from = "stock AS t0";
    std::string code = "t0." + qCode;
    std::string columns;
    for (size_t c = 1; c < header.size(); ++c)
        columns += ", t0." + quote_ident(header[c]);
    std::string quantity_sum = "0", amount_sum = "0";
    for (size_t i = 0; i < charges.size(); ++i) {
        const std::string t = "t" + std::to_string(i + 1);
        from += " FULL OUTER JOIN " + quote_ident("charge_" + std::to_string(i)) + " AS " + t + " ON " +
                code + " = " + t + "." + qCode;
        code = "coalesce(" + code + ", " + t + "." + qCode + ")";
        const std::string& s = charges[i].label;
        for (const std::string* column : {&kName, &kPrice, &kQuantity, &kAmount}) {
            header.push_back(*column + "_" + s);
            columns += ", " + t + "." + quote_ident(*column + "_" + s);
        }
        quantity_sum += " + coalesce(CAST(" + t + "." + quote_ident(kQuantity + "_" + s) + " AS DOUBLE), 0)";
        amount_sum += " + coalesce(CAST(" + t + "." + quote_ident(kAmount + "_" + s) + " AS DOUBLE), 0)";
    }
    header.push_back("溢库数量");
    header.push_back("溢库金额");
    const std::string select = "SELECT " + code + columns + ", CAST((" + quantity_sum +
                               ") - CAST(t0.\"出库数量\" AS DOUBLE) AS FLOAT), CAST((" + amount_sum +
                               ") - CAST(t0.\"出库金额\" AS DOUBLE) AS FLOAT) FROM " + from +
                               " ORDER BY 1 NULLS LAST";
    write_table(con, select, header, folder / prepare::path_from_utf8("分析总表.csv"));
}

} // namespace

void hpt_mtl(const std::vector<std::string>& data_files, const std::string& data_mtl)
{
    feedback::run_busy_operation("当前进度：导入计算", [&](auto& notice) -> feedback::Outcome {
        DataSet stock;
        stock.table = prepare::path_from_utf8(data_mtl);
        stock.name = prepare::dataset_name(stock.table);
        stock.label = stock.name;
        const fs::path folder =
            prepare::make_check_folder(stock.table, names::CheckType::ConsumablesAnalysis);

        // A charge set named like the consumables set, or like an earlier
        // charge set, gets a suffix, so that no table or column of the
        // analysis overwrites another.
        std::set<std::string> used = {stock.name};
        std::vector<DataSet> charges;
        for (const auto& path : data_files) {
            DataSet set;
            set.table = prepare::path_from_utf8(path);
            set.name = path.empty() ? std::string() : prepare::dataset_name(set.table);
            if (!path.empty()) set.label = unique_label(set.name, used);
            charges.push_back(set);
        }
        guard(charges, stock, prepare::meta_path_beside_table(stock.table));
        analyse(charges, stock, folder, notice);
        return QStringLiteral("耗材消费计算完成！");
    });
}

} // namespace tally::checks
