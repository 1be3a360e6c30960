// Times every check on a generated charge data set prepared through the real
// conversion, stage by stage, beside the floor of scanning the rows each
// check reads; first the fixed cost of a check on a small table.  Usage: bench_checks [rows]   (default
// 10000000)
#include "app/batch_rules.h"
#include "bench/bench_support.h"
#include "checks/consumables_analysis.h"
#include "checks/duplicate_batch.h"
#include "checks/duplicate_charge.h"
#include "checks/higher_price.h"
#include "checks/over_limit.h"
#include "checks/summary.h"
#include "engine/connection.h"
#include "engine/csv_writer.h"
#include "engine/sql_text.h"
#include "engine/step_pump.h"
#include "prepare/conversion.h"
#include "prepare/match_back.h"
#include "prepare/meta_file.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

using namespace tally;
namespace fs = std::filesystem;

namespace {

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
        const double charged = bench::generated_unit_price(item);
        worksheet_write_string(ws, item + 1, 0, code, nullptr);
        worksheet_write_string(ws, item + 1, 1, name, nullptr);
        worksheet_write_number(ws, item + 1, 2, item % 50 == 0 ? charged * 0.9 : charged + 1, nullptr);
    }
    workbook_close(wb);
}

std::string item(int i)
{
    char code[16];
    std::snprintf(code, sizeof code, "X%04d", i % 3000);
    return code;
}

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

