// Times the program's side of Access to CSV: a table streamed as the reader
// program sends it (through a pipe, from another thread here) and written
// to CSV, against writing the same rows to CSV directly.
// Usage: bench_access_stream [rows] (default 5000000). One line per way:
//   way=<name> seconds=<s> stream_mb=<m> csv_mb=<m> peak_rss_mb=<m>
#include "bench/bench_support.h"
#include "io/csv_writer.h"
#include "tools/access_stream.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

using namespace tally;
namespace fs = std::filesystem;

namespace {

// Ten columns; kColumns.size() sizes every row buffer, so fill_row must set exactly this many
// fields.
const std::vector<std::string> kColumns = {"患者编码", "住院号",   "项目编码", "项目名称", "收费时间",
                                           "收费单价", "收费数量", "收费金额", "科室",     "备注"};

// The fields of row i, as the reader would send them (nullopt: empty).
void fill_row(uint64_t i, std::vector<std::string>& f)
{
    f[0] = "P" + std::to_string(i % 100000);
    f[1] = std::to_string(200000 + i % 50000);
    f[2] = "X" + std::to_string(i % 3000);
    f[3] = "项目" + std::to_string(i % 3000) + "号，规格 " + std::to_string(i % 7);
    f[4] = "2024-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10) + " 08:30:00";
    f[5] = std::to_string(i % 500) + ".5000";
    f[6] = std::to_string(1 + i % 4);
    f[7] = std::to_string((i % 500) * (1 + i % 4)) + ".0000";
    f[8] = "内科";
    // Two of every three rows have an empty note, which both ways write as a null field.
    f[9] = i % 3 ? "" : "夜间";
}

} // namespace

int main(int argc, char** argv)
{
    // An argument that does not parse as a number gives 0 rows.
    const uint64_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 5000000;
    QTemporaryDir tmp;
    const fs::path dir = tmp.path().toStdString();
    std::vector<std::string> f(kColumns.size());

    // The direct way runs first, and its block destroys the writer before the time is read, so the
    // close is included in the timing.
    auto start = std::chrono::steady_clock::now();
    {
        io::CsvWriter out(dir / "direct.csv", kColumns);
        for (uint64_t i = 0; i < rows; ++i) {
            fill_row(i, f);
            for (size_t c = 0; c < f.size(); ++c)
                f[c].empty() ? out.add_null() : out.add_text(f[c]);
            out.end_row();
        }
        out.commit();
    }
    const double direct = bench::seconds_since(start);
    // Sizes are in MiB: the byte count divided by 1 << 20, which is 1048576.
    const double csv_mb = double(fs::file_size(dir / "direct.csv")) / (1 << 20);
    std::printf("way=direct seconds=%.2f stream_mb=0 csv_mb=%.1f peak_rss_mb=%.0f\n", direct, csv_mb,
                bench::peak_rss_mb());

    int fds[2];
    if (::pipe(fds) != 0) return 1;
    // Peak memory is reset so the streamed figure does not include the direct run.
    bench::reset_peak_rss();
    start = std::chrono::steady_clock::now();
    uint64_t stream_bytes = 0;
    // This thread plays the reader program: it writes to the pipe's write end and closes it when
    // done, which makes the read loop below see zero and stop.
    std::thread reader([&] {
        std::vector<std::string> g(kColumns.size());
        tools::AccessStreamWriter w(fds[1]);
        w.begin_table("收费明细");
        w.columns(kColumns);
        for (uint64_t i = 0; i < rows; ++i) {
            fill_row(i, g);
            w.begin_row();
            for (const auto& v : g)
                v.empty() ? w.null_field() : w.text_field(v);
            w.end_row();
        }
        w.end_table();
        w.done();
        ::close(fds[1]);
    });
    std::unique_ptr<io::CsvWriter> out;
    tools::AccessTableSink sink;
    // The output file opens only when the column names arrive, so row and end_table rely on
    // columns having been called first.
    sink.columns = [&](const std::vector<std::string>& names) {
        out = std::make_unique<io::CsvWriter>(dir / "streamed.csv", names);
    };
    sink.row = [&](const std::vector<std::optional<std::string_view>>& fields) {
        for (const auto& v : fields)
            v ? out->add_text(*v) : out->add_null();
        out->end_row();
    };
    sink.end_table = [&] { out->commit(); };
    tools::AccessStreamParser parser(sink);
    // Reads in 256 KiB chunks, so the parser is fed pieces whose boundaries can cut rows anywhere.
    std::vector<char> buf(256u << 10);
    for (ssize_t n; (n = ::read(fds[0], buf.data(), buf.size())) > 0;) {
        stream_bytes += uint64_t(n);
        // A chunk the parser refuses ends the benchmark with status 1.
        if (!parser.feed(buf.data(), size_t(n))) return 1;
    }
    reader.join();
    ::close(fds[0]);
    // finish must also succeed before the streamed result is printed.
    if (!parser.finish()) return 1;
    std::printf("way=streamed seconds=%.2f stream_mb=%.1f csv_mb=%.1f peak_rss_mb=%.0f\n",
                bench::seconds_since(start), double(stream_bytes) / (1 << 20),
                double(fs::file_size(dir / "streamed.csv")) / (1 << 20), bench::peak_rss_mb());
    return 0;
}
