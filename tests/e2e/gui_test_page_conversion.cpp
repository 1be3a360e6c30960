// "数据转换" end to end: the real main window and backend, a source file picked
// in the in-window picker, the columns mapped in the combo boxes, "提交", the
// closing message answered, and the prepared data set read back from disk.
#include "e2e/main_window_driver.h"
#include "engine/connection.h"
#include "prepare/meta_file.h"

#include <xlsxwriter.h>

using namespace tally;
using tally::test::click_item;
using tally::test::qt;
using tally::test::settle;
using V = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// Column names of a table, in table order, and its row count.
std::pair<V, size_t> table_shape(const fs::path& table)
{
    // Each call opens its own engine connection. The path goes in as a bound parameter through the
    // connection's input_path rather than being spliced into the SQL text, so blanks, "#" and
    // Chinese in folder names need no quoting.
    engine::Connection con;
    auto r = con.query("SELECT * FROM read_parquet(?)", {con.input_path(table)});
    V names;
    for (size_t c = 0; c < r.column_count(); ++c)
        names.push_back(r.column_name(c));
    return {names, r.row_count()};
}

// start must run before map: map asserts that the tab's stack page is visible, and that page only
// shows after start has clicked the tab.
class ConversionPage : public test::MainWindowTest {
  protected:
    // Opens the page, picks the file and shows the tab.
    void start(const fs::path& source, const char* tab)
    {
        open_page(QStringLiteral("数据转换"));
        // pick types the folder into the picker's path bar and clicks the row named like the file;
        // the next line checks that the full path came back into the page's field.
        pick(on_page("sourcePicker"), source.parent_path(), qt(source.filename().string()));
        ASSERT_EQ(on_page("sourceField")->property("text").toString(), qt(source.string()));
        // The tab is clicked and the window settled, so its stack page is laid out before map
        // looks for its combo boxes.
        click_item(on_page(tab));
        settle();
    }

    // Maps every standard column of the mapping page on show.
    void map(const char* stack_page, const std::vector<std::pair<std::string, std::string>>& mapping)
    {
        QQuickItem* mapping_page = on_page(stack_page);
        // An ASSERT in a void helper leaves only this helper; the test goes on, and its later
        // expectations fail instead.
        ASSERT_TRUE(mapping_page->isVisible());
        // Each combo box is found as "map_" plus the standard name. choose asserts the box then
        // shows the source column, so a source name missing from the header fails there.
        for (const auto& [standard, source] : mapping)
            choose(test::find_named(mapping_page, qt("map_" + standard)), qt(source));
    }

    test::TempDir dir_;
};

} // namespace

TEST_F(ConversionPage, ChargeData)
{
    // Blanks, Chinese and "#" in the names must survive the picker's URLs.
    const fs::path project = dir_ / "医院 A#1";
    // The outputs land in a "数据" folder beside the source and are named after its stem, here "2024
    // 住院#1".
    const fs::path source = project / "2024 住院#1.csv";
    const std::string text =
        "病人ID,姓名,性别,年龄,编码,名称,单价,数量,金额,时间,科室,入院,出院,备注\n"
        "P1,张三,男,30,A1,甲项,12.3456,1,12.3456,2024-03-01 08:30:05,内科,2024-03-01 08:00:00,"
        "2024-03-03 10:00:00,x\n"
        "P1,张三,男,30,B2,乙项,5,2,10,2024-03-02 09:00:00,内科,2024-03-01 08:00:00,"
        "2024-03-03 10:00:00,y\n"
        "P2,李四,女,40,A1,甲项,12,1,12,2024-03-05 10:00:00,外科,2024-03-05 09:00:00,"
        "2024-03-06 09:30:00,z\n";
    test::write_file(source, text);
    start(source, "tabCharge");

    // Untouched combo boxes send empty texts: the first required column in
    // the backend's walking order is named.
    EXPECT_EQ(submit(), V{"请选择患者姓名"});

    // Thirteen of the fourteen columns are mapped; 备注 is left out and does not appear among the
    // columns checked below.
    map("stackPage1", {{"患者编码", "病人ID"},
                       {"患者姓名", "姓名"},
                       {"患者性别", "性别"},
                       {"患者年龄", "年龄"},
                       {"项目编码", "编码"},
                       {"项目名称", "名称"},
                       {"收费单价", "单价"},
                       {"收费数量", "数量"},
                       {"收费金额", "金额"},
                       {"收费时间", "时间"},
                       {"收费科室", "科室"},
                       {"入院时间", "入院"},
                       {"出院时间", "出院"}});
    // The picture is taken before the submit, so it shows the filled-in mapping.
    render(QStringLiteral("e2e_MainHptPreWindow_charge"));
    EXPECT_EQ(submit(), V{"数据转换处理完成！"});

    const auto [columns, rows] = table_shape(project / "数据/2024 住院#1.parquet");
    // The thirteen mapped standard names come first, followed by four columns that are not in the
    // source: 日期, 时间, 住院天数 and 住院时数, seventeen in all.
    EXPECT_EQ(columns, (V{"入院时间", "出院时间", "患者姓名", "患者年龄", "患者性别", "患者编码", "收费单价",
                          "收费数量", "收费时间", "收费科室", "收费金额", "项目名称", "项目编码", "日期",
                          "时间", "住院天数", "住院时数"}));
    // Three rows in, three rows out: nothing is merged or dropped.
    EXPECT_EQ(rows, 3u);

    // Keys in the meta file are the source stem plus a suffix, so several data sets can share one
    // meta.ruq.
    auto meta = prepare::load_meta(project / "数据/meta.ruq");
    // There are three rows but only two distinct codes, because A1 occurs twice. Likewise, the
    // name list holds 李四 and 张三 once each, not in file order.
    EXPECT_EQ(meta.text_list("2024 住院#1_code"), (V{"A1", "B2"}));
    EXPECT_EQ(meta.text_list("2024 住院#1_item"), (V{"甲项", "乙项"}));
    EXPECT_EQ(meta.text_list("2024 住院#1_name"), (V{"李四", "张三"}));
    EXPECT_EQ(meta.text_list("2024 住院#1_col"), columns);
    ASSERT_TRUE(meta.view_table("2024 住院#1_view"));
    // The view holds two codes, one for each distinct item code.
    EXPECT_EQ(meta.view_table("2024 住院#1_view")->codes.size(), 2u);

    const std::string overview = test::read_file(project / "数据/2024 住院#1_收费总览表.csv");
    // Only the header of the overview is checked: the text up to and including its first newline.
    EXPECT_EQ(overview.substr(0, overview.find('\n') + 1), "项目编码,项目名称,收费单价,收费数量,收费金额\n");
    EXPECT_EQ(test::read_file(source), text);

    // The page keeps its inputs: the same request again gives the same data set.
    EXPECT_EQ(submit(), V{"数据转换处理完成！"});
    // A second submit rewrites the data set rather than adding to it: still 3 rows, not 6.
    EXPECT_EQ(table_shape(project / "数据/2024 住院#1.parquet").second, 3u);
}

