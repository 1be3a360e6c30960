/*
 * Exercises the higher-price check hpt_higher_price, which reads a charge table and a standard
 * price table that run builds in one TempDir. The tests inspect the recorded dialogs and the CSV
 * names under 检查结果/提高标准/收费. An empty item code checks all items, and a code asks for one item. The
 * HigherPrice fixture installs its RecordingDialogService for the whole test and turns fixed
 * pauses off. Tests with several cases therefore clear the recording and swap dir_ with a fresh
 * TempDir around each case.
 */
#include "checks/higher_price.h"
#include "feedback/step_pump.h"
#include "prepare/meta_file.h"
#include "support/prepared_table.h"
#include "support/recording_dialog_service.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <set>

using namespace tally;
using tally::test::Cell;
using V = std::vector<std::string>;

namespace {

const V kChargeColumns = {"患者姓名", "收费单价", "收费数量", "项目名称", "项目编码", "日期"};

// Rows follow kChargeColumns; the quantity defaults to 2, which multiplies into 多收金额.
std::vector<Cell> charge(const std::string& code, const std::string& price, Cell qty = "2")
{
    return {"张三", price, qty, "收费名" + code, code, "2024-01-01"};
}

// Cells are in the order price, code, name, as passed to make_standard_table.
std::vector<Cell> standard(const std::string& price, const std::string& code, Cell name)
{
    return {price, code, name};
}

class HigherPrice : public ::testing::Test {
  protected:
    // scoped_ is declared after dialogs_, so it is built from a live recorder and destroyed before
    // it.
    HigherPrice() : scoped_(dialogs_) { feedback::set_fixed_pauses_enabled(false); }
    ~HigherPrice() override { feedback::set_fixed_pauses_enabled(true); }

    void run(const std::vector<std::vector<Cell>>& charges, const std::vector<std::vector<Cell>>& standards,
             const std::string& code)
    {
        charge_ = test::make_charge_table(dir_.path(), "收费", kChargeColumns, charges);
        std_ = test::make_standard_table(dir_.path(), "标准", standards);
        checks::hpt_higher_price(charge_, std_, code);
    }

    // Names only, sorted by the set; a missing folder gives an empty set.
    std::set<std::string> result_files() const
    {
        std::set<std::string> out;
        auto folder = dir_ / "检查结果/提高标准/收费";
        if (std::filesystem::exists(folder))
            for (auto& e : std::filesystem::directory_iterator(folder))
                out.insert(e.path().filename().string());
        return out;
    }

    test::TempDir dir_;
    feedback::RecordingDialogService dialogs_;
    feedback::ScopedDialogService scoped_;
    std::filesystem::path charge_, std_;
};

} // namespace

