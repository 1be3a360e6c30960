// Times the charge data conversion against the engine's plain CSV-to-Parquet
// copy on a generated export.  Usage: bench_convert [rows]   (default 10000000)
#include "bench/bench_support.h"
#include "engine/connection.h"
#include "engine/sql_text.h"
#include "engine/step_pump.h"
#include "prepare/conversion.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace tally;

namespace {

// An order-sensitive fingerprint of a whole table.
std::string fingerprint(const std::filesystem::path& table)
{
    engine::Connection con;
    auto r = con.query("SELECT count(*)::BIGINT, (sum(hash(t) % 1000000007))::VARCHAR FROM "
                       "read_parquet(?, file_row_number = true) t",
                       {con.input_path(table)});
    return std::to_string(*r.int64(0, 0)) + "/" + *r.text(0, 1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const uint64_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000000ULL;
    QTemporaryDir tmp;
    const std::filesystem::path dir = tmp.path().toStdString();
    const auto source = dir / "住院收费.csv";

    auto t = std::chrono::steady_clock::now();
    bench::write_charge_export(source, rows);
    std::printf("generated %llu rows (%.0f MB) in %.1f s\n", (unsigned long long)rows,
                std::filesystem::file_size(source) / 1e6, bench::seconds_since(t));

    engine::set_fixed_pauses_enabled(false);
    bench::SilentDialogs dialogs;
    feedback::ScopedDialogService scoped(dialogs);
    const prepare::ColumnMapping mapping = bench::generated_export_mapping();

    bench::reset_peak_rss();
    const double rss_before = bench::peak_rss_mb();
    bench::RepaintGapMeter meter;
    t = std::chrono::steady_clock::now();
    prepare::hpt_preprocessing(source, mapping, "收费数据");
    const double conversion = bench::seconds_since(t);
    const double gap = meter.max_gap_ms();
    const double peak = bench::peak_rss_mb();
    if (dialogs.last_message != QStringLiteral("数据转换处理完成！")) {
        std::printf("conversion failed: %s\n", dialogs.last_message.toStdString().c_str());
        return 1;
    }
    const auto table = dir / "数据/住院收费.parquet";
    const std::string first = fingerprint(table);
    prepare::hpt_preprocessing(source, mapping, "收费数据");
    const bool identical = fingerprint(table) == first;

    double plain = 0;
    {
        engine::Connection con;
        con.execute("SET preserve_insertion_order = false");
        t = std::chrono::steady_clock::now();
        con.execute("COPY (SELECT * FROM read_csv(" + engine::quote_literal(source.string()) +
                    ", all_varchar = true, header = true)) TO " + engine::quote_literal((dir / "plain.parquet").string()) +
                    " (FORMAT parquet)");
        plain = bench::seconds_since(t);
    }
    std::printf("rows in table: %s, converting twice gives identical tables: %s, peak before conversion %.0f MB\n",
                first.c_str(), identical ? "yes" : "NO", rss_before);
    std::printf("conversion_seconds=%.2f plain_copy_seconds=%.2f conversion_ratio=%.2f peak_rss_mb=%.0f "
                "max_repaint_gap_ms=%.0f\n",
                conversion, plain, conversion / plain, peak, gap);
    return identical ? 0 : 1;
}
