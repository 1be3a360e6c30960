// The pages "提取数据", "匹配原始数据" and "数据格式要求" end to end: the real
// main window and backend, files picked in the in-window pickers, the value
// list of the extraction driven by typing, "提交", the messages answered, and
// the files read back from disk.
#include "app/data_slots.h"
#include "e2e/main_window_driver.h"
#include "support/prepared_table.h"

#include <set>

using namespace tally;
using tally::test::click_item;
using tally::test::qt;
using tally::test::settle;
using V = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

class DataPages : public test::MainWindowTest {
  protected:
    // The documents folder set by DocumentsIntoThePickedFolder is reset first, so it does not
    // carry over to later tests in the same process. The base TearDown then checks for open
    // windows and warnings and drops the engine and backend.
    void TearDown() override
    {
        app::set_requirement_documents_folder(QString());
        MainWindowTest::TearDown();
    }

    // This is the list the extraction page offers for the chosen field; it is read again after
    // each keystroke.
    QStringList shown_values() const { return page()->property("filterItems").toStringList(); }

    test::TempDir dir_;
};

} // namespace

TEST_F(DataPages, ExtractionByTypingAndPicking)
{
    const fs::path project = dir_ / "医院";
    // 张 occurs in three of the four names, which the later searches rely on.
    const auto table =
        test::make_charge_table(project, "住院2024", {"患者姓名", "收费单价", "项目名称", "项目编码"},
                                {{"张三", "20", "血常规", "A1"},
                                 {"张三丰", "8", "血糖", "B2"},
                                 {"李四", "20", "血常规", "A1"},
                                 {"王张", "3", "尿常规", "C3"}});
    open_page(QStringLiteral("提取数据"));
    pick(on_page("dataPicker"), table.parent_path(), qt(table.filename().string()));
    ASSERT_EQ(on_page("dataField")->property("text").toString(), qt(table.string()));
    click_item(on_page("checkBox1"));
    settle();
    choose(on_page("fieldBox"), QStringLiteral("患者姓名"));
    EXPECT_EQ(shown_values(), (QStringList{"李四", "王张", "张三", "张三丰"}));

    // Typing narrows the popup to the names that contain the text.
    click_item(on_page("itemField"));
    // The popup is found by object name under the field. The test waits for it to open, or the
    // typed keys would reach another item.
    auto* popup = on_page("itemField")->findChild<QObject*>(QStringLiteral("searchPopup"));
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(test::wait_until([&] { return popup->property("opened").toBool(); }));
    test::type_text(window_, QStringLiteral("张三"));
    // "张三" matches 张三 and 张三丰; 王张 holds 张 but not 张三.
    EXPECT_EQ(shown_values(), (QStringList{"张三", "张三丰"}));
    settle();
    render(QStringLiteral("e2e_MainHptGetWindow_popup"));
    // Emptying the field shows every name again.
    QTest::keyClick(window_, Qt::Key_Backspace);
    QTest::keyClick(window_, Qt::Key_Backspace);
    EXPECT_EQ(shown_values().size(), 4);
    // "三" matches only 张三 and 张三丰, so index 1 of the list is 张三丰, as checked below.
    test::type_text(window_, QStringLiteral("三"));
    settle();
    auto* list =
        test::find_named(popup->property("contentItem").value<QQuickItem*>(), QStringLiteral("searchList"));
    // If no item is named searchList, the popup's content item itself serves as the list.
    if (!list) list = popup->property("contentItem").value<QQuickItem*>();
    QQuickItem* row = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, 1));
    click_item(row);
    settle();
    EXPECT_EQ(on_page("itemField")->property("text").toString(), QStringLiteral("张三丰"));
    QTest::keyClick(window_, Qt::Key_Escape);
    // The popup must be hidden before render, or the picture would show it.
    ASSERT_TRUE(test::wait_until([&] { return !popup->property("visible").toBool(); }));
    render(QStringLiteral("e2e_MainHptGetWindow"));

    EXPECT_EQ(submit(), V{"提取数据计算完成！"});
    const fs::path out = project / "检查结果/提取数据/住院2024";
    // The output is named after the value, and 收费单价 comes back as 8.0, not 8.
    EXPECT_EQ(test::read_file(out / "张三丰.csv"),
              "患者姓名,收费单价,项目名称,项目编码\n张三丰,8.0,血糖,B2\n");

    // A typed text that is no name is searched for inside the names.
    on_page("itemField")->setProperty("text", QString());
    click_item(on_page("itemField"));
    test::type_text(window_, QStringLiteral("张"));
    QTest::keyClick(window_, Qt::Key_Escape);
    // "张" is no whole name, so both texts arrive in one message, joined by a newline. Three rows
    // contain 张; 李四 is left out.
    EXPECT_EQ(submit(), V{"该关键词不存在 提取包含该关键词的内容\n提取数据计算完成！"});
    EXPECT_EQ(test::read_file(out / "张.csv"),
              "患者姓名,收费单价,项目名称,项目编码\n"
              "张三,20.0,血常规,A1\n张三丰,8.0,血糖,B2\n王张,3.0,尿常规,C3\n");
}

