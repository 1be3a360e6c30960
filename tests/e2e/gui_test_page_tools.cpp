// The five table-tool pages end to end: the real main window and backend,
// files picked in the in-window pickers (several at once with Ctrl), columns
// chosen in the combo boxes and the multi-select popup, the output named in
// the save dialog or typed, "提交", the messages answered, and the files on
// disk read back.
#include "e2e/main_window_driver.h"
#include "prepare/dataset_paths.h"

#include <QQuickItem>

#include <cstdlib>

using namespace tally;
using tally::test::click_item;
using tally::test::qt;
using tally::test::settle;
using V = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

const char* const kSample = "编码,名称,金额\n1,甲,10\n01,乙,20\n1 ,丙,30\nA.B,丁,40\n";

class ToolPages : public test::MainWindowTest {
  protected:
    // Picks several files of one folder: a click on the first, Ctrl+click on the others.
    void pick_files(QQuickItem* button, const fs::path& folder, const V& names)
    {
        auto* picker = qobject_cast<QQuickWindow*>(button->property("pickerWindow").value<QObject*>());
        ASSERT_NE(picker, nullptr);
        click_item(button);
        ASSERT_TRUE(test::wait_until([&] { return picker->isVisible(); }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
        settle();
        QQuickItem* path_bar = test::find_named(picker->contentItem(), QStringLiteral("pathInput"));
        click_item(path_bar);
        QTest::keyClick(picker, Qt::Key_A, Qt::ControlModifier);
        test::type_text(picker, qt(folder.string()));
        QTest::keyClick(picker, Qt::Key_Return);
        QQuickItem* list = test::find_named(picker->contentItem(), QStringLiteral("fileList"));
        for (size_t i = 0; i < names.size(); ++i) {
            QQuickItem* row = nullptr;
            ASSERT_TRUE(test::wait_until([&] {
                row = test::find_item(list, [&](QQuickItem* it) {
                    return it->property("fileName").toString() == qt(names[i]);
                });
                return row != nullptr;
            })) << names[i];
            settle();
            const QPoint centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint();
            QTest::mouseClick(picker, Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier, centre);
            settle();
        }
        click_item(test::find_named(picker->contentItem(), QStringLiteral("okButton")));
        ASSERT_TRUE(test::wait_until([&] { return !picker->isVisible(); }));
        settle();
    }

    // Names the output in the save dialog as a user does: a press on "选 取",
    // the folder typed into the dialog's path bar (Ctrl+L), the file name
    // typed, "确定". The offscreen platform offers no dialog of its own, as a
    // session without a desktop environment offers none: the dialog must be
    // drawn by Qt Quick inside the main window.
    void save_as(QQuickItem* button, const fs::path& file, const QString& picture = QString())
    {
        ASSERT_NE(button, nullptr);
        auto* dialog = button->property("saveDialog").value<QObject*>();
        ASSERT_NE(dialog, nullptr);
        click_item(button);
        ASSERT_TRUE(test::wait_until([&] { return dialog->property("visible").toBool(); }));
        settle();
        QQuickItem* name_field =
            test::find_named(window_->contentItem(), QStringLiteral("fileNameTextField"));
        ASSERT_NE(name_field, nullptr) << "no save dialog in the main window";
        ASSERT_TRUE(name_field->isVisible());
        // Shortcuts act in the active window only (a picker window that closed leaves none).
        window_->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
        QTest::keyClick(window_, Qt::Key_L, Qt::ControlModifier);
        settle();
        QTest::keyClick(window_, Qt::Key_A, Qt::ControlModifier);
        test::type_text(window_, qt(file.parent_path().string()));
        QTest::keyClick(window_, Qt::Key_Return);
        const QUrl folder = QUrl::fromLocalFile(qt(file.parent_path().string()));
        ASSERT_TRUE(test::wait_until([&] { return dialog->property("currentFolder").toUrl() == folder; }));
        settle();
        click_item(name_field);
        test::type_text(window_, qt(file.filename().string()));
        settle();
        if (!picture.isEmpty()) render(picture);
        QQuickItem* ok = test::find_item(window_->contentItem(), [](QQuickItem* i) {
            return i->inherits("QQuickAbstractButton") &&
                   i->property("text").toString() == QStringLiteral("确定");
        });
        click_item(ok);
        ASSERT_TRUE(test::wait_until([&] { return !dialog->property("visible").toBool(); }));
        settle();
    }

    void type_into(const char* field, const std::string& text)
    {
        click_item(on_page(field));
        test::type_text(window_, qt(text));
        settle();
    }

    QVariantMap args() const { return page()->property("args").toMap(); }

    test::TempDir dir_;
};

fs::path access_fixture(const std::string& name)
{
    return test::fixture("access/" + name);
}

} // namespace

TEST_F(ToolPages, Concat)
{
    test::write_file(dir_ / "a.csv", "编码,名称\nA1,甲\n");
    test::write_file(dir_ / "b.csv", "名称,编码\n乙,B2\n");
    test::write_file(dir_ / "c.csv", "编码,名称\nC3,丙\n");
    open_tool(QStringLiteral("数据纵向合并"), QStringLiteral("数据纵向合并"));
    pick_files(on_page("filesPicker"), dir_.path(), {"a.csv", "b.csv", "c.csv"});
    const std::string files =
        (dir_ / "a.csv").string() + "\n" + (dir_ / "b.csv").string() + "\n" + (dir_ / "c.csv").string();
    EXPECT_EQ(args()["dataFiles"].toString(), qt(files));
    // The path chosen in the save dialog fills the field and is sent.
    const fs::path picked = dir_ / "合并 %.csv";
    save_as(on_page("savePicker"), picked, QStringLiteral("tool_concat_save_dialog"));
    EXPECT_EQ(on_page("saveField")->property("text").toString(), qt(picked.string()));
    EXPECT_EQ(args()["dataPath"].toString(), qt(picked.string()));
    render(QStringLiteral("tool_concat"));
    EXPECT_EQ(submit(), V{"数据合并处理完成!"});
    EXPECT_EQ(test::read_file(picked), "编码,名称\nA1,甲\nB2,乙\nC3,丙\n");
    // A path typed over it is sent as it stands, as on the other tool pages.
    click_item(on_page("saveField"));
    window_->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    QTest::keyClick(window_, Qt::Key_A, Qt::ControlModifier);
    test::type_text(window_, qt((dir_ / "typed.csv").string()));
    EXPECT_EQ(args()["dataPath"].toString(), qt((dir_ / "typed.csv").string()));
    EXPECT_EQ(submit(), V{"数据合并处理完成!"});
    EXPECT_EQ(test::read_file(dir_ / "typed.csv"), "编码,名称\nA1,甲\nB2,乙\nC3,丙\n");
}

TEST_F(ToolPages, SelectData)
{
    test::write_file(dir_ / "in.csv", kSample);
    open_tool(QStringLiteral("截取数据"), QStringLiteral("提取数据"));
    EXPECT_EQ(args()["selectField"].toString(), QString());
    EXPECT_EQ(args()["operator"].toString(), QStringLiteral(" "));
    pick(on_page("dataPicker"), dir_.path(), QStringLiteral("in.csv"));
    EXPECT_EQ(args()["selectField"].toString(), QStringLiteral(" "));
    choose(on_page("fieldBox"), QStringLiteral("编码"));
    choose(on_page("operatorBox"), QStringLiteral("等于"));
    type_into("valueField", "1");
    type_into("saveField", (dir_ / "out.csv").string());
    render(QStringLiteral("tool_select_data"));
    EXPECT_EQ(submit(), V{"数据截取成功！"});
    EXPECT_EQ(test::read_file(dir_ / "out.csv"), "编码,名称,金额\n1,甲,10\n");
    choose(on_page("operatorBox"), QStringLiteral("包含"));
    click_item(on_page("valueField"));
    QTest::keyClick(window_, Qt::Key_Backspace);
    type_into("valueField", "A.B|^0");
    EXPECT_EQ(submit(), V{"数据截取成功！"});
    EXPECT_EQ(test::read_file(dir_ / "out.csv"), "编码,名称,金额\n01,乙,20\nA.B,丁,40\n");
}

TEST_F(ToolPages, SelectField)
{
    test::write_file(dir_ / "in.csv", kSample);
    open_tool(QStringLiteral("截取字段"), QStringLiteral("提取字段"));
    EXPECT_EQ(args()["selectFields"].toStringList(), QStringList());
    pick(on_page("dataPicker"), dir_.path(), QStringLiteral("in.csv"));
    // The columns at positions 3 and 1 ticked in this order: sent in list order.
    click_item(on_page("fieldsField"));
    QQuickItem* popup_list = nullptr;
    ASSERT_TRUE(test::wait_until([&] {
        popup_list = test::find_named(window_->contentItem(), QStringLiteral("popupList"));
        return popup_list && popup_list->isVisible();
    }));
    settle();
    auto row_at = [&](int index) {
        QQuickItem* row = nullptr;
        QMetaObject::invokeMethod(popup_list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row),
                                  Q_ARG(int, index));
        return test::find_named(row, QStringLiteral("popupRow"));
    };
    click_item(row_at(3));
    click_item(row_at(1));
    click_item(test::find_named(window_->contentItem(), QStringLiteral("popupOk")));
    settle();
    EXPECT_EQ(args()["selectFields"].toStringList(),
              (QStringList{QStringLiteral("编码"), QStringLiteral("金额")}));
    EXPECT_EQ(on_page("fieldsField")->property("text").toString(), QStringLiteral("编码 | 金额"));
    type_into("saveField", (dir_ / "out.csv").string());
    render(QStringLiteral("tool_select_field"));
    EXPECT_EQ(submit(), V{"数据截取成功！"});
    EXPECT_EQ(test::read_file(dir_ / "out.csv"), "编码,金额\n1,10\n01,20\n1 ,30\nA.B,40\n");

