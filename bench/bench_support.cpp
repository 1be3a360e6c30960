#include "bench/bench_support.h"

#include "engine/step_pump.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <sys/resource.h>

namespace tally::bench {

namespace {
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

double generated_unit_price(int item)
{
    return double(int(mix(item) % 50000) + 1) / 100.0;
}

void write_charge_export(const std::filesystem::path& file, uint64_t rows)
{
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + file.string());
    std::string buf;
    buf.reserve(8 << 20);
    buf +=
        "患者编码,患者姓名,患者性别,患者年龄,项目编码,项目名称,收费单价,收费数量,收费金额,收费时间,收费科室,"
        "入院时间,出院时间,备注\n";
    char line[512];
    for (uint64_t i = 0; i < rows; ++i) {
        const uint64_t patient = i / 40, h = mix(i + 1), hp = mix(patient + 7);
        // One patient in ten gets the items X0001, X0002 and X0003 at the same
        // second: charges that the duplicate check finds in every unit.
        const bool together = patient % 10 == 0 && i % 40 < 3;
        const int item = together ? int(i % 40) + 1 : int(h % 3000);
        const int price_cents = int(mix(item) % 50000) + 1;
        const int qty = int((h >> 20) % 5) + 1;
        const uint64_t day = hp % 300, stay = (hp >> 12) % 20;
        const uint64_t t = day * 86400 + ((together ? hp : h) >> 32) % (stay * 86400 + 86400);
        const int dd = int(t / 86400), hh = int(t / 3600 % 24), mm = int(t / 60 % 60), ss = int(t % 60);
        // Months of 28 days keep the generator simple; every date is valid.
        int n = std::snprintf(
            line, sizeof line,
            "ZY%08llu,%s%s%s,%s,%d,X%04d,项目%04d,%d.%02d,%d,%d.%02d,2024-%02d-%02d %02d:%02d:%02d,科室%02d,"
            "2024-%02d-%02d 08:00:00,2024-%02d-%02d 10:30:00,备注%d\n",
            (unsigned long long)patient, kSurnames[hp % 10], kGiven[(hp >> 8) % 12], kGiven[(hp >> 16) % 12],
            (hp & 1) ? "男" : "女", int(hp % 90), item, item, price_cents / 100, price_cents % 100, qty,
            price_cents * qty / 100, price_cents * qty % 100, 1 + dd / 28 % 12, 1 + dd % 28, hh, mm, ss,
            int(hp % 20), 1 + int(day / 28 % 12), 1 + int(day % 28), 1 + int((day + stay) / 28 % 12),
            1 + int((day + stay) % 28), int(i % 7));
        buf.append(line, size_t(n));
        if (buf.size() > (7 << 20)) {
            std::fwrite(buf.data(), 1, buf.size(), f);
            buf.clear();
        }
    }
    std::fwrite(buf.data(), 1, buf.size(), f);
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + file.string());
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double peak_rss_mb()
{
    // VmHWM follows clear_refs resets; ru_maxrss does not.
    std::ifstream in("/proc/self/status");
    std::string key;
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
    restart();
    engine::set_repaint_observer([this] {
        auto now = std::chrono::steady_clock::now();
        double gap = std::chrono::duration<double, std::milli>(now - last_).count();
        if (gap > max_gap_ms_) max_gap_ms_ = gap;
        last_ = now;
    });
}

RepaintGapMeter::~RepaintGapMeter()
{
    engine::set_repaint_observer({});
}

void RepaintGapMeter::restart()
{
    last_ = std::chrono::steady_clock::now();
    max_gap_ms_ = 0;
}

namespace {
class SilentNotice : public feedback::BusyNotice {
  public:
    explicit SilentNotice(std::vector<StageMark>& stages) : stages_(stages) {}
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
    bool is_stop() const override { return false; }
    void close() override {}
};
} // namespace

void SilentDialogs::message(const QString& text)
{
    last_message = text;
    message_at_ = std::chrono::steady_clock::now();
}

std::unique_ptr<feedback::BusyNotice> SilentDialogs::busy_notice()
{
    stages.clear();
    return std::make_unique<SilentNotice>(stages);
}

double SilentDialogs::stage_seconds(const std::string& text) const
{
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
    engine::repaint_step();
}

} // namespace tally::bench
