// Times the table tools against the engine's plain CSV-to-CSV copy of the
// same rows, on a generated charge export.  Usage: bench_tools [rows]
// (default 10000000). One line per tool:
//   tool=<name> seconds=<s> peak_rss_mb=<m> rows=<rows written>
#include "bench/bench_support.h"
#include "engine/connection.h"
#include "engine/sql_text.h"
#include "feedback/step_pump.h"
#include "tools/table_tools.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

using namespace tally;
namespace fs = std::filesystem;

namespace {

// Data rows of a CSV file without quoted line breaks.
uint64_t data_rows(const fs::path& file)
{
    // Reads 8 MiB blocks and counts newline bytes with memchr, using gcount for the short last
    // block; the header line is subtracted, so an empty or missing file gives 0.
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buf(8 << 20);
    uint64_t lines = 0;
    while (in) {
        in.read(buf.data(), std::streamsize(buf.size()));
        const char* p = buf.data();
        const char* end = p + in.gcount();
        while ((p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p))))) {
            ++lines;
            ++p;
        }
    }
    return lines > 0 ? lines - 1 : 0;
}

// A step's work, the file it writes, whose rows are reported and which is then deleted, and the
// final message the tool must show, null for the plain copy.
struct Step {
    const char* name;
    std::function<void()> run;
    fs::path output;
    const char* expected_message;
};

// Runs one step in this process and prints its line.
int run_step(const std::string& name, const fs::path& dir, double plain)
{
    const fs::path source = dir / "收费.csv";
    std::vector<std::string> parts;
    // The three part files main generates, the input of concat.
    for (int i = 0; i < 3; ++i)
        parts.push_back((dir / ("part" + std::to_string(i) + ".csv")).string());
    // Pauses off and dialogs silent so the seconds are the tool's alone; dialogs keeps the final
    // message checked below.
    feedback::set_fixed_pauses_enabled(false);
    bench::SilentDialogs dialogs;
    feedback::ScopedDialogService scoped(dialogs);
    const std::vector<Step> steps = {
        {"plain_copy",
         [&] {
             // Baseline: the engine reads every column as text with its header and writes it back
             // unchanged; its seconds become plain for the later steps.
             engine::Connection con;
             con.execute("COPY (SELECT * FROM read_csv(" + engine::quote_literal(source.string()) +
                         ", all_varchar = true, header = true)) TO " +
                         engine::quote_literal((dir / "plain.csv").string()) + " (FORMAT csv, HEADER true)");
         },
         dir / "plain.csv", nullptr},
        {"concat", [&] { tools::concat_csv(parts, (dir / "concat.csv").string()); }, dir / "concat.csv",
         "数据合并处理完成!"},
        {"select_data_contains",
         [&] { tools::select_csv_data(source, dir / "contains.csv", "项目名称", "包含", "项目1.5"); },
         dir / "contains.csv", "数据截取成功！"},
        {"select_data_equals",
         [&] { tools::select_csv_data(source, dir / "equals.csv", "项目编码", "等于", "X0001"); },
         dir / "equals.csv", "数据截取成功！"},
        {"select_field",
         [&] {
             tools::select_csv(source, {"患者编码", "项目编码", "收费单价", "收费数量", "收费时间"},
                               dir / "fields.csv");
         },
         dir / "fields.csv", "数据截取成功！"},
        {"rename_field", [&] { tools::rename_csv_field(source, dir / "rename.csv", "备注", "说明"); },
         dir / "rename.csv", "字段重命名成功！"},
    };
    for (const auto& step : steps) {
        if (name != step.name) continue;
        const auto t = std::chrono::steady_clock::now();
        step.run();
        const double seconds = bench::seconds_since(t);
        const double peak = bench::peak_rss_mb();
        // A tool whose final message differs from the expected one fails with exit 1, before any
        // line is printed.
        if (step.expected_message && dialogs.last_message != QString::fromUtf8(step.expected_message)) {
            std::printf("%s failed: %s\n", step.name, dialogs.last_message.toStdString().c_str());
            return 1;
        }
        std::printf("tool=%s seconds=%.2f peak_rss_mb=%.0f rows=%llu", step.name, seconds, peak,
                    (unsigned long long)data_rows(step.output));
        // plain is 0 for the copy itself, and when main could not read it, so no ratio then; 12 s
        // against 4 s prints 3.00.
        if (plain > 0) std::printf(" ratio_to_plain_copy=%.2f", seconds / plain);
        std::printf("\n");
        std::error_code ec;
        // Each output is removed at once so the outputs do not pile up on disk; errors are
        // ignored.
        fs::remove(step.output, ec);
        return 0;
    }
    // An unknown step name exits 1 with nothing printed.
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Each step runs in a fresh process of its own, so that its peak memory
    // is its own: bench_tools --step <name> <folder> <plain seconds>.
    if (argc == 5 && std::strcmp(argv[1], "--step") == 0)
        return run_step(argv[2], argv[3], std::atof(argv[4]));

    const uint64_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000000ULL;
    QTemporaryDir tmp;
    const fs::path dir = tmp.path().toStdString();
    auto t = std::chrono::steady_clock::now();
    bench::write_charge_export(dir / "收费.csv", rows);
    // Rows are split as evenly as possible, 10 rows giving 4, 3 and 3; each part starts from row 0
    // of the same deterministic stream, so concat joins three copies of the start of the export.
    for (int i = 0; i < 3; ++i)
        bench::write_charge_export(dir / ("part" + std::to_string(i) + ".csv"),
                                   rows / 3 + (uint64_t(i) < rows % 3 ? 1 : 0));
    std::printf("generated %llu rows (%.0f MB) and three parts in %.1f s\n", (unsigned long long)rows,
                fs::file_size(dir / "收费.csv") / 1e6, bench::seconds_since(t));
    std::fflush(stdout);

    int status = 0;
    double plain = 0;
    // plain_copy runs first so its seconds exist before the tools run.
    for (const char* name : {"plain_copy", "concat", "select_data_contains", "select_data_equals",
                             "select_field", "rename_field"}) {
        QProcess step;
        step.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The plain seconds reach the child as text with three decimals.
        step.start(QCoreApplication::applicationFilePath(),
                   {"--step", name, QString::fromStdString(dir.string()), QString::number(plain, 'f', 3)});
        step.waitForFinished(-1);
        const QByteArray line = step.readAllStandardOutput();
        std::fputs(line.constData(), stdout);
        std::fflush(stdout);
        // A failed child marks the run failed, but the remaining tools still run.
        if (step.exitStatus() != QProcess::NormalExit || step.exitCode() != 0) status = 1;
        if (std::strcmp(name, "plain_copy") == 0) {
            const int at = line.indexOf("seconds=");
            // The number after seconds= on the child's line; if the copy printed nothing, plain
            // stays 0.
            if (at >= 0) plain = std::atof(line.constData() + at + 8);
        }
    }
    return status;
}
