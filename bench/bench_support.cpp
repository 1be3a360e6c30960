/*
 * Generates the deterministic charge exports the benchmarks read, and supplies the timing, CPU and
 * peak-memory probes and a dialog service that shows nothing. Every random choice of the generator
 * comes from mix applied to a patient, day or row number, so the same row count writes the same
 * file each time. Rows are built in one buffer that is written out in chunks of about 7 MiB.
 * SilentDialogs hands out notices that record each stage text with its time, and stage_seconds
 * later measures a stage up to the next mark or the final message; RepaintGapMeter hooks the
 * repaint observer while it lives.
 */
#include "bench/bench_support.h"

#include "feedback/step_pump.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <sys/resource.h>

namespace tally::bench {

namespace {
// Pure bit mixer: xor-shifts and multiplications turn consecutive inputs into unrelated 64-bit
// values, so no generator state has to be carried between rows.
uint64_t mix(uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

const char* const kSurnames[] = {"张", "李", "王", "赵", "刘", "陈", "杨", "黄", "周", "吴"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳"};
} // namespace

prepare::ColumnMapping generated_export_mapping()
{
    prepare::ColumnMapping mapping;
    for (const char* c : {"患者编码", "患者姓名", "患者性别", "患者年龄", "项目编码", "项目名称", "收费单价",
                          "收费数量", "收费金额", "收费时间", "收费科室", "入院时间", "出院时间"})
        mapping.push_back({c, c});
    prepare::sort_mapping(mapping);
    return mapping;
}

// Recomputes the same price write_charge_export derives, mix(item) % 50000 + 1 cents, so 0.01 to
// 500.00; e.g. a remainder of 12344 gives 123.45.
double generated_unit_price(int item)
{
    return double(int(mix(item) % 50000) + 1) / 100.0;
}

namespace {

// Codes X0004-X2999 by rank: a Zipf-like frequency, so that the first few
// have hundreds of thousands of rows at 10 M and the last a few hundred.
class TailCodes {
  public:
    // Cumulative weights 1/(r+3) over the 2996 ranks, normalised so the last entry is 1; rank 0
    // weighs 1/3 and the last 1/2998, about a thousand times less.
    TailCodes()
    {
        double sum = 0;
        for (int r = 0; r < kTail; ++r)
            cumulative_[size_t(r)] = sum += 1.0 / (r + 3);
        for (double& c : cumulative_)
            c /= sum;
    }
    int pick(uint64_t h) const
    {
        // The top 53 bits of h make a uniform u in [0,1); the first rank whose cumulative weight
        // exceeds u wins, and the clamp covers a u at or past the final entry. Rank plus 4 gives
        // items 4 to 2999.
        const double u = double(h >> 11) / double(1ull << 53);
        const auto it = std::upper_bound(cumulative_.begin(), cumulative_.end(), u);
        return kFirstTail + int(std::min<size_t>(size_t(it - cumulative_.begin()), kTail - 1));
    }

  private:
    static constexpr int kFirstTail = 4, kTail = 3000 - kFirstTail;
    std::array<double, kTail> cumulative_{};
};

// The 28-day months keep the generator simple; every date is valid.
void append_time(std::string& out, uint64_t day, int hh, int mm, int ss)
{
    // Month is 1 + day/28 % 12 and day of month 1 + day%28: day 27 is 01-28, day 28 is 02-01, and
    // day 336 wraps back to 01-01.
    char t[32];
    std::snprintf(t, sizeof t, "2024-%02d-%02d %02d:%02d:%02d", 1 + int(day / 28 % 12), 1 + int(day % 28), hh,
                  mm, ss);
    out += t;
}

} // namespace

void write_charge_export(const std::filesystem::path& file, uint64_t rows)
{
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + file.string());
    // Built once for all calls, since its table depends on nothing.
    static const TailCodes tail;
    std::string buf;
    buf.reserve(8 << 20);
    // Fourteen header names; the last, 备注, is unmapped and each row's value there is 备注 followed
    // by the row number modulo 7.
    buf +=
        "患者编码,患者姓名,患者性别,患者年龄,项目编码,项目名称,收费单价,收费数量,收费金额,收费时间,收费科室,"
        "入院时间,出院时间,备注\n";
    uint64_t i = 0;
    std::string prefix, suffix;
    // Appends one line and counts it in i; once rows lines exist it does nothing, which lets the
    // loops stop mid-day. The amount is price times quantity in cents: 12345 cents times 2 prints
    // 246.90.
    auto row = [&](int item, int qty, uint64_t day, int hh, int mm, int ss) {
        if (i >= rows) return;
        const int price_cents = int(mix(item) % 50000) + 1;
        char mid[160];
        int n = std::snprintf(mid, sizeof mid, "X%04d,项目%04d,%d.%02d,%d,%d.%02d,", item, item,
                              price_cents / 100, price_cents % 100, qty, price_cents * qty / 100,
                              price_cents * qty % 100);
        buf += prefix;
        buf.append(mid, size_t(n));
        append_time(buf, day, hh, mm, ss);
        buf += suffix;
        buf += std::to_string(i % 7);
        buf += '\n';
        ++i;
        // Flushed after a row takes the buffer past 7 MiB, leaving room in the 8 MiB reserved.
        if (buf.size() > (7 << 20)) {
            std::fwrite(buf.data(), 1, buf.size(), f);
            buf.clear();
        }
    };
    // Patients are numbered from 0 until enough rows exist; hp fixes each patient's name, sex, age
    // 0 to 89, ward and first day 0 to 299.
    for (uint64_t patient = 0; i < rows; ++patient) {
        const uint64_t hp = mix(patient + 7);
        // Stays of 3 to 27 days, admitted at 08:00, discharged at 10:30.
        const uint64_t first_day = hp % 300, stay = 3 + (hp >> 12) % 25;
        char p[160];
        std::snprintf(p, sizeof p, "ZY%08llu,%s%s%s,%s,%d,", (unsigned long long)patient, kSurnames[hp % 10],
                      kGiven[(hp >> 8) % 12], kGiven[(hp >> 16) % 12], (hp & 1) ? "男" : "女", int(hp % 90));
        // The patient's fields before the item and after the time are formatted once here and
        // copied into every row of the stay.
        prefix = p;
        suffix = ",科室" + std::to_string(10 + hp % 20) + ",";
        append_time(suffix, first_day, 8, 0, 0);
        suffix += ',';
        // Discharge is the last day of the stay, first_day + stay - 1: day 10 with a stay of 3
        // ends on day 12.
        append_time(suffix, first_day + stay - 1, 10, 30, 0);
        suffix += ",备注";
        for (uint64_t d = 0; d < stay && i < rows; ++d) {
            const uint64_t day = first_day + d, hd = mix(patient * 64 + d + 1);
            // Each day one bed: X0001, or X0002 / X0003 instead. On about one
            // day in a hundred a second bed is charged as well (the duplicate
            // check's findings, four in five within the same hour), and on
            // about one in a hundred X0001 is charged once more with quantity
            // 2 (over a limit of 2 a day).
            const int bed = hd % 100 < 85 ? 1 : hd % 100 < 95 ? 2 : 3;
            // Hour, minute, second and the two one-in-a-hundred draws take different bit ranges of
            // hd, so they vary independently.
            const int hour = int((hd >> 8) % 24), minute = int((hd >> 16) % 60);
            row(bed, 1, day, hour, minute, int((hd >> 24) % 60));
            if ((hd >> 32) % 100 == 0) {
                const int other = bed == 1 ? 2 + int((hd >> 40) & 1) : 1;
                // The moved hour is (hour + 1 + k) % 24 with k from 0 to 22, so it never equals
                // hour; hour 23 with k 0 gives 0.
                const int h2 = (hd >> 44) % 5 == 0 ? (hour + 1 + int((hd >> 48) % 23)) % 24 : hour;
                row(other, 1, day, h2, int((hd >> 52) % 60), int((hd >> 58) % 60));
            }
            // Uses remainder 1, not 0, so this draw is separate from the second-bed draw, and only
            // on X0001 days.
            if ((hd >> 36) % 100 == 1 && bed == 1) row(1, 2, day, int((hd >> 50) % 24), 30, 0);
            // Then one to seven charges of the other items.
            const int others = 1 + int((hd >> 4) % 7);
            for (int k = 0; k < others && i < rows; ++k) {
                // Keyed on the row counter i, so each extra charge draws afresh; quantity is 1 in
                // seven of ten cases, else 1 to 5.
                const uint64_t h = mix(i + 1);
                const int qty = int((h >> 56) % 10) < 7 ? 1 : 1 + int((h >> 60) % 5);
                row(tail.pick(h), qty, day, int((h >> 20) % 24), int((h >> 28) % 60), int((h >> 36) % 60));
            }
        }
    }
    std::fwrite(buf.data(), 1, buf.size(), f);
    // A failing close throws the same error as a failed open.
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + file.string());
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double process_cpu_seconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // User and system time, with microseconds scaled to seconds.
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double peak_rss_mb()
{
    // VmHWM follows clear_refs resets; ru_maxrss does not.
    std::ifstream in("/proc/self/status");
    std::string key;
    // Reads the key token of each status line until VmHWM:, whose value is in kB, skipping the
    // rest of other lines; without that file it falls back to ru_maxrss, taken as kB.
    while (in >> key) {
        if (key == "VmHWM:") {
            double kb;
            in >> kb;
            return kb / 1024.0;
        }
        std::string rest;
        std::getline(in, rest);
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024.0;
}

void reset_peak_rss()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

RepaintGapMeter::RepaintGapMeter()
{
    // last_ is set before the observer is installed, so the first gap counts from construction.
    restart();
    // The observer captures this; the destructor installs an empty one so it is not called after
    // the meter is gone.
    feedback::set_repaint_observer([this] {
        auto now = std::chrono::steady_clock::now();
        double gap = std::chrono::duration<double, std::milli>(now - last_).count();
        if (gap > max_gap_ms_) max_gap_ms_ = gap;
        last_ = now;
    });
}

RepaintGapMeter::~RepaintGapMeter()
{
    feedback::set_repaint_observer({});
}

void RepaintGapMeter::restart()
{
    last_ = std::chrono::steady_clock::now();
    max_gap_ms_ = 0;
}

namespace {
class SilentNotice : public feedback::BusyNotice {
  public:
    SilentNotice(std::vector<StageMark>& stages, const QString& first_text) : stages_(stages)
    {
        // The opening text is recorded as a stage at construction; stages_ is the SilentDialogs
        // vector, which must outlive the notice.
        update_message(first_text);
    }
    void update_message(const QString& text) override
    {
        stages_.push_back({text.toStdString(), std::chrono::steady_clock::now()});
    }
    void close() override {}

  private:
    std::vector<StageMark>& stages_;
};
class SilentProgress : public feedback::ProgressReporter {
  public:
    void show() override {}
    void update_progress(const QString&, double, const QString&) override {}
    // Never asks to stop, so operations run to their end.
    bool is_stop() const override { return false; }
    void close() override {}
};
} // namespace

void SilentDialogs::message(const QString& text)
{
    last_message = text;
    // This time closes the last stage in stage_seconds.
    message_at_ = std::chrono::steady_clock::now();
}

std::unique_ptr<feedback::BusyNotice> SilentDialogs::busy_notice(const QString& first_text)
{
    // Each new notice clears earlier stages, so stage_seconds covers only the latest operation.
    stages.clear();
    return std::make_unique<SilentNotice>(stages, first_text);
}

double SilentDialogs::stage_seconds(const std::string& text) const
{
    // The first stage containing text lasts until the next mark, or the last one until the latest
    // message: stages at 0 s and 4 s and a message at 9 s give the second stage 5 s.
    for (size_t i = 0; i < stages.size(); ++i) {
        if (stages[i].text.find(text) == std::string::npos) continue;
        const auto end = i + 1 < stages.size() ? stages[i + 1].at : message_at_;
        return std::chrono::duration<double>(end - stages[i].at).count();
    }
    return 0;
}
std::unique_ptr<feedback::ProgressReporter> SilentDialogs::progress_window()
{
    return std::make_unique<SilentProgress>();
}
// Processing events is a repaint step too: measure it like the engine's.
void SilentDialogs::process_events()
{
    feedback::repaint_step();
}

} // namespace tally::bench
