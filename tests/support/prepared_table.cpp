#include "support/prepared_table.h"

#include "engine/connection.h"
#include "engine/sql_text.h"
#include "prepare/conversion.h"
#include "prepare/meta_file.h"
#include "prepare/table_lists.h"

namespace tally::test {

namespace {

std::string engine_type(const std::string& column)
{
    if (column == "收费单价" || column == "收费数量" || column == "收费金额" || column == "价格标准" ||
        column == "项目进价")
        return "FLOAT";
    if (column == "入院时间" || column == "出院时间") return "TIMESTAMP";
    if (column == "住院天数") return "BIGINT";
    if (column == "住院时数") return "DOUBLE";
    return "VARCHAR";
}

std::filesystem::path write_table(const std::filesystem::path& project, const std::string& name,
                                  const std::vector<std::string>& columns,
                                  const std::vector<std::vector<Cell>>& rows)
{
    auto dir = project / "数据";
    std::filesystem::create_directories(dir);
    auto table = dir / (name + ".parquet");
    engine::Connection con;
    std::string ddl;
    for (const auto& c : columns)
        ddl += (ddl.empty() ? "" : ", ") + engine::quote_ident(c) + " " + engine_type(c);
    con.execute("CREATE TABLE t (pos BIGINT, " + ddl + ")");
    std::string casts;
    for (size_t i = 0; i < columns.size(); ++i)
        casts += ", CAST(? AS " + engine_type(columns[i]) + ")";
    for (size_t r = 0; r < rows.size(); ++r) {
        std::vector<engine::Value> params{int64_t(r)};
        for (size_t i = 0; i < columns.size(); ++i) {
            const Cell& c = i < rows[r].size() ? rows[r][i] : Cell{};
            if (c)
                params.emplace_back(*c);
            else
                params.emplace_back(engine::Null{});
        }
        con.execute("INSERT INTO t VALUES (?" + casts + ")", params);
    }
    con.execute("COPY (SELECT " + engine::ident_list(columns) + " FROM t ORDER BY pos) TO " +
                engine::quote_literal(table.string()) + " (FORMAT parquet)");
    prepare::create_meta_if_missing(dir / "meta.ruq");
    return table;
}

} // namespace

void write_charge_meta(const std::filesystem::path& table, const std::filesystem::path& meta_path,
                       const std::string& name)
{
    engine::Connection con;
    prepare::store_charge_meta(prepare::read_charge_table_facts(con, con.input_path(table)), meta_path, name);
}

std::filesystem::path make_charge_table(const std::filesystem::path& project, const std::string& name,
                                        const std::vector<std::string>& columns,
                                        const std::vector<std::vector<Cell>>& rows, bool with_meta)
{
    auto table = write_table(project, name, columns, rows);
    if (with_meta) write_charge_meta(table, table.parent_path() / "meta.ruq", name);
    return table;
}

std::filesystem::path make_standard_table(const std::filesystem::path& project, const std::string& name,
                                          const std::vector<std::vector<Cell>>& rows)
{
    auto table = write_table(project, name, {"价格标准", "项目编码", "项目名称"}, rows);
    engine::Connection con;
    const std::string t = con.input_path(table);
    auto meta_path = table.parent_path() / "meta.ruq";
    auto meta = prepare::load_meta(meta_path);
    meta.set_text_list(name + "_code", prepare::distinct_codes(con, t, "项目编码"));
    meta.set_text_list(name + "_item", prepare::distinct_names(con, t, "项目名称"));
    meta.set_text_list(name + "_col", {"项目编码", "项目名称"});
    prepare::save_meta(meta_path, meta);
    return table;
}

} // namespace tally::test