// A final message on one line.
std::string one_line(const QString& text)
{
    return QString(text).replace(QLatin1Char('\n'), QStringLiteral(" / ")).toStdString();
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

// The floor of a check's scan: the columns it reads, for the rows of its item
// codes (all rows when there are none), read and reduced to one row.
double scan_seconds(const fs::path& table, const std::vector<std::string>& columns,
                    const std::vector<std::string>& codes)
{
    engine::Connection con;
    std::string select, in;
    std::vector<engine::Value> params = {con.input_path(table)};
    for (const auto& c : columns)
        select += (select.empty() ? "max(" : ", max(") + engine::quote_ident(c) + ")";
    for (const auto& c : codes) {
        in += in.empty() ? "?" : ", ?";
        params.emplace_back(c);
    }
    auto t = std::chrono::steady_clock::now();
    con.query("SELECT count(*), " + select + " FROM read_parquet(?, file_row_number = true)" +
                  (in.empty() ? "" : " WHERE \"项目编码\" IN (" + in + ")"),
              params);
    return bench::seconds_since(t);
}

// The fixed cost of a check: each check on a table of 2 000 rows, ten times,
// the median of its wall and CPU seconds (in this process, so the engine's
// one-time start is outside: it is paid once per process).
void print_fixed_costs(const fs::path& dir)
{
    const fs::path small = dir / "small";
    fs::create_directories(small);
    const auto source = small / "小表.csv";
    bench::write_charge_export(source, 2000);
    prepare::hpt_preprocessing(source, bench::generated_export_mapping(), "收费数据");
    const fs::path table = small / "数据/小表.parquet";
    auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const std::pair<const char*, std::function<void()>> checks[] = {
        {"duplicate_day",
         [&] {
             checks::hpt_duplicate_payment("X0001", {"X0002", "X0003"}, "天", table);
         }},
        {"duplicate_hour",
         [&] {
             checks::hpt_duplicate_payment("X0001", {"X0002", "X0003"}, "时", table);
         }},
        {"over_limit_number_day_quantity",
         [&] {
             checks::hpt_more_payment("X0001", table, {"天", "收费数量", "2"});
         }},
    };
    for (const auto& [name, check] : checks) {
        std::vector<double> wall, used;
        for (int i = 0; i < 11; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const double cpu0 = cpu();
            check();
            // The first run also opens the process's engine.
            if (i == 0) continue;
            wall.push_back(bench::seconds_since(start));
            used.push_back(cpu() - cpu0);
        }
        std::printf("fixed_cost check=%s rows=2000 seconds=%.4f cpu_seconds=%.4f\n", name, median(wall),
                    median(used));
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const uint64_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000000ULL;
    QTemporaryDir tmp;
    // BENCH_CHECKS_DIR keeps the prepared data and the results for a look.
    const char* keep = std::getenv("BENCH_CHECKS_DIR");
    const fs::path dir = keep ? fs::path(keep) : fs::path(tmp.path().toStdString());
    fs::create_directories(dir);
    const auto source = dir / "住院收费.csv";
    bench::write_charge_export(source, rows);
    write_standard_workbook(dir / "标准.xlsx");

    engine::set_fixed_pauses_enabled(false);
    bench::SilentDialogs dialogs;
    feedback::ScopedDialogService scoped(dialogs);
    print_fixed_costs(dir);
    const prepare::ColumnMapping mapping = bench::generated_export_mapping();
    auto t = std::chrono::steady_clock::now();
    prepare::hpt_preprocessing(source, mapping, "收费数据");
    std::printf("prepared %llu rows in %.1f s (%s)\n", (unsigned long long)rows, bench::seconds_since(t),
                dialogs.last_message.toStdString().c_str());
    prepare::ColumnMapping std_mapping = {
        {"价格标准", "价格标准"}, {"项目名称", "项目名称"}, {"项目编码", "项目编码"}};
    prepare::hpt_preprocessing(dir / "标准.xlsx", std_mapping, "标准数据");
    const fs::path table = dir / "数据/住院收费.parquet";
    const fs::path results = dir / "检查结果";

    bench::RepaintGapMeter meter;
    double max_gap = 0;
    // One line per check with its stages: the times of the busy notice's
    // stage texts `compute_stage` (empty: all before the write) and
    // `write_stage`.
    auto run = [&](const std::string& name, const fs::path& result_folder, const char* compute_stage,
                   const char* write_stage, double scan, const std::function<void()>& check) {
        fs::remove_all(result_folder);
        bench::reset_peak_rss();
        meter.restart();
        dialogs.last_message.clear();
        auto start = std::chrono::steady_clock::now();
        check();
        const double seconds = bench::seconds_since(start);
        max_gap = std::max(max_gap, meter.max_gap_ms());
        std::printf("check=%s seconds=%.3f scan_floor=%.3f scan_compute=%.3f write=%.3f peak_rss_mb=%.0f "
                    "result_rows=%llu   (%s)\n",
                    name.c_str(), seconds, scan,
                    *compute_stage ? dialogs.stage_seconds(compute_stage)
                                   : seconds - dialogs.stage_seconds(write_stage),
                    dialogs.stage_seconds(write_stage), bench::peak_rss_mb(),
                    (unsigned long long)rows_in(result_folder),
                    dialogs.last_message.toStdString().substr(0, 60).c_str());
        std::fflush(stdout);
        // Each check's results are kept beside the data, for comparing runs.
        if (keep && fs::exists(result_folder) && fs::create_directories(dir / "kept" / name))
            fs::copy(result_folder, dir / "kept" / name,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    };

    const std::vector<std::string> patient = {"患者编码", "患者姓名", "患者性别", "患者年龄"};
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const fs::path dup = results / "重复收费";
    const double dup_scan =
        scan_seconds(table, with(patient, {"日期", "时间", "收费数量", "收费金额", "收费单价", "收费科室"}),
                     {"X0001", "X0002", "X0003"});
    for (const char* unit : {"天", "时", "分", "秒"})
        run(std::string("duplicate_") + unit, dup, "数据计算", "结果导出", dup_scan, [&] {
            checks::hpt_duplicate_payment("X0001", {"X0002", "X0003"}, unit, table);
        });
    const fs::path more = results / "超限收费";
    struct Limit {
        const char* name;
        std::vector<std::string> rule;
    } limits[] = {
        {"over_limit_number_day_quantity", {"天", "收费数量", "2"}},
        {"over_limit_number_hour_amount", {"时", "收费金额", "100"}},
        {"over_limit_stay_days", {"完整期间", "收费数量", "住院天数*1"}},
        {"over_limit_stay_hours", {"完整期间", "收费金额", "住院时数/24*50"}},
        {"over_limit_tiers_day", {"天", "阶梯收费", "1=100, 2=150, 更多=200"}},
    };
    const double more_scan = scan_seconds(
        table, with(patient, {"日期", "时间", "收费数量", "收费金额", "收费单价", "收费科室"}), {"X0001"});
    for (const auto& l : limits)
        run(l.name, more, "数据筛选", "导出数据", more_scan,
            [&] { checks::hpt_more_payment("X0001", table, l.rule); });
    run("higher_price_all_items", results / "提高标准", "数据计算", "结果导出", 0,
        [&] { checks::hpt_higher_price(table, dir / "数据/标准.parquet", ""); });
    // The summary reads whatever the last runs left: a duplicate, an
    // over-limit and the higher-price results.
    checks::hpt_duplicate_payment("X0001", {"X0002", "X0003"}, "天", table);
    checks::hpt_more_payment("X0001", table, {"天", "收费数量", "2"});
    run("summary", dir / "nothing", "", "整合并导出", 0, [&] { checks::hpt_sum(dir); });
    // BENCH_CHECKS_QUICK stops after the single checks.
    if (std::getenv("BENCH_CHECKS_QUICK")) return 0;

    // The batches, against what their rules cost one by one on the whole table.
    const auto dup_rules = duplicate_rules();
    write_rule_workbook(dir / "重复规则.xlsx", dup_rules);
    auto one_by_one = [&](int n, const std::function<void(int)>& rule) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i)
            rule(i);
        return bench::seconds_since(start) / n;
    };
    const double dup_single = one_by_one(4, [&](int i) {
        const auto& r = dup_rules[size_t(i)];
        const auto blank = r[1].find(' ');
        checks::hpt_duplicate_payment_multi(r[0], {r[1].substr(0, blank), r[1].substr(blank + 1)}, r[2],
                                            table, r[3], {r[4]});
    });
    run("batch_dup_200", dup, "", "", 0, [&] {
        app::hpt_multi_dup_request({{"dataFile", QString::fromStdString(table.string())},
                                    {"stdFile", QString::fromStdString((dir / "重复规则.xlsx").string())}});
    });
    std::printf("check=batch_dup_200 repaint_gap_ms=%.0f message=\"%s\"\n", meter.max_gap_ms(),
                one_line(dialogs.last_message).c_str());
    std::printf("check=batch_dup_200 one_rule_on_whole_table_seconds=%.3f one_by_one_estimate_seconds=%.1f\n",
                dup_single, dup_single * 200);
    const auto more_rules = over_limit_rules();
    write_rule_workbook(dir / "超限规则.xlsx", more_rules);
    const double more_single = one_by_one(5, [&](int i) {
        const auto& r = more_rules[size_t(i)];
        checks::hpt_more_payment_multi(r[0], table, {r[1], r[2], r[3]}, r[4]);
    });
    run("batch_more_200", more, "", "", 0, [&] {
        app::hpt_multi_more_request({{"dataFile", QString::fromStdString(table.string())},
                                     {"stdFile", QString::fromStdString((dir / "超限规则.xlsx").string())}});
    });
    std::printf("check=batch_more_200 repaint_gap_ms=%.0f message=\"%s\"\n", meter.max_gap_ms(),
                one_line(dialogs.last_message).c_str());
    std::printf(
        "check=batch_more_200 one_rule_on_whole_table_seconds=%.3f one_by_one_estimate_seconds=%.1f\n",
        more_single, more_single * 200);

    // The consumables analysis: one consumables set of as many rows as the
    // charge table against three charge sets of that size.
    write_consumables_table(dir, "耗材", rows);
    const std::vector<std::string> charge_sets = {table.string(), copy_charge_table(table, "门诊").string(),
                                                  copy_charge_table(table, "急诊").string()};
    const std::string stock = (dir / "数据/耗材.parquet").string();
    double plain = 0;
    {
        // The plain engine: one grouping pass over each of the four tables.
        engine::Connection con;
        auto start = std::chrono::steady_clock::now();
        std::vector<std::string> all = charge_sets;
        all.push_back(stock);
        for (const auto& t : all)
            con.query(
                "SELECT count(*) FROM (SELECT \"项目编码\", \"项目名称\", \"收费单价\", sum(\"收费数量\"), "
                "sum(\"收费金额\") FROM read_parquet(?) GROUP BY ALL)",
                {con.input_path(t)});
        plain = bench::seconds_since(start);
    }
    run("mtl", results / "耗材药品分析", "", "", 0, [&] { checks::hpt_mtl(charge_sets, stock); });
    std::printf("check=mtl repaint_gap_ms=%.0f plain_engine_seconds=%.3f\n", meter.max_gap_ms(), plain);
    std::printf("result files summarised: %zu\n", files_in(results));

    // Match-back: 50 000 findings of one item against the whole raw export.
    const fs::path findings = dir / "X0001_ _每 天 收费数量上限为2.csv";
    {
        engine::Connection con;
        auto r =
            con.query("SELECT \"患者编码\", \"日期\", \"收费数量\" FROM read_parquet(?) WHERE \"项目编码\" = "
                      "'X0001' ORDER BY \"患者编码\", \"日期\" LIMIT 50000",
                      {con.input_path(table)});
        engine::CsvWriter out(findings, {"患者编码", "日期", "收费数量", "多收金额"});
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
    const fs::path matched = dir / "匹配结果";
    const prepare::RenameList identity = {
        {"患者编码", "患者编码"}, {"收费时间", "收费时间"}, {"项目编码", "项目编码"}};
    auto plain_start = std::chrono::steady_clock::now();
    {
        engine::Connection con;
        con.query("SELECT count(*) FROM read_csv(?, all_varchar = true, header = true) WHERE \"项目编码\" = "
                  "'X0001'",
                  {con.input_path(source)});
    }
    const double match_plain = bench::seconds_since(plain_start);
    auto match_start = std::chrono::steady_clock::now();
    run("match_back", matched, "", "", 0, [&] {
        fs::create_directories(matched);
        prepare::hpt_merge(findings, source, identity, "天", matched / "匹配.csv");
    });
    std::printf("match_back_plain_engine_filter_seconds=%.3f ratio=%.2f repaint_gap_ms=%.0f\n", match_plain,
                bench::seconds_since(match_start) / match_plain, meter.max_gap_ms());
    std::printf("max_repaint_gap_ms=%.0f\n", max_gap);
    return 0;
}
