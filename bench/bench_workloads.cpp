#include "bench/bench_workloads.h"

#include "bench/bench_support.h"
#include "engine/connection.h"
#include "engine/sql_text.h"
#include "io/csv_writer.h"
#include "prepare/dataset_paths.h"
#include "prepare/meta_file.h"

#include <xlsxwriter.h>

#include <cstdio>

namespace tally::bench {

namespace fs = std::filesystem;

// A standard price list for the generated items: one item in fifty is priced
// below what is charged, so the higher-price check finds it.
void write_standard_workbook(const fs::path& file)
{
    lxw_workbook* wb = workbook_new(file.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "标准");
    worksheet_write_string(ws, 0, 0, "项目编码", nullptr);
    worksheet_write_string(ws, 0, 1, "项目名称", nullptr);
    worksheet_write_string(ws, 0, 2, "价格标准", nullptr);
    for (int item = 0; item < 3000; ++item) {
        char code[16], name[32];
        std::snprintf(code, sizeof code, "X%04d", item);
        std::snprintf(name, sizeof name, "项目%04d", item);
        const double charged = generated_unit_price(item);
        worksheet_write_string(ws, item + 1, 0, code, nullptr);
        worksheet_write_string(ws, item + 1, 1, name, nullptr);
        worksheet_write_number(ws, item + 1, 2, item % 50 == 0 ? charged * 0.9 : charged + 1, nullptr);
    }
    workbook_close(wb);
}

namespace {

std::string item(int i)
{
    char code[16];
    std::snprintf(code, sizeof code, "X%04d", i % 3000);
    return code;
}

} // namespace

// A batch rule workbook: a header row, then the rules' cells as text.
void write_rule_workbook(const fs::path& file, const std::vector<std::vector<std::string>>& rules)
{
    lxw_workbook* wb = workbook_new(file.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "规则");
    for (int c = 0; c < 5; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), "列", nullptr);
    for (size_t r = 0; r < rules.size(); ++r)
        for (size_t c = 0; c < rules[r].size(); ++c)
            worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c), rules[r][c].c_str(), nullptr);
    workbook_close(wb);
}

// 200 duplicate rules of one main and two secondary items each, the time
// units in turn; the first is the rule the generated data always flags.
std::vector<std::vector<std::string>> duplicate_rules()
{
    const char* units[] = {"天", "时", "分", "秒"};
    std::vector<std::vector<std::string>> rules = {{"X0001", "X0002 X0003", "天", "项目1", "项目2 项目3"}};
    for (int i = 1; i < 200; ++i)
        rules.push_back({item(i * 7), item(i * 7 + 1) + " " + item(i * 7 + 2), units[i % 4],
                         "主项" + std::to_string(i), "次项甲 次项乙"});
    return rules;
}

// 200 over-limit rules: every form of limit, the number and tier limits with
// every time unit, the stay expressions over the whole stay (the only unit
// they apply to).
std::vector<std::vector<std::string>> over_limit_rules()
{
    const char* units[] = {"天", "时", "分", "秒", "完整期间"};
    const std::pair<const char*, const char*> limits[] = {{"收费数量", "3"},
                                                          {"收费金额", "100"},
                                                          {"收费数量", "住院天数*2"},
                                                          {"收费金额", "住院时数/24*50"},
                                                          {"阶梯收费", "1=100, 2=150, 更多=200"}};
    std::vector<std::vector<std::string>> rules;
    for (int i = 0; i < 200; ++i) {
        const auto& l = limits[i % 5];
        const bool stay = i % 5 == 2 || i % 5 == 3;
        rules.push_back({item(i * 11 + 1), stay ? "完整期间" : units[(i / 5) % 5], l.first, l.second,
                         "项目" + std::to_string(i)});
    }
    return rules;
}

