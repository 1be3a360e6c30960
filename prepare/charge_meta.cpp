#include "engine/connection.h"
#include "engine/step_pump.h"
#include "prepare/conversion.h"
#include "prepare/meta_file.h"
#include "prepare/table_lists.h"

namespace tally::prepare {

void write_meta(const std::filesystem::path& file_path, const std::filesystem::path& meta_path, const std::string& name)
{
    load_meta(meta_path); // a damaged file fails before the lists are made
    MetaMap meta;         // the keys this data set sets
    engine::Connection con;
    const std::string table = con.input_path(file_path);
    meta.set_text_list(name + "_code", distinct_codes(con, table, "项目编码"));
    meta.set_text_list(name + "_item", distinct_names(con, table, "项目名称"));
    meta.set_text_list(name + "_name", distinct_names(con, table, "患者姓名"));

    ViewTable view;
    auto r = con.query("SELECT \"项目编码\", max(\"收费单价\") FROM read_parquet(?) GROUP BY 1", {table},
                       engine::ui_step_callback());
    for (size_t i = 0; i < r.row_count(); ++i) {
        auto code = r.text(i, 0);
        if (!code) continue; // a prepared table has no null codes
        view.codes.push_back(*code);
        view.prices.push_back(r.real32(i, 1));
    }
    meta.set_view_table(name + "_view", std::move(view));
    meta.set_text_list(name + "_col", table_columns(con, table));
    save_meta_keys(meta_path, meta);
}

} // namespace tally::prepare
