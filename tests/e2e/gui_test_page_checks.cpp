// The check pages end to end: the real main window and backend, prepared data
// sets picked in the in-window pickers, items, units and limits chosen as a
// user does, "提交", the messages answered, and the result files and the
// findings workbook read back from disk.
#include "e2e/main_window_driver.h"
#include "support/prepared_table.h"
#include "xlsx/cell_text.h"
#include "xlsx/xlsx_reader.h"

using namespace tally;
using tally::test::Cell;
using tally::test::click_item;
using tally::test::qt;
using tally::test::settle;
using V = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

const V kChargeColumns = {"患者姓名", "患者编码", "收费单价", "收费数量", "收费金额",
                          "项目名称", "项目编码", "日期",     "时间"};

// Builds one charge row with a given price, quantity, date and time. The patient name is 患者 plus
// the code, and the item name is 项目 plus the code.
std::vector<Cell> charge(const std::string& patient, const std::string& code, const std::string& price,
                         const std::string& qty, const std::string& date,
                         const std::string& time = "10:00:00")
{
    // std::to_string of a double prints six decimals, so price 10 and quantity 1 give "10.000000"
    // in the amount cell.
    const std::string amount = std::to_string(std::stod(price) * std::stod(qty));
    return {"患者" + patient, patient, price, qty, amount, "项目" + code, code, date, time};
}

std::string first_line(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

class CheckPages : public test::MainWindowTest {
  protected:
    // Picks a prepared table of the project's data store with the page's picker.
    void pick_table(const char* picker, const fs::path& table)
    {
        pick(on_page(picker), table.parent_path(), qt(table.filename().string()));
        // The stdPicker fills stdField, and any other picker fills dataField.
        ASSERT_EQ(on_page(picker == std::string("stdPicker") ? "stdField" : "dataField")->property("text"),
                  qt(table.string()));
    }

    // Runs "提高标准" for every item on the two tables.
    void run_higher_price(const fs::path& charges, const fs::path& standard)
    {
        open_page(QStringLiteral("提高标准"));
        pick_table("dataPicker", charges);
        pick_table("stdPicker", standard);
        // The blank entry must still be selected, since a chosen code would limit the run to that
        // item.
        ASSERT_EQ(on_page("codeBox")->property("displayText").toString(), QStringLiteral(" "));
        EXPECT_EQ(submit(), V{"提高标准计算完成！"});
    }

    test::TempDir dir_;
};

} // namespace

TEST_F(CheckPages, HigherPrice)
{
    const fs::path project = dir_ / "医院 一";
    // A is charged at 10 and at 12, and B at 5 twice. The standard caps A at 10 (甲) and B at 5
    // (乙). Only the 12 charge exceeds its cap, so the file name carries 10.0 and 12.0.
    const auto charges = test::make_charge_table(project, "收费", kChargeColumns,
                                                 {charge("P1", "A", "10", "1", "2024-03-01"),
                                                  charge("P1", "A", "12", "1", "2024-03-01"),
                                                  charge("P2", "B", "5", "2", "2024-03-02")});
    const auto standard = test::make_standard_table(project, "标准", {{"10", "A", "甲"}, {"5", "B", "乙"}});
    run_higher_price(charges, standard);
    const fs::path results = project / "检查结果/提高标准/收费";
    EXPECT_EQ(test::file_names(results), V{"A_甲_单价上限 10.0 实收 12.0.csv"});
    const std::string csv = test::read_file(results / "A_甲_单价上限 10.0 实收 12.0.csv");
    // The last header column must be 多收金额.
    EXPECT_EQ(first_line(csv).substr(first_line(csv).rfind(',') + 1), "多收金额");
    render(QStringLiteral("e2e_MainHptHstdWindow"));

    // One item that is not flagged: the nearest flagged item is exported.
    fs::remove_all(project / "检查结果");
    // Results are cleared first so the file list shows only this run. B is within its cap, so the
    // message points to A and exports A's file again.
    choose(on_page("codeBox"), QStringLiteral("B"));
    EXPECT_EQ(submit(), V{"项目B不存在提高标准的情况 \n项目A疑似存在提高标准的情况 \n结果已导出"});
    EXPECT_EQ(test::file_names(results), V{"A_甲_单价上限 10.0 实收 12.0.csv"});
}