TEST_F(HigherPrice, FileNamesFollowTheNumberRule)
{
    // The name is code, name, 单价上限 with the standard, and 实收 with up to three prices, followed by
    // 等 when there are more. The standard 12.3 shows as 12.300000190734863, its single-precision
    // value. A price of 13.456 shows as 13.46, and / becomes a space.
    struct Case {
        std::string code, name, standard;
        V prices;
        std::string file;
    } cases[] = {
        {"A001", "N", "12.3", {"13", "14.5"}, "A001_N_单价上限 12.300000190734863 实收 13.0 14.5.csv"},
        {"A001",
         "N",
         "12.3",
         {"13", "14", "15"},
         "A001_N_单价上限 12.300000190734863 实收 13.0 14.0 15.0.csv"},
        {"A001",
         "N",
         "12.3",
         {"13", "14", "15", "16"},
         "A001_N_单价上限 12.300000190734863 实收 13.0 14.0 等.csv"},
        {"B7", "a/b", "5", {"6"}, "B7_a b_单价上限 5.0 实收 6.0.csv"},
        {"C1", "x", "100000000", {"100000008"}, "C1_x_单价上限 100000000.0 实收 100000008.0.csv"},
        {"D1", "y", "13", {"13.456"}, "D1_y_单价上限 13.0 实收 13.46.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        test::TempDir fresh;
        // Each case runs in an empty project; swapping back at the end restores dir_, and fresh
        // then deletes the case's folder.
        std::swap(const_cast<test::TempDir&>(dir_), fresh);
        std::vector<std::vector<Cell>> charges;
        for (const auto& p : c.prices)
            charges.push_back(charge(c.code, p));
        dialogs_.clear();
        run(charges, {standard(c.standard, c.code, c.name)}, "");
        EXPECT_EQ(dialogs_.messages(), V{"提高标准计算完成！"});
        EXPECT_EQ(result_files(), std::set<std::string>{c.file});
        std::swap(const_cast<test::TempDir&>(dir_), fresh);
    }
}

TEST_F(HigherPrice, AllItemsWritesOneFilePerFlaggedItem)
{
    run({charge("A", "10"), charge("A", "12", std::nullopt), charge("B", "5"), charge("C", "99"),
         charge("A", "9"), charge("B", "6")},
        {standard("10", "A", "甲"), standard("5", "B", "乙"), standard("8", "A", "甲二")}, "");
    EXPECT_EQ(dialogs_.messages(), V{"提高标准计算完成！"});
    EXPECT_EQ(dialogs_.notice_texts(), (V{"当前进度：数据计算", "当前进度：结果导出"}));
    EXPECT_EQ(dialogs_.open_windows(), 0);
    // B equals its standard at 5 but 6 exceeds it; C has no standard; A exceeds both of its standards.
    // A's name and standard come from its first result row: 10 against 8.
    const std::set<std::string> files = {"A_甲二_单价上限 8.0 实收 10.0 12.0 9.0.csv",
                                         "B_乙_单价上限 5.0 实收 6.0.csv"};
    EXPECT_EQ(result_files(), files);
    auto a = test::read_file(dir_ / "检查结果/提高标准/收费/A_甲二_单价上限 8.0 实收 10.0 12.0 9.0.csv");
    // 多收金额 is (price - standard) × quantity: (10 - 8) × 2 = 4.0 and (9 - 8) × 2 = 2.0. The price
    // 12 exceeds both standards, so it gets two rows without an amount because its quantity is
    // null. 10 against the standard 10 is not flagged.
    EXPECT_EQ(a, "患者姓名,收费单价,收费数量,项目编码,日期,价格标准,项目名称,多收金额\n"
                 "张三,10.0,2.0,A,2024-01-01,8.0,甲二,4.0\n"
                 "张三,12.0,,A,2024-01-01,10.0,甲,\n"
                 "张三,12.0,,A,2024-01-01,8.0,甲二,\n"
                 "张三,9.0,2.0,A,2024-01-01,8.0,甲二,2.0\n");
    // Three (name, code) pairs: the last update stays below 100%.
    auto updates = dialogs_.progress_updates();
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].text.toStdString(), "正在导出：A");
    EXPECT_EQ(updates[0].percent_string.toStdString(), "33%");
    EXPECT_EQ(updates[1].percent_string.toStdString(), "67%");
}

TEST_F(HigherPrice, NothingAboveTheStandard)
{
    run({charge("A", "10")}, {standard("10", "A", "甲")}, "");
    EXPECT_EQ(dialogs_.messages(), V{"不存在提高标准的收费情况"});
    EXPECT_TRUE(result_files().empty());
    // The result folder is made even when nothing is flagged.
    EXPECT_TRUE(std::filesystem::exists(dir_ / "检查结果/提高标准/收费"));
    EXPECT_EQ(dialogs_.open_windows(), 0);
    dialogs_.clear();
    // Asking for A alone gives the same message.
    checks::hpt_higher_price(charge_, std_, "A");
    EXPECT_EQ(dialogs_.messages(), V{"不存在提高标准的收费情况"});
}

