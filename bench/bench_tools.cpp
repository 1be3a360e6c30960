// Times the table tools against the engine's plain CSV-to-CSV copy of the
// same rows, on a generated charge export.  Usage: bench_tools [rows]
// (default 10000000). One line per tool:
//   tool=<name> seconds=<s> peak_rss_mb=<m> rows=<rows written>
#include "bench/bench_support.h"
#include "engine/connection.h"
#include "engine/sql_text.h"
#include "engine/step_pump.h"
#include "tools/table_tools.h"

#include <QCoreApplication>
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

struct Step {
    const char* name;
    std::function<void()> run;
    fs::path output;
    const char* expected_message;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const uint64_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000000ULL;
    QTemporaryDir tmp;
    const fs::path dir = tmp.path().toStdString();
    const fs::path source = dir / "收费.csv";

    auto t = std::chrono::steady_clock::now();
    bench::write_charge_export(source, rows);
    std::vector<std::string> parts;
    for (int i = 0; i < 3; ++i) {
        const fs::path part = dir / ("part" + std::to_string(i) + ".csv");
        bench::write_charge_export(part, rows / 3 + (uint64_t(i) < rows % 3 ? 1 : 0));
        parts.push_back(part.string());
    }
    std::printf("generated %llu rows (%.0f MB) and three parts in %.1f s\n", (unsigned long long)rows,
                fs::file_size(source) / 1e6, bench::seconds_since(t));

    engine::set_fixed_pauses_enabled(false);
    bench::SilentDialogs dialogs;
    feedback::ScopedDialogService scoped(dialogs);

    const std::vector<Step> steps = {
        {"plain_copy",
         [&] {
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
        {"select_data_equals", [&] { tools::select_csv_data(source, dir / "equals.csv", "项目编码", "等于", "X0001"); },
         dir / "equals.csv", "数据截取成功！"},
        {"select_field",
         [&] { tools::select_csv(source, {"患者编码", "项目编码", "收费单价", "收费数量", "收费时间"}, dir / "fields.csv"); },
         dir / "fields.csv", "数据截取成功！"},
        {"rename_field", [&] { tools::rename_csv_field(source, dir / "rename.csv", "备注", "说明"); },
         dir / "rename.csv", "字段重命名成功！"},
    };

    int status = 0;
    double plain = 0;
    for (const auto& step : steps) {
        dialogs.last_message.clear();
        bench::reset_peak_rss();
        t = std::chrono::steady_clock::now();
        step.run();
        const double seconds = bench::seconds_since(t);
        const double peak = bench::peak_rss_mb();
        if (step.expected_message && dialogs.last_message != QString::fromUtf8(step.expected_message)) {
            std::printf("%s failed: %s\n", step.name, dialogs.last_message.toStdString().c_str());
            status = 1;
            continue;
        }
        if (!step.expected_message) plain = seconds;
        std::printf("tool=%s seconds=%.2f peak_rss_mb=%.0f rows=%llu", step.name, seconds, peak,
                    (unsigned long long)data_rows(step.output));
        if (step.expected_message && plain > 0) std::printf(" ratio_to_plain_copy=%.2f", seconds / plain);
        std::printf("\n");
        std::fflush(stdout);
        std::error_code ec;
        fs::remove(step.output, ec);
    }
    return status;
}