TEST_F(ConversionPage, ConsumablesData)
{
    // The source lies directly in dir_, so its outputs go to dir_/数据.
    const fs::path source = dir_ / "耗材出库.csv";
    test::write_file(source, "编码,名称,出库日期,进价,单价,数量,金额,仓库\n"
                             "H1,纱布,2024-03-01,1.5,2,10,20,一库\n"
                             "H2,棉签,2024-03-02,0.5,1,5,5,二库\n"
                             "H1,纱布,2024-03-03,1.5,2,1,2,一库\n");
    start(source, "tabConsumables");
    map("stackPage2", {{"项目编码", "编码"},
                       {"项目名称", "名称"},
                       {"出库时间", "出库日期"},
                       {"项目进价", "进价"},
                       {"收费单价", "单价"},
                       {"收费数量", "数量"},
                       {"收费金额", "金额"}});
    render(QStringLiteral("e2e_MainHptPreWindow_consumables"));
    EXPECT_EQ(submit(), V{"数据转换处理完成！"});

    const auto [columns, rows] = table_shape(dir_ / "数据/耗材出库.parquet");
    // Unlike on the charge tab, the unmapped 仓库 is kept, last, and the columns follow the source
    // order under their standard names.
    EXPECT_EQ(columns, (V{"项目编码", "项目名称", "出库时间", "项目进价", "收费单价", "收费数量", "收费金额",
                          "仓库"}));
    EXPECT_EQ(rows, 3u);
    auto meta = prepare::load_meta(dir_ / "数据/meta.ruq");
    EXPECT_EQ(meta.text_list("耗材出库_code"), (V{"H1", "H2"}));
    EXPECT_EQ(meta.text_list("耗材出库_item"), (V{"棉签", "纱布"}));
    EXPECT_EQ(meta.text_list("耗材出库_col"), (V{"项目编码", "项目名称"}));
    // The consumables tab writes no view, no name list and no overview file.
    EXPECT_FALSE(meta.contains("耗材出库_view"));
    EXPECT_FALSE(meta.contains("耗材出库_name"));
    EXPECT_FALSE(fs::exists(dir_ / "数据/耗材出库_收费总览表.csv"));
}

TEST_F(ConversionPage, StandardPriceWorkbook)
{
    const fs::path source = dir_ / "收费标准.xlsx";
    // Prices are written as numbers, not strings, so the conversion reads numeric cells from the
    // workbook.
    lxw_workbook* wb = workbook_new(source.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(wb, "标准");
    const char* header[] = {"编码", "名称", "价格"};
    for (int c = 0; c < 3; ++c)
        worksheet_write_string(sheet, 0, c, header[c], nullptr);
    worksheet_write_string(sheet, 1, 0, "A1", nullptr);
    worksheet_write_string(sheet, 1, 1, "甲项", nullptr);
    worksheet_write_number(sheet, 1, 2, 10, nullptr);
    worksheet_write_string(sheet, 2, 0, "B2", nullptr);
    worksheet_write_string(sheet, 2, 1, "乙项", nullptr);
    worksheet_write_number(sheet, 2, 2, 5.5, nullptr);
    // workbook_close writes the file to disk; it must succeed before the picker can list it.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    start(source, "tabStandard");
    map("stackPage3", {{"项目编码", "编码"}, {"项目名称", "名称"}, {"价格标准", "价格"}});
    render(QStringLiteral("e2e_MainHptPreWindow_standard"));
    EXPECT_EQ(submit(), V{"数据转换处理完成！"});

    const auto [columns, rows] = table_shape(dir_ / "数据/收费标准.parquet");
    // 价格标准 comes first here, which is not the source order.
    EXPECT_EQ(columns, (V{"价格标准", "项目编码", "项目名称"}));
    // The header row is not counted: two data rows.
    EXPECT_EQ(rows, 2u);
    auto meta = prepare::load_meta(dir_ / "数据/meta.ruq");
    EXPECT_EQ(meta.text_list("收费标准_code"), (V{"A1", "B2"}));
    EXPECT_EQ(meta.text_list("收费标准_item"), (V{"甲项", "乙项"}));
    EXPECT_EQ(meta.text_list("收费标准_col"), (V{"项目编码", "项目名称"}));
}
