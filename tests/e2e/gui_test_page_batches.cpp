// The batch pages and the consumables analysis end to end: the real main
// window and backend, the data set and the rule workbook picked in the
// in-window pickers, "提交", the final message answered (the progress window
// and the busy notice are real), and the result files read from disk.
#include "e2e/main_window_driver.h"
#include "e2e/rule_workbook.h"
#include "prepare/conversion.h"
#include "support/prepared_table.h"
#include "support/recording_dialog_service.h"

using namespace tally;
using tally::test::qt;
using tally::test::settle;
using V = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

const V kChargeColumns = {"患者姓名", "患者编码", "收费单价", "收费数量", "收费金额",
                          "项目名称", "项目编码", "日期",     "时间"};

// Builds one row in kChargeColumns order. The price is fixed at 10 and the amount is 10×qty, so
// qty "4" gives "40". The date is fixed and the time defaults to 10:00. std::stoi throws on a
// quantity that is not a number.
std::vector<test::Cell> charge(const std::string& patient, const std::string& code, const std::string& qty,
                               const std::string& time = "10:00:00")
{
    return {"患者" + patient, patient, "10",         qty, std::to_string(10 * std::stoi(qty)),
            "项目" + code,    code,    "2024-03-01", time};
}

class BatchPages : public test::MainWindowTest {
  protected:
    // Picks the file's folder and name in the page's picker, then requires the field to show the
    // full path. A failed ASSERT here only returns from this helper.
    void pick_file(const char* picker, const char* field, const fs::path& file)
    {
        pick(on_page(picker), file.parent_path(), qt(file.filename().string()));
        ASSERT_EQ(on_page(field)->property("text").toString(), qt(file.string()));
    }

    fs::path charges()
    {
        // Five rows in a 住院 table under 项目. P1 is charged M and S, P2 is charged M and T (4 units
        // at 11:00), and P3 only T.
        return test::make_charge_table(dir_ / "项目", "住院", kChargeColumns,
                                       {charge("P1", "M", "1"), charge("P1", "S", "1"),
                                        charge("P2", "M", "1"), charge("P2", "T", "4", "11:00:00"),
                                        charge("P3", "T", "1")});
    }

    test::TempDir dir_;
};

} // namespace

TEST_F(BatchPages, BatchDuplicateCharges)
{
    const fs::path table = charges();
    const fs::path rules = dir_ / "规则" / "重复.xlsx";
    fs::create_directories(rules.parent_path());
    // Four rule rows. The expected message counts 3 matched and 1 exported, and names workbook row
    // 5 as failed. Only the first rule's file appears, with one set of quantity, amount and price
    // columns for each of M, S and T.
    test::write_rule_workbook(rules, {{"M", "S T", "天", "甲", "乙 丙"},
                                      {"M", "T", "时", "甲", "丙"},
                                      {"Z9", "S", "天"},
                                      {"M", "S", "日"}});
    open_page(QStringLiteral("批量重复收费"));
    pick_file("dataPicker", "dataField", table);
    pick_file("stdPicker", "stdField", rules);
    render(QStringLiteral("e2e_MainHptMultiDupWindow"));
    EXPECT_EQ(submit(), V{"重复收费批量计算完成\n匹配成功3项 导出结果1项\n计算失败1项：第5行"});
    const fs::path results = dir_ / "项目/检查结果/重复收费/住院";
    ASSERT_EQ(test::file_names(results), V{"M_甲_同时收取乙等.csv"});
    const std::string csv = test::read_file(results / "M_甲_同时收取乙等.csv");
    EXPECT_EQ(
        csv.substr(0, csv.find('\n')),
        "患者姓名,患者编码,日期,收费数量_M,收费金额_M,收费单价_M,收费数量_S,收费金额_S,收费单价_S,收费数量_T,"
        "收费金额_T,收费单价_T,多收金额");

    // Not a prepared data set of this project: nothing runs.
    fs::remove(dir_ / "项目/数据/meta.ruq");
    // The data folder's meta file is replaced by an empty JSON object. This is enough for the page
    // to ask for the data to be prepared first.
    test::write_file(dir_ / "项目/数据/meta.ruq", "{}");
    EXPECT_EQ(submit(), V{"请先预处理住院数据"});
}