// A prepared consumables table of `rows` stock issues over the generated
// items, with its metadata entries, written by the engine directly.
void write_consumables_table(const fs::path& dir, const std::string& name, uint64_t rows)
{
    const fs::path table = dir / "数据" / (name + ".parquet");
    engine::Connection con;
    // Each issue is of one item k, at the item's own prices.
    con.execute("COPY (SELECT TIMESTAMP '2024-01-01' + to_seconds(i % 31536000) AS \"出库时间\", "
                "CAST((hash(k) % 50000 + 1) / 100.0 AS FLOAT) AS \"收费单价\", "
                "CAST(i % 5 + 1 AS FLOAT) AS \"收费数量\", "
                "CAST((hash(k) % 50000 + 1) / 100.0 * (i % 5 + 1) AS FLOAT) AS \"收费金额\", "
                "'项目' || lpad(CAST(k AS VARCHAR), 4, '0') AS \"项目名称\", "
                "'X' || lpad(CAST(k AS VARCHAR), 4, '0') AS \"项目编码\", "
                "CAST((hash(k) % 40000 + 1) / 100.0 AS FLOAT) AS \"项目进价\" "
                "FROM (SELECT i, hash(i) % 3000 AS k FROM range(" +
                std::to_string(rows) + ") t(i))) TO " + engine::quote_literal(table.string()) +
                " (FORMAT parquet)");
    const fs::path meta_file = dir / "数据/meta.ruq";
    auto meta = prepare::load_meta(meta_file);
    meta.set_text_list(name + "_col", {"项目编码", "项目名称"});
    prepare::save_meta(meta_file, meta);
}

// A copy of a prepared charge table under another data set name.
fs::path copy_charge_table(const fs::path& table, const std::string& name)
{
    const fs::path copy = table.parent_path() / (name + ".parquet");
    fs::copy_file(table, copy, fs::copy_options::overwrite_existing);
    const fs::path meta_file = table.parent_path() / "meta.ruq";
    auto meta = prepare::load_meta(meta_file);
    const std::string from = prepare::dataset_name(table);
    for (const char* suffix : {"_col", "_code"})
        meta.set_text_list(name + suffix, *meta.text_list(from + suffix));
    prepare::save_meta(meta_file, meta);
    return copy;
}

size_t files_in(const fs::path& folder)
{
    size_t n = 0;
    std::error_code ec;
    if (fs::exists(folder, ec))
        for (auto& e : fs::recursive_directory_iterator(folder, ec))
            if (e.is_regular_file()) ++n;
    return n;
}

// Rows in the newest result files of a folder (header lines not counted).
uint64_t rows_in(const fs::path& folder)
{
    uint64_t rows = 0;
    std::error_code ec;
    if (!fs::exists(folder, ec)) return 0;
    for (auto& e : fs::recursive_directory_iterator(folder, ec)) {
        if (!e.is_regular_file() || e.path().extension() != ".csv") continue;
        std::FILE* f = std::fopen(e.path().c_str(), "rb");
        if (!f) continue;
        char buf[1 << 16];
        size_t n;
        uint64_t lines = 0;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            for (size_t i = 0; i < n; ++i)
                lines += buf[i] == '\n';
        std::fclose(f);
        rows += lines ? lines - 1 : 0;
    }
    return rows;
}

void write_match_back_findings(const fs::path& table, const fs::path& file)
{
    engine::Connection con;
    auto r =
        con.query("SELECT \"患者编码\", \"日期\", \"收费数量\" FROM read_parquet(?) WHERE \"项目编码\" = "
                  "'X0001' ORDER BY \"患者编码\", \"日期\" LIMIT 50000",
                  {con.input_path(table)});
    io::CsvWriter out(file, {"患者编码", "日期", "收费数量", "多收金额"});
    for (size_t i = 0; i < 50000; ++i) {
        // Rows beyond those found repeat them or name patients without charges.
        const size_t k = r.row_count() ? i % r.row_count() : 0;
        out.add_text(i < 2 * r.row_count() ? *r.text(k, 0) : "NONE" + std::to_string(i));
        out.add_text(r.row_count() ? *r.text(k, 1) : "2024-01-01");
        out.add_text("9");
        out.add_text("1.5");
        out.end_row();
    }
    out.commit();
}

} // namespace tally::bench