TEST_F(CheckPages, DuplicateCharges)
{
    const fs::path project = dir_ / "项目";
    const auto table = test::make_charge_table(project, "收费", kChargeColumns,
                                               {charge("P1", "M", "20", "1", "2024-03-01", "08:00:00"),
                                                charge("P1", "S", "5", "1", "2024-03-01", "21:30:00"),
                                                charge("P1", "T", "3", "1", "2024-03-02", "08:00:00"),
                                                charge("P2", "S", "5", "1", "2024-03-01", "08:00:00"),
                                                charge("P2", "U", "1", "1", "2024-03-01", "08:00:00")});
    open_page(QStringLiteral("重复收费"));
    pick_table("dataPicker", table);
    choose(on_page("mainCodeBox"), QStringLiteral("M"));

    // The popup lists " " M S T U; S and T are ticked, T first.
    click_item(on_page("otherCodeField"));
    auto* popup = on_page("otherCodeField")->findChild<QObject*>(QStringLiteral("otherCodePopup"));
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(test::wait_until([&] { return popup->property("opened").toBool(); }));
    settle();
    auto* list =
        test::find_named(popup->property("contentItem").value<QQuickItem*>(), QStringLiteral("popupList"));
    ASSERT_NE(list, nullptr);
    // In the list " ", M, S, T, U, rows 3 and 2 are T and S, and they are clicked in that order.
    // The field later reads "S T", so the order of clicks does not decide the text.
    for (int row : {3, 2}) {
        QQuickItem* item = nullptr;
        // itemAtIndex is a QML method, so it is called through the meta-object to get the delegate
        // item for a row.
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
        click_item(item);
        settle();
    }
    render(QStringLiteral("e2e_MainHptDupWindow_popup"));
    click_item(
        test::find_named(popup->property("contentItem").value<QQuickItem*>(), QStringLiteral("popupOk")));
    // The field is read only after popupOk has closed the popup.
    ASSERT_TRUE(test::wait_until([&] { return !popup->property("visible").toBool(); }));
    EXPECT_EQ(on_page("otherCodeField")->property("text").toString(), QStringLiteral("S T"));

    // No unit yet: the backend names it.
    EXPECT_EQ(submit(), V{"请选择计算单位"});
    // P1's M at 03-01 08:00 and S at 03-01 21:30 share a day but not an hour. T is on 03-02, and
    // P2 has S without M.
    click_item(on_page("unit0"));
    render(QStringLiteral("e2e_MainHptDupWindow"));
    EXPECT_EQ(submit(), V{"重复收费计算完成！"});
    // Only S shares a day with M, and only for P1.
    const fs::path results = project / "检查结果/重复收费/收费";
    // The segment between the underscores is blank, where the batch page put a rule name.
    ASSERT_EQ(test::file_names(results), V{"M_ _同时收取 S.csv"});
    const std::string csv = test::read_file(results / "M_ _同时收取 S.csv");
    EXPECT_NE(first_line(csv).find("多收金额"), std::string::npos) << csv;
    EXPECT_EQ(csv.find("P2"), std::string::npos) << csv;

    // By the hour, M and S never meet.
    fs::remove_all(project / "检查结果");
    click_item(on_page("unit1"));
    EXPECT_EQ(submit(), V{"重复收费计算完成\n此项筛选不存在重复收费的情况"});
    EXPECT_TRUE(test::file_names(results).empty());
}