TEST_F(DataPages, MatchBackToTheRawExport)
{
    const fs::path folder = dir_ / "匹配";
    fs::create_directories(folder);
    test::write_file(folder / "原始.csv", "病人ID,项目代码,费用时间,收费单价\n"
                                          "P1,001234,2024-03-01 09:00:00,5\n"
                                          "P1,001234,2024-03-01 10:00:00,5\n"
                                          "P2,001234,2024-03-02 10:00:00,6\n");
    // u8path keeps the UTF-8 name intact; the name holds blanks.
    const std::string result_name = "001234_ _每 天 收费数量上限为2.csv";
    test::write_file(folder / fs::u8path(result_name),
                     "患者编码,日期,收费单价,收费数量\nP1,2024-03-01,5,3\n");
    open_page(QStringLiteral("匹配原始数据"));
    pick(on_page("originPicker"), folder, QStringLiteral("原始.csv"));
    pick(on_page("detailPicker"), folder, qt(result_name));
    choose(on_page("patientBox"), QStringLiteral("病人ID"));
    choose(on_page("codeBox"), QStringLiteral("项目代码"));
    choose(on_page("timeBox"), QStringLiteral("费用时间"));
    const fs::path out = folder / "结果.csv";
    click_item(on_page("saveField"));
    test::type_text(window_, qt(out.string()));
    render(QStringLiteral("e2e_MainHptMergeOriginWindow"));
    EXPECT_EQ(submit(), V{"数据合并完成"});
    // The raw columns come back under their standard names, followed by 匹配时间 and the result's
    // columns. The result's 收费单价 clashes with the raw one and so gets "_right".
    EXPECT_EQ(test::read_file(out),
              "患者编码,项目编码,收费时间,收费单价,匹配时间,日期,收费单价_right,收费数量\n"
              "P1,001234,2024-03-01 09:00:00,5,2024-03-01,2024-03-01,5,3\n");

    // The result file itself as the output is refused; it stays as it was.
    on_page("saveField")->setProperty("text", qt((folder / fs::u8path(result_name)).string()));
    // Exactly one message is expected: the refusal, with no completion notice after it.
    const auto m = submit();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_NE(m[0].find("保存路径不能是"), std::string::npos);
    EXPECT_EQ(test::read_file(folder / fs::u8path(result_name)),
              "患者编码,日期,收费单价,收费数量\nP1,2024-03-01,5,3\n");
}

TEST_F(DataPages, DocumentsIntoThePickedFolder)
{
    // The documents are read from the build folder; TearDown resets this folder.
    app::set_requirement_documents_folder(qEnvironmentVariable("TALLY_BUILD_DIR") + QStringLiteral("/") +
                                          QStringLiteral(TALLY_REQUIREMENT_DOCS_DIR));
    const fs::path desk = dir_ / "桌面";
    fs::create_directories(desk);
    open_page(QStringLiteral("数据格式要求"));
    // A typed folder is not sent.
    click_item(on_page("folderField"));
    test::type_text(window_, qt(desk.string()));
    // Only typing the folder leaves it unsent, so the page still asks for a folder.
    EXPECT_EQ(submit(), V{"请选择文件夹"});
    pick(on_page("folderPicker"), desk);
    render(QStringLiteral("e2e_MainHptDemandWindow"));
    EXPECT_EQ(submit(), V{"数据要求文件已生成"});
    // desk was created empty, so the sets must match exactly: every document is written, and
    // nothing else is. Order is ignored.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(desk))
        names.insert(e.path().filename().string());
    std::set<std::string> want;
    for (const QString& n : app::requirement_documents())
        want.insert(n.toStdString());
    EXPECT_EQ(names, want);
}
