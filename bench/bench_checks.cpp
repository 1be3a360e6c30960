// Times every check on a generated charge data set prepared through the real
// conversion, stage by stage, beside the floor of scanning the rows each
// check reads.  Usage: bench_checks [rows]   (default 10000000)
#include "bench/bench_support.h"
#include "checks/duplicate_charge.h"
#include "checks/higher_price.h"
#include "checks/over_limit.h"
#include "checks/summary.h"
#include "engine/connection.h"
#include "engine/sql_text.h"
#include "engine/step_pump.h"
#include "prepare/conversion.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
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
            for (size_t i = 0; i < n; ++i) lines += buf[i] == '\n';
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
    for (const auto& c : columns) select += (select.empty() ? "max(" : ", max(") + engine::quote_ident(c) + ")";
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
    const prepare::ColumnMapping mapping = bench::generated_export_mapping();
    auto t = std::chrono::steady_clock::now();
    prepare::hpt_preprocessing(source, mapping, "收费数据");
    std::printf("prepared %llu rows in %.1f s (%s)\n", (unsigned long long)rows, bench::seconds_since(t),
                dialogs.last_message.toStdString().c_str());
    prepare::ColumnMapping std_mapping = {{"价格标准", "价格标准"}, {"项目名称", "项目名称"}, {"项目编码", "项目编码"}};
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
                    *compute_stage ? dialogs.stage_seconds(compute_stage) : seconds - dialogs.stage_seconds(write_stage),
                    dialogs.stage_seconds(write_stage), bench::peak_rss_mb(),
                    (unsigned long long)rows_in(result_folder),
                    dialogs.last_message.toStdString().substr(0, 60).c_str());
        std::fflush(stdout);
    };

    const std::vector<std::string> patient = {"患者编码", "患者姓名", "患者性别", "患者年龄"};
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const fs::path dup = results / "重复收费";
    const double dup_scan = scan_seconds(
        table, with(patient, {"日期", "时间", "收费数量", "收费金额", "收费单价", "收费科室"}), {"X0001", "X0002", "X0003"});
    for (const char* unit : {"天", "时", "分", "秒"})
        run(std::string("duplicate_") + unit, dup, "数据计算", "结果导出", dup_scan,
            [&] { checks::hpt_duplicate_payment("X0001", {"X0002", "X0003"}, unit, table); });
    const fs::path more = results / "超限收费";
    struct Limit {
        const char* name;
        std::vector<std::string> rule;
    } limits[] = {
        {"over_limit_number_day_quantity", {"天", "收费数量", "3"}},
        {"over_limit_number_hour_amount", {"时", "收费金额", "100"}},
        {"over_limit_stay_days", {"完整期间", "收费数量", "住院天数*2"}},
        {"over_limit_stay_hours", {"完整期间", "收费金额", "住院时数/24*50"}},
        {"over_limit_tiers_day", {"天", "阶梯收费", "1=100, 2=150, 更多=200"}},
    };
    const double more_scan = scan_seconds(
        table, with(patient, {"日期", "时间", "收费数量", "收费金额", "收费单价", "收费科室"}), {"X0001"});
    for (const auto& l : limits)
        run(l.name, more, "数据筛选", "导出数据", more_scan, [&] { checks::hpt_more_payment("X0001", table, l.rule); });
    run("higher_price_all_items", results / "提高标准", "数据计算", "结果导出", 0,
        [&] { checks::hpt_higher_price(table, dir / "数据/标准.parquet", ""); });
    // The summary reads whatever the last runs left: a duplicate, an
    // over-limit and the higher-price results.
    checks::hpt_duplicate_payment("X0001", {"X0002", "X0003"}, "天", table);
    checks::hpt_more_payment("X0001", table, {"天", "收费数量", "3"});
    run("summary", dir / "nothing", "", "整合并导出", 0, [&] { checks::hpt_sum(dir); });
    std::printf("result files summarised: %zu\n", files_in(results));
    std::printf("max_repaint_gap_ms=%.0f\n", max_gap);
    return 0;
}
