// The program against the Polars peer, side by side in one run on one
// generated export: the conversion (peer: convert + overview), the duplicate
// check by 天 and by 时, and the over-limit check. Each step runs the program
// (in this process, pauses off) and then the peer (a node process), three
// rounds; one line per step with the medians:
//   step=<name> program_seconds=<s> peer_seconds=<s> ratio=<program/peer>
// and a detail line with CPU seconds, result rows, memory and repaint gaps.
// Usage: bench_peer PEER_DIR [rows] [rounds]
//   PEER_DIR holds polars_peer.mjs with its node_modules (set up by
//   `make bench-peer`); rows default to 10000000, rounds to 3.
// BENCH_PEER_DIR keeps the export, the tables and the results there.
#include "bench/bench_support.h"
#include "bench/bench_workloads.h"
#include "checks/duplicate_charge.h"
#include "checks/over_limit.h"
#include "feedback/step_pump.h"
#include "prepare/conversion.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sys/resource.h>

using namespace tally;
namespace fs = std::filesystem;

namespace {

// `who` is RUSAGE_SELF for this process, or RUSAGE_CHILDREN for children that have ended and been
// waited for. User and system time are added together.
double cpu_seconds(int who)
{
    rusage ru{};
    getrusage(who, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Returns 0 for no values. An odd count gives the middle value, e.g. {2,5,7} → 5. An even count
// averages the two middle ones, e.g. {1,3,4,9} → 3.5. The vector is taken by value, so sorting
// leaves the caller's copy as it was.
double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One Measure per step and side. Each vector gains one entry per round.
struct Measure {
    std::vector<double> wall, cpu, rss, gap;
    std::vector<uint64_t> rows;
    std::map<std::string, std::vector<double>> stages; // seconds of each part, per round
};

// The parts' medians as "name=seconds ...".
std::string stage_medians(const Measure& m)
{
    // std::map iterates its names in sorted order. For example, compute [1.0,1.2,1.4] and export
    // [0.2] give "compute=1.200 export=0.200". snprintf cuts a part longer than the buffer.
    std::string out;
    for (const auto& [name, seconds] : m.stages) {
        char part[96];
        std::snprintf(part, sizeof part, "%s%s=%.3f", out.empty() ? "" : " ", name.c_str(), median(seconds));
        out += part;
    }
    return out;
}

// `ok` holds only for a normal exit with code 0. `seconds` is keyed by the step names parsed from
// stdout.
struct PeerRun {
    std::map<std::string, double> seconds; // per reported peer step
    double cpu = 0;
    bool ok = false;
    std::string output;
};

// Runs node on polars_peer.mjs in dir_, always passing the project folder and the map file ahead
// of the caller's arguments.
class Peer {
  public:
    Peer(fs::path dir, fs::path project) : dir_(std::move(dir)), project_(std::move(project)) {}

    PeerRun run(const QStringList& args) const
    {
        PeerRun out;
        QProcess p;
        // The working directory is dir_, so the script and the map file's relative names resolve
        // there.
        p.setWorkingDirectory(QString::fromStdString(dir_.string()));
        // stderr passes straight through to this process, and stdout is kept for parsing.
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList all = {QStringLiteral("polars_peer.mjs"), QStringLiteral("--project"),
                           QString::fromStdString(project_.string()), QStringLiteral("--map"),
                           QStringLiteral("@identity-map.json")};
        all += args;
        // Children's usage accumulates over the process's life, so the difference taken after
        // waiting isolates this one node run.
        const double cpu0 = cpu_seconds(RUSAGE_CHILDREN);
        p.start(QStringLiteral("node"), all);
        p.waitForFinished(-1);
        out.cpu = cpu_seconds(RUSAGE_CHILDREN) - cpu0;
        out.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        out.output = p.readAllStandardOutput().toStdString();
        // peer=polars step=<name> rows=<n> seconds=<s>
        size_t at = 0;
        // For example, "peer=polars step=convert rows=10 seconds=1.5" gives convert → 1.5. Setting
        // `at = s` moves the search past this step. A repeated name keeps its last value.
        while ((at = out.output.find("step=", at)) != std::string::npos) {
            const size_t end = out.output.find(' ', at);
            const std::string name = out.output.substr(at + 5, end - at - 5);
            const size_t s = out.output.find("seconds=", at);
            if (s == std::string::npos) break;
            out.seconds[name] = std::atof(out.output.c_str() + s + 8);
            at = s;
        }
        return out;
    }
    const fs::path& project() const { return project_; }

  private:
    fs::path dir_, project_;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Exits 2 when PEER_DIR is missing.
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_peer PEER_DIR [rows] [rounds]\n");
        return 2;
    }
    const fs::path peer_dir = fs::absolute(argv[1]);
    const uint64_t rows = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 10000000ULL;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    QTemporaryDir tmp;
    const char* keep = std::getenv("BENCH_PEER_DIR");
    const fs::path dir = keep ? fs::path(keep) : fs::path(tmp.path().toStdString());
    // The program and the peer each get their own project folder, so their tables and results
    // never mix.
    const fs::path program = dir / "program", peer_project = dir / "peer";
    fs::create_directories(program);
    fs::create_directories(peer_project);
    const fs::path source = program / "住院收费.csv";

    auto t = std::chrono::steady_clock::now();
    bench::write_charge_export(source, rows);
    std::printf("rows=%llu export_mb=%.0f generate_seconds=%.1f\n", (unsigned long long)rows,
                fs::file_size(source) / 1e6, bench::seconds_since(t));
    std::fflush(stdout);

    feedback::set_fixed_pauses_enabled(false);
    bench::SilentDialogs dialogs;
    feedback::ScopedDialogService scoped(dialogs);
    const prepare::ColumnMapping mapping = bench::generated_export_mapping();
    const fs::path table = program / "数据/住院收费.parquet";
    const Peer peer(peer_dir, peer_project);
    const QString csv = QString::fromStdString(source.string());
    const QString peer_table = QString::fromStdString((peer_project / "数据/住院收费.parquet").string());
    // The peer's start-up (node, loading Polars) is not in its step seconds;
    // its CPU seconds are taken less the CPU of a start-up alone.
    std::vector<double> startup;
    // Three start-up-only runs (`--steps none`). Their median CPU is subtracted from every peer
    // round.
    for (int i = 0; i < 3; ++i)
        startup.push_back(peer.run({QStringLiteral("--steps"), QStringLiteral("none")}).cpu);
    const double startup_cpu = median(startup);

    // A step without a results folder, as for conversion, clears nothing and reports 0 result
    // rows. peer_steps names the reported peer steps whose seconds add up to the peer's time.
    struct Step {
        std::string name;
        std::function<void()> program;
        fs::path program_results;
        QStringList peer_args;
        std::vector<std::string> peer_steps;
        fs::path peer_results;
    };
    const QStringList over = {QStringLiteral("--over-code"),  QStringLiteral("X0001"),
                              QStringLiteral("--over-unit"),  QStringLiteral("天"),
                              QStringLiteral("--over-cat"),   QStringLiteral("收费数量"),
                              QStringLiteral("--over-limit"), QStringLiteral("2")};
    const QStringList dup = {QStringLiteral("--main"), QStringLiteral("X0001"), QStringLiteral("--others"),
                             QStringLiteral("X0002,X0003")};
    // Both duplicate steps share these folders, so they are cleared before each run and the
    // counted rows belong to that step alone.
    const fs::path dup_folder = program / "检查结果/重复收费", more_folder = program / "检查结果/超限收费";
    const fs::path peer_dup = peer_project / "检查结果/重复收费",
                   peer_more = peer_project / "检查结果/超限收费";
    // Conversion comes first in each round, so the program's checks read the table that round's
    // conversion wrote.
    const std::vector<Step> steps = {
        {"conversion",
         [&] { prepare::hpt_preprocessing(source, mapping, "收费数据"); },
         {},
         {QStringLiteral("--csv"), csv, QStringLiteral("--steps"), QStringLiteral("convert,overview")},
         {"convert", "overview"},
         {}},
        {"duplicate_day",
         [&] {
             checks::hpt_duplicate_payment("X0001", {"X0002", "X0003"}, "天", table);
         },
         dup_folder,
         dup + QStringList{QStringLiteral("--table"), peer_table, QStringLiteral("--steps"),
                           QStringLiteral("dup"), QStringLiteral("--units"), QStringLiteral("天")},
         {"dup_day"},
         peer_dup},
        {"duplicate_hour",
         [&] {
             checks::hpt_duplicate_payment("X0001", {"X0002", "X0003"}, "时", table);
         },
         dup_folder,
         dup + QStringList{QStringLiteral("--table"), peer_table, QStringLiteral("--steps"),
                           QStringLiteral("dup"), QStringLiteral("--units"), QStringLiteral("时")},
         {"dup_hour"},
         peer_dup},
        {"over_limit_day_quantity",
         [&] {
             checks::hpt_more_payment("X0001", table, {"天", "收费数量", "2"});
         },
         more_folder,
         over + QStringList{QStringLiteral("--table"), peer_table, QStringLiteral("--steps"),
                            QStringLiteral("over")},
         {"over_day_qty2"},
         peer_more},
    };

    std::map<std::string, Measure> prog, peers;
    bench::RepaintGapMeter meter;
    bool ok = true;
    // Rounds are the outer loop, so the program and the peer alternate step by step rather than
    // running in separate blocks.
    for (int round = 0; round < rounds; ++round) {
        for (const auto& step : steps) {
            std::error_code ec;
            // The error_code overload keeps a missing folder from throwing.
            if (!step.program_results.empty()) fs::remove_all(step.program_results, ec);
            dialogs.last_message.clear();
            bench::reset_peak_rss();
            meter.restart();
            // The program runs in this process, so its CPU is taken with RUSAGE_SELF.
            const double cpu0 = cpu_seconds(RUSAGE_SELF);
            t = std::chrono::steady_clock::now();
            step.program();
            auto& m = prog[step.name];
            m.wall.push_back(bench::seconds_since(t));
            m.cpu.push_back(cpu_seconds(RUSAGE_SELF) - cpu0);
            m.rss.push_back(bench::peak_rss_mb());
            m.gap.push_back(meter.max_gap_ms());
            m.rows.push_back(step.program_results.empty() ? 0 : bench::rows_in(step.program_results));
            // The busy notice's stages: what the step's time is made of.
            const std::vector<std::pair<const char*, const char*>> stages =
                step.name == "conversion"
                    ? std::vector<std::pair<const char*, const char*>>{{"table", "导入数据并处理"},
                                                                       {"metadata", "获取元信息"},
                                                                       {"overview", "制作收费总览表"}}
                : step.name.rfind("duplicate", 0) == 0
                    ? std::vector<std::pair<const char*, const char*>>{{"compute", "数据计算"},
                                                                       {"export", "结果导出"}}
                    : std::vector<std::pair<const char*, const char*>>{{"compute", "数据筛选"},
                                                                       {"export", "导出数据"}};
            // The stage texts are picked by step name: conversion, names starting with "duplicate"
            // (rfind at 0 is a prefix test), and everything else as over-limit.
            for (const auto& [label, text] : stages)
                m.stages[label].push_back(dialogs.stage_seconds(text));
            std::printf("  round=%d step=%s program_seconds=%.3f (%s)\n", round + 1, step.name.c_str(),
                        m.wall.back(), dialogs.last_message.toStdString().substr(0, 40).c_str());

            if (!step.peer_results.empty()) fs::remove_all(step.peer_results, ec);
            const PeerRun r = peer.run(step.peer_args);
            auto& p = peers[step.name];
            double s = 0;
            std::string parts;
            // The peer's time is the sum of its reported step seconds, e.g. convert 3.1 + overview
            // 0.4 = 3.5. A missing step adds 0 and marks the run failed.
            for (const auto& name : step.peer_steps) {
                s += r.seconds.count(name) ? r.seconds.at(name) : 0;
                if (!r.seconds.count(name)) ok = false;
                char part[64];
                std::snprintf(part, sizeof part, "%s%s=%.3f", parts.empty() ? "" : " ", name.c_str(),
                              r.seconds.count(name) ? r.seconds.at(name) : 0.0);
                parts += part;
            }
            if (!r.ok) {
                std::printf("peer failed: %s\n", r.output.c_str());
                ok = false;
            }
            // The peer's start-up is left out here because only the seconds it reports are summed,
            // not the wall time of the whole process.
            p.wall.push_back(s);
            // Clamped at zero, since a run can use less CPU than the median start-up.
            p.cpu.push_back(std::max(0.0, r.cpu - startup_cpu));
            p.rows.push_back(step.peer_results.empty() ? 0 : bench::rows_in(step.peer_results));
            for (const auto& name : step.peer_steps)
                p.stages[name].push_back(r.seconds.count(name) ? r.seconds.at(name) : 0.0);
            std::printf("  round=%d step=%s peer_seconds=%.3f (%s)\n", round + 1, step.name.c_str(), s,
                        parts.c_str());
            std::fflush(stdout);
        }
    }
    for (const auto& step : steps) {
        const auto& m = prog[step.name];
        const auto& p = peers[step.name];
        // The ratio is program over peer, and 0 when the peer's median is 0.
        const double a = median(m.wall), b = median(p.wall);
        std::printf("step=%s program_seconds=%.3f peer_seconds=%.3f ratio=%.2f\n", step.name.c_str(), a, b,
                    b > 0 ? a / b : 0.0);
    }
    for (const auto& step : steps) {
        const auto& m = prog[step.name];
        const auto& p = peers[step.name];
        const double a = median(m.cpu), b = median(p.cpu);
        // CPU figures are medians. Result rows come from the last round, and memory and repaint
        // gap are maxima over all rounds.
        std::printf("detail step=%s program_cpu_seconds=%.2f peer_cpu_seconds=%.2f cpu_ratio=%.2f "
                    "program_result_rows=%llu peer_result_rows=%llu peak_rss_mb=%.0f max_repaint_gap_ms=%.0f "
                    "program_stages=\"%s\" peer_stages=\"%s\"\n",
                    step.name.c_str(), a, b, b > 0 ? a / b : 0.0, (unsigned long long)m.rows.back(),
                    (unsigned long long)p.rows.back(), *std::max_element(m.rss.begin(), m.rss.end()),
                    *std::max_element(m.gap.begin(), m.gap.end()), stage_medians(m).c_str(),
                    stage_medians(p).c_str());
    }
    std::printf("detail peer_startup_cpu_seconds=%.2f (taken off the peer's CPU seconds)\n", startup_cpu);
    // Exits 1 if any peer run failed or left out an expected step.
    return ok ? 0 : 1;
}
