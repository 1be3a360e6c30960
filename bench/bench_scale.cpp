// Time and peak memory of every check, batch and analysis, the extraction and
// the match-back as the table grows.  Usage: bench_scale [rows ...]
// (default 10000000 30000000 100000000). For each row count it generates the
// hospital-shaped export, converts it, then runs every step in a fresh
// process of its own, so that the step's peak memory is its own:
//   step=<name> rows=<n> seconds=<s> peak_rss_mb=<m> temp_peak_mb=<d> result_rows=<r>
// with the seconds per million rows beside them, and a line per batch that
// sets it against its rules run one by one.
// BENCH_SCALE_DIR keeps the generated data there (one folder per row count)
// and a later run reuses it; BENCH_SCALE_STEPS=a,b runs only those steps;
// BENCH_SCALE_MEMORY_MB sets the engine's memory limit of the steps.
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
#include "engine/memory_limit.h"
#include "feedback/step_pump.h"
#include "io/stale_files.h"
#include "prepare/conversion.h"
#include "prepare/extract_rows.h"
#include "prepare/match_back.h"
#include "prepare/meta_file.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

using namespace tally;
namespace fs = std::filesystem;

namespace {

const char* const kTableName = "住院收费";

struct Paths {
    explicit Paths(const fs::path& d) : dir(d) {}
    fs::path dir;
    fs::path source() const { return dir / (std::string(kTableName) + ".csv"); }
    fs::path table() const { return dir / "数据" / (std::string(kTableName) + ".parquet"); }
    fs::path standard() const { return dir / "数据/标准.parquet"; }
    fs::path stock() const { return dir / "数据/耗材.parquet"; }
    fs::path results() const { return dir / "检查结果"; }
    fs::path findings() const { return dir / "X0001_ _每 天 收费数量上限为2.csv"; }
    fs::path matched() const { return dir / "匹配结果"; }
};

QString qs(const fs::path& p)
{
    return QString::fromStdString(p.string());
}

// The largest size the engine's spill folders of this process reach, sampled
// while a step runs.
class SpillMeter {
  public:
    SpillMeter()
        : thread_([this] {
              while (!stop_) {
                  peak_ = std::max(peak_.load(), spill_bytes());
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
              }
          })
    {
    }
    ~SpillMeter()
    {
        stop_ = true;
        thread_.join();
    }
    double peak_mb() const { return double(peak_) / 1048576.0; }

  private:
    static uint64_t spill_bytes()
    {
        const std::string prefix = std::string(io::kSpillFolderPrefix) + io::process_tag() + "-";
        uint64_t total = 0;
        // The engine makes and removes files and folders meanwhile: no step
        // may throw.
        std::error_code ec;
        const fs::path base = fs::temp_directory_path(ec);
        for (fs::directory_iterator e(base, ec), end; !ec && e != end; e.increment(ec)) {
            if (e->path().filename().string().rfind(prefix, 0) != 0) continue;
            std::error_code inner;
            for (fs::recursive_directory_iterator f(e->path(), inner), last; !inner && f != last;
                 f.increment(inner))
                if (f->is_regular_file(inner)) total += f->file_size(inner);
        }
        return total;
    }
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> peak_{0};
    std::thread thread_;
};

// Each rule of a batch run alone on the whole table, as many as `n` of them:
// the seconds per rule.
double rules_one_by_one(const Paths& paths, const std::vector<std::vector<std::string>>& rules, size_t n,
                        bool duplicate)
{
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < n; ++i) {
        const auto& r = rules[i];
        if (duplicate) {
            const auto blank = r[1].find(' ');
            checks::hpt_duplicate_payment_multi(r[0], {r[1].substr(0, blank), r[1].substr(blank + 1)}, r[2],
                                                paths.table(), r[3], {r[4]});
        } else {
            checks::hpt_more_payment_multi(r[0], paths.table(), {r[1], r[2], r[3]}, r[4]);
        }
    }
    return bench::seconds_since(start) / double(n);
}

struct Step {
    const char* name;
    // The result folder whose rows the line counts (empty: none).
    fs::path results;
    std::function<void()> run;
};

