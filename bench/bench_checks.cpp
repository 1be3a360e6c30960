// Times every check on a generated charge data set prepared through the real
// conversion, stage by stage, beside the floor of scanning the rows each
// check reads; first the fixed cost of a check on a small table.  Usage: bench_checks [rows]   (default
// 10000000)
#include "app/batch_rules.h"
#include "bench/bench_support.h"
#include "bench/bench_workloads.h"
#include "checks/consumables_analysis.h"
#include "checks/duplicate_batch.h"
#include "checks/duplicate_charge.h"
#include "checks/higher_price.h"
#include "checks/over_limit.h"
#include "checks/summary.h"
#include "engine/connection.h"
#include "engine/sql_text.h"
#include "feedback/step_pump.h"
#include "prepare/conversion.h"
#include "prepare/extract_rows.h"
#include "prepare/match_back.h"
#include "prepare/meta_file.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

using namespace tally;
namespace fs = std::filesystem;

namespace {

// A final message on one line.
std::string one_line(const QString& text)
{
    return QString(text).replace(QLatin1Char('\n'), QStringLiteral(" / ")).toStdString();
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
    bench::write_standard_workbook(dir / "标准.xlsx");

    feedback::set_fixed_pauses_enabled(false);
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
                    (unsigned long long)bench::rows_in(result_folder),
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
    // Extraction by a listed code (the commonest item) and by a pattern.
    run("extraction_code", results / "提取数据", "", "", 0,
        [&] { prepare::hpt_get(table, "项目编码", "X0001"); });
    run("extraction_pattern", results / "提取数据", "", "", 0,
        [&] { prepare::hpt_get(table, "项目名称", "项目000[1-3]"); });
    // The summary reads whatever the last runs left: a duplicate, an
    // over-limit and the higher-price results.
    checks::hpt_duplicate_payment("X0001", {"X0002", "X0003"}, "天", table);
    checks::hpt_more_payment("X0001", table, {"天", "收费数量", "2"});
    run("summary", dir / "nothing", "", "整合并导出", 0, [&] { checks::hpt_sum(dir); });
    // BENCH_CHECKS_QUICK stops after the single checks.
    if (std::getenv("BENCH_CHECKS_QUICK")) return 0;

    // The batches, against what their rules cost one by one on the whole table.
    const auto dup_rules = bench::duplicate_rules();
    bench::write_rule_workbook(dir / "重复规则.xlsx", dup_rules);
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
    const auto more_rules = bench::over_limit_rules();
    bench::write_rule_workbook(dir / "超限规则.xlsx", more_rules);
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
    bench::write_consumables_table(dir, "耗材", rows);
    const std::vector<std::string> charge_sets = {table.string(),
                                                  bench::copy_charge_table(table, "门诊").string(),
                                                  bench::copy_charge_table(table, "急诊").string()};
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
    std::printf("result files summarised: %zu\n", bench::files_in(results));

    // Match-back: 50 000 findings of one item against the whole raw export.
    const fs::path findings = dir / "X0001_ _每 天 收费数量上限为2.csv";
    bench::write_match_back_findings(table, findings);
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
