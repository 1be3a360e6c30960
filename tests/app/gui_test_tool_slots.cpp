// The table-tool slots hand the page's values on unchanged: the typed path
// list split at every line break (empty lines kept), the column list in the
// order received; a missing key is reported, not thrown into QML.
#include "app/backend.h"
#include "feedback/step_pump.h"
#include "support/recording_dialog_service.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace tally;
using V = std::vector<std::string>;

namespace {

// rec_ is declared before scoped_, so it exists when scoped_ installs it as the dialog service and
// outlives it; fixed pauses stay off only for this fixture's lifetime.
class ToolSlots : public ::testing::Test {
  protected:
    ToolSlots() : scoped_(rec_) { feedback::set_fixed_pauses_enabled(false); }
    ~ToolSlots() override { feedback::set_fixed_pauses_enabled(true); }

    QString path(const std::string& rel) const { return QString::fromStdString((dir_ / rel).string()); }

    test::TempDir dir_;
    feedback::RecordingDialogService rec_;
    feedback::ScopedDialogService scoped_;
    app::Backend backend_;
};

} // namespace

TEST_F(ToolSlots, ConcatSplitsThePathListAtEveryLineBreak)
{
    test::write_file(dir_ / "a.csv", "x\n1\n");
    test::write_file(dir_ / "b.csv", "x\n2\n");
    backend_.csv_concat(
        {{"dataFiles", path("a.csv") + "\n\n" + path("b.csv")}, {"dataPath", path("out.csv")}});
    EXPECT_EQ(rec_.messages(), V{"文件列表的第2行为空，请删除空行后再尝试"});
    rec_.clear();
    backend_.csv_concat({{"dataFiles", path("a.csv") + "\n" + path("b.csv")}, {"dataPath", path("out.csv")}});
    EXPECT_EQ(rec_.messages(), V{"数据合并处理完成!"});
    EXPECT_EQ(test::read_file(dir_ / "out.csv"), "x\n1\n2\n");
}

TEST_F(ToolSlots, ColumnCutKeepsTheListAsReceived)
{
    test::write_file(dir_ / "in.csv", "a,b,c\n1,2,3\n");
    // Columns are written in the order received, c then a, giving "c,a\n3,1".
    backend_.csv_select_field({{"dataFile", path("in.csv")},
                               {"selectFields", QStringList{"c", "a"}},
                               {"saveFile", path("out.csv")}});
    EXPECT_EQ(rec_.messages(), V{"数据截取成功！"});
    EXPECT_EQ(test::read_file(dir_ / "out.csv"), "c,a\n3,1\n");
}

TEST_F(ToolSlots, RowCutAndRenamePassTheValuesOn)
{
    test::write_file(dir_ / "in.csv", "a,b\n1,x\n2,y\n");
    // The operator " " is neither 等于 nor 包含, so only the prompt to choose one appears; the 等于 call
    // keeps only the row with a=2.
    backend_.csv_select_data({{"dataFile", path("in.csv")},
                              {"selectField", "a"},
                              {"operator", " "},
                              {"value", "1"},
                              {"saveFile", path("cut.csv")}});
    backend_.csv_select_data({{"dataFile", path("in.csv")},
                              {"selectField", "a"},
                              {"operator", "等于"},
                              {"value", "2"},
                              {"saveFile", path("cut.csv")}});
    // The new name keeps its spaces, as the renamed header " B " shows.
    backend_.rename_field({{"dataFile", path("in.csv")},
                           {"field", "b"},
                           {"newName", " B "},
                           {"saveFile", path("renamed.csv")}});
    EXPECT_EQ(rec_.messages(), (V{"请选择运算符（等于或包含）", "数据截取成功！", "字段重命名成功！"}));
    EXPECT_EQ(test::read_file(dir_ / "cut.csv"), "a,b\n2,y\n");
    EXPECT_EQ(test::read_file(dir_ / "renamed.csv"), "a, B \n1,x\n2,y\n");
}

TEST_F(ToolSlots, MissingKeysAreReported)
{
    // The first two calls each lack a key, and each gives one message and opens no window; the
    // third has every key but empty accdbFiles, so it asks for a database.
    backend_.csv_concat({{"dataPath", path("out.csv")}});
    backend_.access2csv({{"accdbFiles", ""}});
    ASSERT_EQ(rec_.messages().size(), 2u);
    EXPECT_EQ(rec_.open_windows(), 0);
    backend_.access2csv({{"accdbFiles", ""}, {"savePath", path("")}});
    EXPECT_EQ(rec_.messages().back(), "请选择Accdb数据库");
}