std::vector<Step> steps(const Paths& p)
{
    const fs::path dup = p.results() / "重复收费";
    const fs::path more = p.results() / "超限收费";
    auto single_dup = [&p](const char* unit) {
        return [&p, unit] { checks::hpt_duplicate_payment("X0001", {"X0002", "X0003"}, unit, p.table()); };
    };
    auto single_more = [&p](std::vector<std::string> rule) {
        return [&p, rule] { checks::hpt_more_payment("X0001", p.table(), rule); };
    };
    return {
        {"conversion",
         {},
         [&p] { prepare::hpt_preprocessing(p.source(), bench::generated_export_mapping(), "收费数据"); }},
        {"duplicate_day", dup, single_dup("天")},
        {"duplicate_hour", dup, single_dup("时")},
        {"duplicate_second", dup, single_dup("秒")},
        {"over_limit_number_day_quantity", more, single_more({"天", "收费数量", "2"})},
        {"over_limit_number_hour_amount", more, single_more({"时", "收费金额", "100"})},
        {"over_limit_stay_hours", more, single_more({"完整期间", "收费金额", "住院时数/24*50"})},
        {"over_limit_tiers_day", more, single_more({"天", "阶梯收费", "1=100, 2=150, 更多=200"})},
        {"higher_price_all_items", p.results() / "提高标准",
         [&p] { checks::hpt_higher_price(p.table(), p.standard(), ""); }},
        {"batch_dup_200", dup,
         [&p] {
             app::hpt_multi_dup_request(
                 {{"dataFile", qs(p.table())}, {"stdFile", qs(p.dir / "重复规则.xlsx")}});
         }},
        {"batch_more_200", more,
         [&p] {
             app::hpt_multi_more_request(
                 {{"dataFile", qs(p.table())}, {"stdFile", qs(p.dir / "超限规则.xlsx")}});
         }},
        // Four rules of each batch alone, for the batch's gain.
        {"dup_rule_alone",
         {},
         [&p] {
             const double each = rules_one_by_one(p, bench::duplicate_rules(), 4, true);
             std::printf("rule_seconds=%.3f ", each);
         }},
        {"more_rule_alone",
         {},
         [&p] {
             const double each = rules_one_by_one(p, bench::over_limit_rules(), 5, false);
             std::printf("rule_seconds=%.3f ", each);
         }},
        {"mtl", p.results() / "耗材药品分析",
         [&p] {
             const fs::path data = p.dir / "数据";
             checks::hpt_mtl(
                 {p.table().string(), (data / "门诊.parquet").string(), (data / "急诊.parquet").string()},
                 p.stock().string());
         }},
        {"extraction_code", p.results() / "提取数据",
         [&p] { prepare::hpt_get(p.table(), "项目编码", "X0001"); }},
        {"extraction_pattern", p.results() / "提取数据",
         [&p] { prepare::hpt_get(p.table(), "项目名称", "项目000[1-3]"); }},
        {"match_back", p.matched(),
         [&p] {
             fs::create_directories(p.matched());
             const prepare::RenameList identity = {
                 {"患者编码", "患者编码"}, {"收费时间", "收费时间"}, {"项目编码", "项目编码"}};
             prepare::hpt_merge(p.findings(), p.source(), identity, "天", p.matched() / "匹配.csv");
         }},
        {"summary", {}, [&p] { checks::hpt_sum(p.dir); }},
    };
}

// Runs one step in this process and prints its line (without the row count,
// which the caller adds).
int run_step(const std::string& name, const Paths& paths)
{
    feedback::set_fixed_pauses_enabled(false);
    bench::SilentDialogs dialogs;
    feedback::ScopedDialogService scoped(dialogs);
    if (const char* mb = std::getenv("BENCH_SCALE_MEMORY_MB"))
        engine::set_operation_memory_limit(std::strtoull(mb, nullptr, 10) << 20);
    for (const auto& step : steps(paths)) {
        if (name != step.name) continue;
        std::error_code ec;
        if (!step.results.empty()) fs::remove_all(step.results, ec);
        double seconds = 0, spill = 0;
        {
            SpillMeter meter;
            const auto start = std::chrono::steady_clock::now();
            step.run();
            seconds = bench::seconds_since(start);
            spill = meter.peak_mb();
        }
        std::printf("seconds=%.2f peak_rss_mb=%.0f temp_peak_mb=%.0f result_rows=%llu message=\"%s\"\n",
                    seconds, bench::peak_rss_mb(), spill,
                    (unsigned long long)(step.results.empty() ? 0 : bench::rows_in(step.results)),
                    QString(dialogs.last_message).replace('\n', " / ").toStdString().c_str());
        return 0;
    }
    std::printf("unknown step\n");
    return 1;
}

// The inputs of every step but the conversion's output: the export, the
// standard list, the rule workbooks, the consumables table, two more charge
// sets and the findings. Made once per folder.
void prepare_inputs(const Paths& p, uint64_t rows, bool convert)
{
    fs::create_directories(p.dir);
    if (!fs::exists(p.source())) {
        const auto t = std::chrono::steady_clock::now();
        bench::write_charge_export(p.source(), rows);
        std::printf("generated rows=%llu csv_mb=%.0f seconds=%.1f\n", (unsigned long long)rows,
                    double(fs::file_size(p.source())) / 1e6, bench::seconds_since(t));
        std::fflush(stdout);
    }
    if (!convert) return;
    // The conversion is a step of its own; the rest is made after it.
    if (!fs::exists(p.dir / "标准.xlsx")) bench::write_standard_workbook(p.dir / "标准.xlsx");
    bench::write_rule_workbook(p.dir / "重复规则.xlsx", bench::duplicate_rules());
    bench::write_rule_workbook(p.dir / "超限规则.xlsx", bench::over_limit_rules());
}

