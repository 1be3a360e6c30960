// Times the charge data conversion against the engine's plain unordered
// CSV-to-Parquet copy on generated exports, stage by stage.
// Usage: bench_convert [rows ...]   (default 1000000 2000000 10000000)
#include "bench/bench_support.h"
#include "engine/connection.h"
#include "engine/sql_text.h"
#include "engine/step_pump.h"
#include "prepare/conversion.h"
#include "prepare/csv_source.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tally;

namespace {

// An order-sensitive fingerprint of a whole table.
std::string fingerprint(const std::filesystem::path& table)
{
    // Each call opens its own connection, so the fingerprint is read after the conversion that
    // wrote the table has finished with it.
    engine::Connection con;
    // The row number that `file_row_number = true` adds becomes part of `t`, so each row's hash
    // depends on its position as well as its values, and the sum changes when rows are reordered.
    // Each hash is reduced modulo 1000000007 before summing.
    auto r = con.query("SELECT count(*)::BIGINT, (sum(hash(t) % 1000000007))::VARCHAR FROM "
                       "read_parquet(?, file_row_number = true) t",
                       {con.input_path(table)});
    // The result reads "<row count>/<hash sum>", for example "1000000/…". count(*) always returns
    // exactly one row to read.
    return std::to_string(*r.int64(0, 0)) + "/" + *r.text(0, 1);
}

// The floor of reading the table: the mapped columns' records handed to the
// engine in file order, counted, nothing computed or written.
double record_read_seconds(const std::filesystem::path& source, const prepare::ColumnMapping& mapping,
                           double& cpu)
{
    engine::Connection con;
    // The clocks start before the CsvSource is built, so opening the export counts toward the
    // floor. `cpu` first holds the start value and is then turned into the difference.
    auto t = std::chrono::steady_clock::now();
    cpu = bench::process_cpu_seconds();
    prepare::CsvSource src(con, source);
    std::vector<size_t> positions;
    // Positions follow the mapping's order, so only the mapped columns are scanned.
    for (const auto& [from, to] : mapping)
        positions.push_back(src.position_of(from));
    // Counting makes the engine pull every record while computing and writing nothing.
    src.execute("SELECT count(*) FROM " + src.scan(positions), {});
    cpu = bench::process_cpu_seconds() - cpu;
    return bench::seconds_since(t);
}

double plain_copy_seconds(const std::filesystem::path& source, const std::filesystem::path& target,
                          double& cpu)
{
    engine::Connection con;
    // The setting is the shared database's: it is set back for the connections after this one.
    con.execute("SET preserve_insertion_order = false");
    auto t = std::chrono::steady_clock::now();
    cpu = bench::process_cpu_seconds();
    // all_varchar reads every column as text, so the copy does no type work.
    con.execute("COPY (SELECT * FROM read_csv(" + engine::quote_literal(source.string()) +
                ", all_varchar = true, header = true)) TO " + engine::quote_literal(target.string()) +
                " (FORMAT parquet)");
    cpu = bench::process_cpu_seconds() - cpu;
    const double seconds = bench::seconds_since(t);
    con.execute("RESET preserve_insertion_order");
    return seconds;
}

// One size: generate, convert twice (the second must give the same table),
// copy plainly, print one line per step. False when something failed.
bool run(uint64_t rows)
{
    // The temporary directory is removed when run returns, so sizes do not pile up on disk.
    QTemporaryDir tmp;
    const std::filesystem::path dir = tmp.path().toStdString();
    const auto source = dir / "住院收费.csv";
    const std::string r = "rows=" + std::to_string(rows) + " ";

    auto t = std::chrono::steady_clock::now();
    bench::write_charge_export(source, rows);
    std::printf("%sstep=generate seconds=%.2f export_mb=%.0f\n", r.c_str(), bench::seconds_since(t),
                std::filesystem::file_size(source) / 1e6);
    std::fflush(stdout);

    bench::SilentDialogs dialogs;
    feedback::ScopedDialogService scoped(dialogs);
    const prepare::ColumnMapping mapping = bench::generated_export_mapping();

    bench::reset_peak_rss();
    // Read right after the reset, this shows what the process already held before converting.
    const double rss_before = bench::peak_rss_mb();
    bench::RepaintGapMeter meter;
    t = std::chrono::steady_clock::now();
    const double cpu_before = bench::process_cpu_seconds();
    prepare::hpt_preprocessing(source, mapping, "收费数据");
    const double conversion = bench::seconds_since(t);
    const double conversion_cpu = bench::process_cpu_seconds() - cpu_before;
    // The gap and peak are taken before the second conversion and the fingerprints can raise them.
    const double gap = meter.max_gap_ms();
    const double peak = bench::peak_rss_mb();
    // Success is known only by the final message text. Any other message stops this size and makes
    // it count as failed.
    if (dialogs.last_message != QStringLiteral("数据转换处理完成！")) {
        std::printf("%sconversion failed: %s\n", r.c_str(), dialogs.last_message.toStdString().c_str());
        return false;
    }
    // Stage times are read from the first conversion's busy notice, before the second conversion
    // runs.
    const double table = dialogs.stage_seconds("导入数据并处理");
    const double meta = dialogs.stage_seconds("获取元信息");
    const double overview = dialogs.stage_seconds("制作收费总览表");
    const auto table_file = dir / "数据/住院收费.parquet";
    const std::string first = fingerprint(table_file);
    // The second conversion rewrites the same file. Equal fingerprints mean the same rows in the
    // same order.
    prepare::hpt_preprocessing(source, mapping, "收费数据");
    const bool identical = fingerprint(table_file) == first;
    double read_cpu = 0, plain_cpu = 0;
    const double read = record_read_seconds(source, mapping, read_cpu);
    const double plain = plain_copy_seconds(source, dir / "plain.parquet", plain_cpu);

    std::printf("%sstep=table_read_records seconds=%.2f cpu_seconds=%.2f\n", r.c_str(), read, read_cpu);
    std::printf("%sstep=table_read_compute_write seconds=%.2f table_mb=%.0f\n", r.c_str(), table,
                std::filesystem::file_size(table_file) / 1e6);
    std::printf("%sstep=metadata seconds=%.2f\n", r.c_str(), meta);
    std::printf("%sstep=overview seconds=%.2f\n", r.c_str(), overview);
    std::printf("%sstep=conversion seconds=%.2f cpu_seconds=%.2f peak_rss_mb=%.0f peak_before_mb=%.0f "
                "max_repaint_gap_ms=%.0f "
                "identical_twice=%s table=%s\n",
                r.c_str(), conversion, conversion_cpu, peak, rss_before, gap, identical ? "yes" : "NO",
                first.c_str());
    std::printf("%sstep=plain_copy seconds=%.2f cpu_seconds=%.2f\n", r.c_str(), plain, plain_cpu);
    // For example, a 12 s conversion against an 8 s plain copy prints 1.50.
    std::printf("%sconversion_ratio=%.2f\n", r.c_str(), conversion / plain);
    std::fflush(stdout);
    return identical;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<uint64_t> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::strtoull(argv[i], nullptr, 10));
    // An argument that is not a number parses as 0 and runs a size of 0 rows.
    if (sizes.empty()) sizes = {1000000, 2000000, 10000000};
    engine::set_fixed_pauses_enabled(false);
    bool ok = true;
    for (uint64_t rows : sizes)
        ok = run(rows) && ok;
    // Exits 1 if any size failed or converted differently the second time.
    return ok ? 0 : 1;
}