TEST_F(BatchPages, BatchOverLimitCharges)
{
    const fs::path table = charges();
    const fs::path rules = dir_ / "超限.xlsx";
    // Three rule rows for T. The message counts 2 matched and 1 exported, and names row 4 as
    // failed. Only the rule carrying 针剂 leaves a file.
    test::write_rule_workbook(
        rules,
        {{"T", "天", "收费数量", "3", "针剂"}, {"T", "", "收费数量", "3"}, {"T", "周", "收费数量", "3"}});
    open_page(QStringLiteral("批量超限收费"));
    pick_file("dataPicker", "dataField", table);
    pick_file("stdPicker", "stdField", rules);
    render(QStringLiteral("e2e_MainHptMultiMoreWindow"));
    EXPECT_EQ(submit(), V{"超限收费批量计算完成\n匹配成功2项 导出结果1项\n计算失败1项：第4行"});
    EXPECT_EQ(test::file_names(dir_ / "项目/检查结果/超限收费/住院"), V{"T_针剂_每 天 收费数量上限为3.csv"});
}

TEST_F(BatchPages, ConsumablesAnalysis)
{
    // The consumables set through the real conversion.
    const fs::path project = dir_ / "项目";
    const fs::path source = project / "耗材.csv";
    fs::create_directories(project);
    test::write_file(source, "出库时间,收费单价,收费数量,收费金额,项目名称,项目编码,项目进价\n"
                             "2024-03-01 08:00:00,10,8,80,项目M,M,9\n"
                             "2024-03-02 08:00:00,10,1,10,项目X,X,9\n");
    {
        // The recording service stands in for the dialog service within this block, so the
        // conversion's messages are collected rather than shown. Exactly one message is expected.
        feedback::RecordingDialogService quiet;
        feedback::ScopedDialogService scope(quiet);
        // Every source column is mapped to itself and sorted before hpt_preprocessing writes
        // 耗材.parquet under 数据.
        prepare::ColumnMapping mapping;
        for (const char* c :
             {"出库时间", "收费单价", "收费数量", "收费金额", "项目名称", "项目编码", "项目进价"})
            mapping.push_back({c, c});
        prepare::sort_mapping(mapping);
        prepare::hpt_preprocessing(source, mapping, "耗材数据");
        ASSERT_EQ(quiet.messages().size(), 1u);
    }
    const fs::path stock = project / "数据/耗材.parquet";
    ASSERT_TRUE(fs::exists(stock));
    const fs::path table = charges();

    open_page(QStringLiteral("耗材/药品分析"));
    // Submitting step by step shows that each missing input is named in turn: the consumables set
    // first, then the charge data.
    EXPECT_EQ(submit(), V{"请选择耗材数据"});
    pick_file("dataPicker", "dataField", stock);
    EXPECT_EQ(submit(), V{"请选择检查数据"});
    // The charge picker fills chargeArea, not a field named like the others, so pick_file does not
    // apply here.
    pick(on_page("chargePicker"), table.parent_path(), qt(table.filename().string()));
    ASSERT_EQ(on_page("chargeArea")->property("text").toString(), qt(table.string()));
    render(QStringLiteral("e2e_MainHptMtlWindow"));
    EXPECT_EQ(submit(), V{"耗材消费计算完成！"});
    const fs::path results = project / "检查结果/耗材药品分析/耗材";
    EXPECT_EQ(test::file_names(results), (V{"住院_分析表.csv", "分析总表.csv", "耗材_分析表.csv"}));
    const std::string total = test::read_file(results / "分析总表.csv");
    // Row for M: stocked 8 at price 10 (80) with purchase price 9. It was charged once each to P1
    // and P2, giving 2 units and 20. The differences are 2-8 = -6 and 20-80 = -60.
    EXPECT_NE(total.find("\nM,项目M,9.0,10.0,8.0,80.0,项目M,10.0,2.0,20.0,-6.0,-60.0\n"), std::string::npos)
        << total;

    // A final line break in the list: the empty entry is named.
    on_page("chargeArea")->setProperty("text", qt(table.string() + "\n"));
    EXPECT_EQ(submit(), V{"收费数据的第2行为空，请删除空行后重新计算"});
}
