// Every check, batch and analysis and the extraction under a low memory limit
// of the engine: on a table of two million rows they spill what does not fit
// and write exactly the files they write with the machine's limit. A full
// disk under the engine's temporary folder ends the step with a message that
// names the cause and the folder, and leaves no result of the failed rule.
#include "app/batch_rules.h"
#include "checks/consumables_analysis.h"
#include "checks/duplicate_charge.h"
#include "checks/higher_price.h"
#include "checks/over_limit.h"
#include "e2e/rule_workbook.h"
#include "engine/connection.h"
#include "engine/memory_limit.h"
#include "feedback/step_pump.h"
#include "prepare/extract_rows.h"
#include "support/full_folder.h"
#include "support/prepared_table.h"
#include "support/recording_dialog_service.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>

using namespace tally;
using namespace tally::test;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kRows = 2000000;
constexpr uint64_t kLowLimit = 256ull << 20;

// Every file below a folder, by its path under it, with its bytes.
std::map<std::string, std::string> files_below(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(folder, ec))
        if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = read_file(e.path());
    return files;
}

QString qs(const fs::path& p)
{
    return QString::fromStdString(p.string());
}

// The project every step reads: a charge table, a second charge set, a
// consumables table, a standard price list and two rule workbooks.
class LowMemory : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        feedback::set_fixed_pauses_enabled(false);
        dir_ = new TempDir;
        const fs::path project = dir_->path();
        table_ = make_generated_charge_table(project, "住院", kRows);
        other_ = make_generated_charge_table(project, "门诊", kRows / 4);
        stock_ = make_generated_consumables_table(project, "耗材", kRows / 2);
        std::vector<std::vector<Cell>> prices;
        for (int item = 1; item <= 63; ++item) {
            char code[8];
            std::snprintf(code, sizeof code, "X%04d", item);
            prices.push_back({item % 3 == 0 ? "1.5" : "900", code, std::string("项目") + (code + 1)});
        }
        standard_ = make_standard_table(project, "标准", prices);
        write_rule_workbook(project / "重复规则.xlsx",
                            {{"X0001", "X0002 X0003", "天", "床位", "床位二 床位三"},
                             {"X0001", "X0002", "时", "床位", "床位二"},
                             {"X0004", "X0005 X0006", "秒", "甲", "乙 丙"},
                             {"X0010", "X0011", "天", "丁", "戊"}});
        write_rule_workbook(project / "超限规则.xlsx",
                            {{"X0001", "天", "收费数量", "1", "床位"},
                             {"X0001", "时", "收费金额", "100", "床位"},
                             {"X0004", "天", "阶梯收费", "1=10, 2=20, 更多=30", "甲"},
                             {"X0007", "完整期间", "收费数量", "住院天数*1", "庚"}});
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void TearDown() override { engine::set_operation_memory_limit(0); }

    static fs::path results() { return dir_->path() / "检查结果"; }
    static void duplicate_batch()
    {
        app::hpt_multi_dup_request(
            {{"dataFile", qs(table_)}, {"stdFile", qs(dir_->path() / "重复规则.xlsx")}});
    }
    static void over_limit_batch()
    {
        app::hpt_multi_more_request(
            {{"dataFile", qs(table_)}, {"stdFile", qs(dir_->path() / "超限规则.xlsx")}});
    }

    // What the step writes and shows, with the engine's limit at `limit`
    // (0: the machine's).
    struct Outcome {
        std::map<std::string, std::string> files;
        std::vector<std::string> messages;
        int open_windows = 0;
    };
    static Outcome run(const std::function<void()>& step, uint64_t limit)
    {
        engine::set_operation_memory_limit(limit);
        std::error_code ec;
        fs::remove_all(results(), ec);
        feedback::RecordingDialogService dialogs;
        feedback::ScopedDialogService scoped(dialogs);
        step();
        return {files_below(results()), dialogs.messages(), dialogs.open_windows()};
    }

    static TempDir* dir_;
    static fs::path table_, other_, stock_, standard_;
};

TempDir* LowMemory::dir_ = nullptr;
fs::path LowMemory::table_, LowMemory::other_, LowMemory::stock_, LowMemory::standard_;

TEST_F(LowMemory, EveryStepWritesWhatItWritesWithTheMachinesLimit)
{
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"duplicates by day",
         [] {
             checks::hpt_duplicate_payment("X0001", {"X0002", "X0003"}, "天", table_);
         }},
        {"duplicates by hour", [] { checks::hpt_duplicate_payment("X0001", {"X0002"}, "时", table_); }},
        {"over the limit by day",
         [] {
             checks::hpt_more_payment("X0001", table_, {"天", "收费数量", "1"});
         }},
        {"over the limit by hour",
         [] {
             checks::hpt_more_payment("X0001", table_, {"时", "收费金额", "100"});
         }},
        {"over the limit of the stay",
         [] {
             checks::hpt_more_payment("X0001", table_, {"完整期间", "收费数量", "住院天数*1"});
         }},
        {"higher price", [] { checks::hpt_higher_price(table_, standard_, ""); }},
        {"duplicate batch", duplicate_batch},
        {"over-limit batch", over_limit_batch},
        {"consumables analysis",
         [] {
             checks::hpt_mtl({table_.string(), other_.string()}, stock_.string());
         }},
        {"extraction by code", [] { prepare::hpt_get(table_, "项目编码", "X0001"); }},
        {"extraction by pattern", [] { prepare::hpt_get(table_, "项目名称", "项目000[4-6]"); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        const Outcome usual = run(step, 0);
        const Outcome low = run(step, kLowLimit);
        ASSERT_FALSE(usual.files.empty());
        EXPECT_EQ(low.messages, usual.messages);
        EXPECT_EQ(low.files.size(), usual.files.size());
        for (const auto& [file, bytes] : usual.files) {
            SCOPED_TRACE(file);
            const auto it = low.files.find(file);
            ASSERT_NE(it, low.files.end());
            EXPECT_TRUE(it->second == bytes);
        }
    }
    // The steps above ran under the low limit: a new connection has it, with
    // a thread per 128 MiB.
    engine::set_operation_memory_limit(kLowLimit);
    engine::Connection con;
    EXPECT_EQ(*con.query("SELECT current_setting('memory_limit')").text(0, 0), "256.0 MiB");
    EXPECT_EQ(*con.query("SELECT current_setting('threads')::VARCHAR").text(0, 0), "2");
}

TEST_F(LowMemory, AFullTemporaryFolderEndsTheStepWithItsCause)
{
    TempDir spill;
    FullFolder full(spill.path() / "tmp", 1 << 20);
    if (!full.ok()) GTEST_SKIP() << "a small file system cannot be mounted here";
    // The engine's temporary folder goes where TMPDIR says when its database
    // opens, and a limit not used before opens a new one.
    TemporaryFolderAt temporary(full.path());

    // The batches copy the rows of their codes into the engine's temporary
    // folder. (engine tests show the same for the engine's own temporary files.)
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"duplicate batch", duplicate_batch},
        {"over-limit batch", over_limit_batch},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        const Outcome out = run(step, kLowLimit - (16ull << 20));
        ASSERT_EQ(out.messages.size(), 1u);
        const std::string& text = out.messages[0];
        EXPECT_NE(text.find("计算所需的临时文件无法写入 " + full.path().string() + "/tally-engine-"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(": 磁盘空间不足"), std::string::npos) << text;
        EXPECT_TRUE(out.files.empty()) << out.files.begin()->first;
        EXPECT_EQ(out.open_windows, 0);
    }
}

} // namespace