    // A fresh press empties the choice; the blank first row is sent as " ",
    // which the file lacks.
    click_item(on_page("fieldsField"));
    ASSERT_TRUE(test::wait_until([&] { return popup_list->isVisible(); }));
    settle();
    EXPECT_EQ(args()["selectFields"].toStringList(), QStringList());
    EXPECT_EQ(on_page("fieldsField")->property("text").toString(), QString());
    click_item(row_at(2));
    click_item(row_at(0));
    click_item(test::find_named(window_->contentItem(), QStringLiteral("popupOk")));
    settle();
    EXPECT_EQ(args()["selectFields"].toStringList(),
              (QStringList{QStringLiteral(" "), QStringLiteral("名称")}));
    EXPECT_EQ(on_page("fieldsField")->property("text").toString(), QStringLiteral("  | 名称"));
    EXPECT_EQ(submit(), V{"数据中没有列:  "});
    EXPECT_EQ(test::read_file(dir_ / "out.csv"), "编码,金额\n1,10\n01,20\n1 ,30\nA.B,40\n");
}

TEST_F(ToolPages, RenameField)
{
    test::write_file(dir_ / "in.csv", kSample);
    open_tool(QStringLiteral("修改字段名"), QStringLiteral("修改字段名"));
    pick(on_page("dataPicker"), dir_.path(), QStringLiteral("in.csv"));
    choose(on_page("fieldBox"), QStringLiteral("名称"));
    type_into("newNameField", " item name ");
    EXPECT_EQ(args()["newName"].toString(), QStringLiteral(" item name "));
    type_into("saveField", (dir_ / "out.csv").string());
    render(QStringLiteral("tool_rename_field"));
    EXPECT_EQ(submit(), V{"字段重命名成功！"});
    EXPECT_EQ(test::read_file(dir_ / "out.csv"),
              "编码, item name ,金额\n1,甲,10\n01,乙,20\n1 ,丙,30\nA.B,丁,40\n");
}

TEST_F(ToolPages, Access2Csv)
{
    const fs::path db = access_fixture("testV2010.accdb");
    ASSERT_TRUE(fs::exists(db)) << db;
    const fs::path out = dir_ / "csv";
    fs::create_directories(out);
    open_tool(QStringLiteral("Access转CSV"), QStringLiteral("Access转CSV"));
    pick_files(on_page("filesPicker"), db.parent_path(), {"testV2010.accdb"});
    EXPECT_EQ(args()["accdbFiles"].toString(), qt(fs::absolute(db).lexically_normal().string()));
    // A typed folder is not sent; the picked one is.
    type_into("saveField", out.string());
    EXPECT_EQ(args()["savePath"].toString(), QString());
    pick(on_page("savePicker"), out);
    EXPECT_EQ(args()["savePath"].toString(), qt(out.string()));
    render(QStringLiteral("tool_access2csv"));
    EXPECT_EQ(submit(), V{"数据转换完成！共导出4个表"});
    for (const char* t : {"Table1.csv", "Table2.csv", "Table3.csv", "Table4.csv"})
        EXPECT_TRUE(fs::exists(out / t)) << t;
    EXPECT_EQ(test::read_file(out / "Table3.csv"), "a,b\n");
}
