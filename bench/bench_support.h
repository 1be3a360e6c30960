#pragma once
// Shared pieces of the benchmarks: generated exports, timing, memory, and the
// longest pause between two repaint steps.
#include "feedback/dialog_service.h"
#include "prepare/dataset_paths.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tally::bench {

// A charge export of `rows` rows: the 13 standard columns under their own
// names plus one unmapped column "备注". Deterministic, and shaped like a
// hospital's: patients stay 3 to 27 days with a few charges a day; every day
// has one bed (mostly X0001, else X0002 or X0003) and the other items
// X0004-X2999 follow a skewed frequency (the first few hundreds of thousands
// of rows at 10 M, the last a few hundred). About 1 % of the days are
// findings of the benchmark rules: a second bed charged the same day, and
// X0001 once more with quantity 2.
void write_charge_export(const std::filesystem::path& file, uint64_t rows);
// Maps each of the 13 columns of the generated export to itself.
prepare::ColumnMapping generated_export_mapping();
// The unit price every charge of a generated item carries (items X0001-X2999).
double generated_unit_price(int item);

double seconds_since(std::chrono::steady_clock::time_point start);
// CPU seconds (user + system) of the process so far, all threads.
double process_cpu_seconds();
// Peak resident memory of the process so far, in MiB.
double peak_rss_mb();
// Resets the peak (Linux: writes 5 to /proc/self/clear_refs).
void reset_peak_rss();

// Measures the longest gap between two repaint steps while alive.
class RepaintGapMeter {
  public:
    RepaintGapMeter();
    ~RepaintGapMeter();
    double max_gap_ms() const { return max_gap_ms_; }
    void restart();

  private:
    std::chrono::steady_clock::time_point last_;
    double max_gap_ms_ = 0;
};

// A stage text of a busy notice and when it was shown.
struct StageMark {
    std::string text;
    std::chrono::steady_clock::time_point at;
};

// A dialog service that shows nothing and answers every question with yes.
// It keeps the busy notices' stage texts with their times, so a benchmark can
// tell how long each stage of an operation took.
class SilentDialogs : public feedback::DialogService {
  public:
    void message(const QString& text) override;
    void message_without_waiting(const QString& text) override { message(text); }
    void close_messages_without_waiting(const QString&) override {}
    bool question(const QString&) override { return true; }
    std::unique_ptr<feedback::BusyNotice> busy_notice(const QString& first_text) override;
    std::unique_ptr<feedback::ProgressReporter> progress_window() override;
    void process_events() override;
    QString last_message;
    std::vector<StageMark> stages;
    // The seconds from the stage whose text contains `text` to the next stage
    // (or the closing message); 0 when there was no such stage.
    double stage_seconds(const std::string& text) const;

  private:
    std::chrono::steady_clock::time_point message_at_;
};

} // namespace tally::bench
