#include "checks/batch_run.h"

#include "engine/sql_text.h"
#include "names/vocabulary.h"
#include "prepare/table_lists.h"

#include <algorithm>

namespace tally::checks {

namespace fs = std::filesystem;

BatchRun::BatchRun(const fs::path& table) : BatchRun(table, {}) {}

BatchRun::BatchRun(const fs::path& table, const std::vector<std::string>& codes,
                   const engine::StepCallback& on_step)
    : table_(table)
{
    const std::string input = con_.input_path(table);
    columns_ = prepare::table_columns(con_, input);
    if (codes.empty()) {
        rows_file_ = table;
        rows_input_ = input;
        return;
    }
    // The codes go in as bound values of one list. Ordered by code, each
    // rule's rows lie together, so that its scan of the copy skips the other
    // row groups by their statistics; within a code the table order stays,
    // which is all the checks take from the row order.
    std::vector<std::string> unique = codes;
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    std::vector<engine::Value> params = {input};
    std::string list;
    for (size_t i = 0; i < unique.size(); ++i) {
        params.emplace_back(unique[i]);
        list += (i ? ", $" : "$") + std::to_string(i + 2);
    }
    rows_file_ = con_.scratch_dir() / "batch_rows.parquet";
    const std::string code = engine::quote_ident(vocabulary::kItemCode);
    con_.execute("COPY (SELECT " + engine::ident_list(columns_) +
                     " FROM read_parquet($1, file_row_number = true) WHERE " + code + " IN (" + list +
                     ") ORDER BY " + code + ", file_row_number) TO " +
                     engine::quote_literal(rows_file_.string()) + " (FORMAT parquet, ROW_GROUP_SIZE 16384)",
                 params, on_step);
    rows_input_ = con_.input_path(rows_file_);
}

std::string BatchRun::claim_file_name(const std::string& file_name)
{
    std::string name = file_name;
    const std::string ext = ".csv";
    const bool has_ext =
        name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
    const std::string stem = has_ext ? name.substr(0, name.size() - ext.size()) : name;
    for (int n = 2; written_.count(name); ++n)
        name = stem + " " + std::to_string(n) + (has_ext ? ext : "");
    written_.insert(name);
    return name;
}

} // namespace tally::checks