void prepare_after_conversion(const Paths& p, uint64_t rows)
{
    if (!fs::exists(p.standard())) {
        prepare::hpt_preprocessing(
            p.dir / "标准.xlsx",
            {{"价格标准", "价格标准"}, {"项目名称", "项目名称"}, {"项目编码", "项目编码"}}, "标准数据");
    }
    // Written again when an earlier run ended before its metadata entry.
    if (!fs::exists(p.stock()) || !prepare::load_meta(p.dir / "数据/meta.ruq").text_list("耗材_col"))
        bench::write_consumables_table(p.dir, "耗材", rows);
    for (const char* name : {"门诊", "急诊"})
        if (!fs::exists(p.dir / "数据" / (std::string(name) + ".parquet")))
            bench::copy_charge_table(p.table(), name);
    if (!fs::exists(p.findings())) bench::write_match_back_findings(p.table(), p.findings());
}

double field(const std::string& line, const char* key)
{
    const auto at = line.find(std::string(key) + "=");
    return at == std::string::npos ? 0 : std::atof(line.c_str() + at + std::strlen(key) + 1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // bench_scale --step <name> <folder>: one step in this process.
    if (argc == 4 && std::strcmp(argv[1], "--step") == 0) return run_step(argv[2], Paths(argv[3]));

    std::vector<uint64_t> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::strtoull(argv[i], nullptr, 10));
    if (counts.empty()) counts = {10000000ULL, 30000000ULL, 100000000ULL};
    std::vector<std::string> wanted;
    if (const char* only = std::getenv("BENCH_SCALE_STEPS")) {
        std::stringstream list(only);
        for (std::string s; std::getline(list, s, ',');)
            wanted.push_back(s);
    }
    // The parent's own conversions (the standard list) show nothing either.
    feedback::set_fixed_pauses_enabled(false);
    bench::SilentDialogs dialogs;
    feedback::ScopedDialogService scoped(dialogs);
    QTemporaryDir tmp;
    const char* keep = std::getenv("BENCH_SCALE_DIR");
    const fs::path base = keep ? fs::path(keep) : fs::path(tmp.path().toStdString());
    std::printf("machine cores=%u memory_mb=%.0f\n", std::thread::hardware_concurrency(),
                double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGE_SIZE)) / 1048576.0);
    std::fflush(stdout);

    int status = 0;
    for (const uint64_t rows : counts) {
        const Paths paths(base / ("rows_" + std::to_string(rows)));
        std::map<std::string, double> seconds;
        bool prepared = fs::exists(paths.table());
        prepare_inputs(paths, rows, true);
        if (prepared) prepare_after_conversion(paths, rows);
        for (const auto& step : steps(paths)) {
            const std::string name = step.name;
            const bool asked =
                wanted.empty() || std::find(wanted.begin(), wanted.end(), name) != wanted.end();
            // The other steps need the prepared table: convert it when it is missing.
            if (name == "conversion" ? !asked && prepared : !asked) continue;
            if (name != "conversion" && !prepared) {
                std::printf("no prepared table in %s\n", paths.dir.c_str());
                return 1;
            }
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {"--step", step.name, qs(paths.dir)});
            child.waitForFinished(-1);
            const std::string line = child.readAllStandardOutput().toStdString();
            const bool ok = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
            if (!ok) status = 1;
            seconds[name] = field(line, "seconds");
            std::printf("step=%s rows=%llu %s", step.name, (unsigned long long)rows, line.c_str());
            if (ok && seconds[name] > 0 && name != "dup_rule_alone" && name != "more_rule_alone")
                std::printf("step=%s rows=%llu seconds_per_million_rows=%.3f\n", step.name,
                            (unsigned long long)rows, seconds[name] / (double(rows) / 1e6));
            std::fflush(stdout);
            if (name == "conversion") {
                prepared = ok;
                if (ok) prepare_after_conversion(paths, rows);
            }
            if (name == "dup_rule_alone" || name == "more_rule_alone")
                seconds[name] = field(line, "rule_seconds");
        }
        for (const auto& [batch, alone] :
             {std::pair<const char*, const char*>{"batch_dup_200", "dup_rule_alone"},
              {"batch_more_200", "more_rule_alone"}})
            if (seconds[batch] > 0 && seconds[alone] > 0)
                std::printf("step=%s rows=%llu one_by_one_estimate_seconds=%.1f gain=%.1f\n", batch,
                            (unsigned long long)rows, seconds[alone] * 200,
                            seconds[alone] * 200 / seconds[batch]);
        std::fflush(stdout);
    }
    return status;
}