TEST_F(CheckPages, OverLimitCharges)
{
    const fs::path project = dir_ / "项目";
    // P1 has three single units of A1 on 03-01, which is over a daily limit of 2. P2's two units
    // equal the limit. B1 is never chosen.
    const auto table = test::make_charge_table(project, "门诊", kChargeColumns,
                                               {charge("P1", "A1", "2", "1", "2024-03-01", "08:00:00"),
                                                charge("P1", "A1", "2", "1", "2024-03-01", "12:00:00"),
                                                charge("P1", "A1", "2", "1", "2024-03-01", "18:00:00"),
                                                charge("P2", "A1", "2", "2", "2024-03-01", "08:00:00"),
                                                charge("P1", "B1", "2", "9", "2024-03-01", "08:00:00")});
    open_page(QStringLiteral("超限收费"));
    pick_table("dataPicker", table);
    choose(on_page("codeBox"), QStringLiteral("A1"));
    choose(on_page("unitBox"), QStringLiteral("天"));
    choose(on_page("categoryBox"), QStringLiteral("收费数量"));
    // Typed into the limit field.
    click_item(on_page("limitField"));
    test::type_text(window_, QStringLiteral("2"));
    ASSERT_EQ(on_page("limitField")->property("text").toString(), QStringLiteral("2"));
    render(QStringLiteral("e2e_MainHptMoreWindow"));
    EXPECT_EQ(submit(), V{"超限收费计算完成!"});
    const fs::path results = project / "检查结果/超限收费/门诊";
    ASSERT_EQ(test::file_names(results), V{"A1_ _每 天 收费数量上限为2.csv"});
    const std::string csv = test::read_file(results / "A1_ _每 天 收费数量上限为2.csv");
    EXPECT_NE(first_line(csv).find("多收金额"), std::string::npos) << csv;
    // P2's two units are within the limit.
    EXPECT_EQ(csv.find("P2"), std::string::npos) << csv;

    // The whole stay needs the stay columns, which this data set lacks.
    choose(on_page("unitBox"), QStringLiteral("完整期间"));
    // The 门诊 table has no 入院时间 or 出院时间 columns, so the whole-stay unit is refused before any
    // calculation.
    EXPECT_EQ(submit(), V{"门诊数据中没有入院和出院数据，无法对完整期间进行检查"});

    // An inpatient set has them: three units against a two-day stay, the
    // limit put together with the button.
    V columns = kChargeColumns;
    // The stay columns are put before and after the charge columns, and the stay lambda adds cells
    // in the same places: admission 03-01 08:00, discharge 03-02 07:00, 2 days and 23 hours.
    columns.insert(columns.begin(), {"入院时间", "出院时间"});
    columns.insert(columns.end(), {"住院天数", "住院时数"});
    auto stay = [](std::vector<Cell> row) {
        row.insert(row.begin(), {"2024-03-01 08:00:00", "2024-03-02 07:00:00"});
        row.insert(row.end(), {"2", "23"});
        return row;
    };
    const auto inpatient =
        test::make_charge_table(project, "住院", columns,
                                {stay(charge("P1", "A1", "2", "1", "2024-03-01")),
                                 stay(charge("P1", "A1", "2", "1", "2024-03-01", "20:00:00")),
                                 stay(charge("P1", "A1", "2", "1", "2024-03-02"))});
    // Three A1 units against a limit of 住院天数 = 2 are over. unitBox is not chosen again, yet the
    // file name shows 完整期间, so the earlier choice stays in force.
    pick_table("dataPicker", inpatient);
    choose(on_page("codeBox"), QStringLiteral("A1"));
    // The limit field is cleared so that it holds only the text the button puts in.
    on_page("limitField")->setProperty("text", QString());
    click_item(on_page("stayDaysButton"));
    ASSERT_EQ(on_page("limitField")->property("text").toString(), QStringLiteral("住院天数"));
    EXPECT_EQ(submit(), V{"超限收费计算完成!"});
    EXPECT_EQ(test::file_names(project / "检查结果/超限收费/住院"),
              V{"A1_ _每 完整期间 收费数量上限为住院天数.csv"});
}

TEST_F(CheckPages, Summary)
{
    const fs::path project = dir_ / "医院 二";
    // A is charged at 12 once and at 13 twice, against a standard of 10.
    const auto charges = test::make_charge_table(
        project, "收费", kChargeColumns,
        {charge("P1", "A", "12", "1", "2024-03-01"), charge("P2", "A", "13", "2", "2024-03-01")});
    const auto standard = test::make_standard_table(project, "标准", {{"10", "A", "甲"}});
    run_higher_price(charges, standard);
    // A result file whose name the summary does not count.
    test::write_file(project / "检查结果/超限收费/收费/无下划线.csv", "多收金额\n1\n");

    open_page(QStringLiteral("检查总结"));
    // The folder picker is given only a folder, which then shows in folderField.
    pick(on_page("folderPicker"), project);
    ASSERT_EQ(on_page("folderField")->property("text").toString(), qt(project.string()));
    render(QStringLiteral("e2e_MainHptSumWindow"));
    EXPECT_EQ(submit(), V{"检查总结分析完成"});

    xlsx::Workbook book(project / "医院结果清单.xlsx");
    auto sheet = book.read_sheet(0);
    // A header row plus one finding row. Columns 1 to 6 are read as text through cell_text.
    ASSERT_EQ(sheet.last_row(), 2);
    V header, row;
    for (int c = 1; c <= 6; ++c) {
        header.push_back(xlsx::cell_text(sheet.value(1, c)));
        row.push_back(xlsx::cell_text(sheet.value(2, c)));
    }
    EXPECT_EQ(header, (V{"项目编码", "项目名称", "问题描述", "问题类别", "违规金额", "对应数据"}));
    EXPECT_EQ(row[0], "A");
    EXPECT_EQ(row[1], "甲");
    // Both paid prices appear in one description, so A's two overcharges form a single finding
    // row.
    EXPECT_EQ(row[2], "单价上限 10.0 实收 12.0 13.0");
    EXPECT_EQ(row[3], "提高标准");
    // (12 - 10) * 1 + (13 - 10) * 2
    EXPECT_DOUBLE_EQ(std::stod(row[4]), 8.0);
    EXPECT_EQ(row[5], "收费");

    // Result files the summary cannot count are listed in a separate workbook, with the reason in
    // column 2.
    xlsx::Workbook uncounted(project / "未统计结果文件.xlsx");
    auto other = uncounted.read_sheet(0);
    ASSERT_EQ(other.last_row(), 2);
    EXPECT_EQ(xlsx::cell_text(other.value(2, 2)), "文件名不符合统计规则");
}
