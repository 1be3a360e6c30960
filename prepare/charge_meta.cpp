#include "engine/connection.h"
#include "engine/sql_text.h"
#include "feedback/step_pump.h"
#include "names/vocabulary.h"
#include "prepare/conversion.h"
#include "prepare/meta_file.h"
#include "prepare/table_lists.h"
#include "text/pinyin.h"

#include <algorithm>
#include <map>
#include <set>

namespace tally::prepare {

namespace v = vocabulary;

ChargeTableFacts read_charge_table_facts(engine::Connection& con, const std::string& table)
{
    ChargeTableFacts facts;
    facts.columns = table_columns(con, table);
    // The overview's groups hold every code, item name and unit price of the
    // table, so the code and item lists and the highest price per code come
    // from them; only the patient names need a scan of their own.
    // The metadata alone needs no sums: a table without the summed columns
    // still gives its lists.
    auto sum_of = [&](std::string_view column) {
        if (std::find(facts.columns.begin(), facts.columns.end(), column) == facts.columns.end())
            return std::string("CAST(NULL AS FLOAT)");
        return "CAST(coalesce(sum(" + engine::quote_ident(column) + "), 0) AS FLOAT)";
    };
    using engine::quote_ident;
    const std::string keys =
        quote_ident(v::kItemCode) + ", " + quote_ident(v::kItemName) + ", " + quote_ident(v::kUnitPrice);
    facts.overview = con.query("SELECT " + keys + ", " + sum_of(v::kQuantity) + ", " + sum_of(v::kAmount) +
                                   " FROM read_parquet(?) GROUP BY " + keys,
                               {table}, feedback::ui_step_callback());
    const std::string patient = quote_ident(v::kPatientName);
    auto names =
        con.query("SELECT DISTINCT " + patient + " FROM read_parquet(?) WHERE " + patient + " IS NOT NULL",
                  {table}, feedback::ui_step_callback());
    facts.patient_names = names.texts(0);

    std::set<std::string> codes, items;
    std::map<std::string, std::optional<float>> highest;
    const auto& r = facts.overview;
    for (size_t i = 0; i < r.row_count(); ++i) {
        auto code = r.text(i, 0);
        auto item = r.text(i, 1);
        if (item) items.insert(*item);
        if (!code) continue; // a prepared table has no null codes
        codes.insert(*code);
        auto price = r.real32(i, 2);
        auto [it, fresh] = highest.emplace(*code, price);
        if (!fresh && price && (!it->second || *price > *it->second)) it->second = price;
    }
    facts.codes.assign(codes.begin(), codes.end()); // std::set orders by bytes: code-point order
    facts.items.assign(items.begin(), items.end());
    for (const auto& [code, price] : highest) {
        facts.view.codes.push_back(code);
        facts.view.prices.push_back(price);
    }
    feedback::run_beside_ui([&] {
        text::sort_by_pinyin(facts.items);
        text::sort_by_pinyin(facts.patient_names);
    });
    return facts;
}

void store_charge_meta(const ChargeTableFacts& facts, const std::filesystem::path& meta_path,
                       const std::string& name)
{
    load_meta(meta_path); // a damaged file fails before anything is stored
    MetaMap meta;         // the keys this data set sets
    meta.set_text_list(name + "_code", facts.codes);
    meta.set_text_list(name + "_item", facts.items);
    meta.set_text_list(name + "_name", facts.patient_names);
    meta.set_view_table(name + "_view", facts.view);
    meta.set_text_list(name + "_col", facts.columns);
    save_meta_keys(meta_path, meta);
}

} // namespace tally::prepare