TEST_F(HigherPrice, SingleItemExportsTheItemOrTheNearestFlaggedOne)
{
    struct Case {
        std::string request, exported, message;
    } cases[] = {
        {"B2", "B2", "项目B2疑似存在提高标准的情况 \n结果已导出"},
        {"C3", "B2", "项目C3不存在提高标准的情况 \n项目B2疑似存在提高标准的情况 \n结果已导出"},
        {"A1", "B2", "项目A1不存在提高标准的情况 \n项目B2疑似存在提高标准的情况 \n结果已导出"},
        {"E5", "D4", "项目E5不存在提高标准的情况 \n项目D4疑似存在提高标准的情况 \n结果已导出"},
        {"10", "9", "项目10不存在提高标准的情况 \n项目9疑似存在提高标准的情况 \n结果已导出"},
    };
    // A requested item with nothing flagged is named as such, and a flagged item is exported in
    // its place; in the single-item mode the second notice step is 数据导出.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        test::TempDir fresh;
        std::swap(const_cast<test::TempDir&>(dir_), fresh);
        dialogs_.clear();
        bool nine = c.request == "10";
        if (nine)
            run({charge("9", "2")}, {standard("1", "9", "九")}, c.request);
        else
            run({charge("B2", "2"), charge("D4", "3")},
                {standard("1", "B2", "乙"), standard("1", "D4", "丁")}, c.request);
        EXPECT_EQ(dialogs_.messages(), V{c.message});
        EXPECT_EQ(dialogs_.notice_texts(), (V{"当前进度：数据计算", "当前进度：数据导出"}));
        ASSERT_EQ(result_files().size(), 1u);
        // Only the code before the first _ of the file name is checked.
        EXPECT_EQ(result_files().begin()->substr(0, c.exported.size() + 1), c.exported + "_");
        std::swap(const_cast<test::TempDir&>(dir_), fresh);
    }
}

TEST_F(HigherPrice, LineFeedsInNamesOnlyGoInTheAllItemsMode)
{
    // In the all-items mode the line feed is dropped from the name in the file name; asking for A
    // alone keeps it.
    run({charge("A", "2")}, {standard("1", "A", "甲\n乙")}, "");
    EXPECT_EQ(result_files(), std::set<std::string>{"A_甲乙_单价上限 1.0 实收 2.0.csv"});
    std::filesystem::remove_all(dir_ / "检查结果");
    dialogs_.clear();
    checks::hpt_higher_price(charge_, std_, "A");
    EXPECT_EQ(result_files(), std::set<std::string>{"A_甲\n乙_单价上限 1.0 实收 2.0.csv"});
}

TEST_F(HigherPrice, UnpreparedDataSetsAreRefused)
{
    charge_ = test::make_charge_table(dir_.path(), "收费", kChargeColumns, {charge("A", "2")});
    // Made by make_charge_table with false rather than by make_standard_table, the standard set 其他
    // is refused with a message naming it.
    std_ = test::make_charge_table(dir_.path(), "其他", {"价格标准", "项目编码", "项目名称"},
                                   {{"1", "A", "甲"}}, false);
    checks::hpt_higher_price(charge_, std_, "");
    EXPECT_EQ(dialogs_.messages(), V{"请先预处理其他数据"});
    EXPECT_EQ(dialogs_.open_windows(), 0);

    dialogs_.clear();
    auto meta = prepare::load_meta(dir_ / "数据/meta.ruq");
    test::make_standard_table(dir_.path(), "标准", {{"1", "A", "甲"}});
    // A charge set converted as another type has no _view entry.
    auto other = test::make_charge_table(dir_.path(), "无视图", kChargeColumns, {charge("A", "2")}, false);
    // The refusal names the charge set 无视图, even though the standard table given is a prepared
    // one.
    checks::hpt_higher_price(other, dir_ / "数据/标准.parquet", "");
    EXPECT_EQ(dialogs_.messages(), V{"请先预处理无视图数据"});
}

TEST_F(HigherPrice, FailuresShowTheirTextAndCloseEveryWindow)
{
    run({charge("A", "2")}, {standard("1", "A", "甲")}, "");
    dialogs_.clear();
    // With the charge file gone, exactly one message naming 收费.parquet is shown and no window
    // stays open.
    std::filesystem::remove(charge_);
    checks::hpt_higher_price(charge_, std_, "");
    ASSERT_EQ(dialogs_.messages().size(), 1u);
    EXPECT_NE(dialogs_.messages()[0].find("收费.parquet"), std::string::npos) << dialogs_.messages()[0];
    EXPECT_EQ(dialogs_.open_windows(), 0);
}
