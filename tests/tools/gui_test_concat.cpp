// The vertical concatenation: rows joined in file order with columns matched
// by name, the field report when the names differ, and the refusals.
#include "prepare/dataset_paths.h"
#include "support/full_folder.h"
#include "support/sheet_columns.h"
#include "support/tool_fixture.h"
#include "tools/table_tools.h"
#include "xlsx/cell_text.h"
#include "xlsx/xlsx_reader.h"

using namespace tally;
using V = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

class Concat : public test::ToolTest {
  protected:
    std::string p(const std::string& name) const { return prepare::utf8_of(dir_ / name); }

    // The report's rows below its header, as (文件名, 字段名).
    std::vector<V> report_rows() const
    {
        xlsx::Workbook book(dir_ / "字段统计表.xlsx");
        auto sheet = book.read_sheet(0);
        std::vector<V> rows;
        for (int r = 1; r <= sheet.last_row(); ++r)
            rows.push_back({xlsx::cell_text(sheet.value(r, 1)), xlsx::cell_text(sheet.value(r, 2))});
        return rows;
    }

    std::string report_message() const
    {
        return "数据字段不统一 统计表已导出到 \n" + p("字段统计表.xlsx") + " \n请查看并统一后再尝试";
    }
};

} // namespace

TEST_F(Concat, JoinsTheRowsInFileOrder)
{
    write_csv("a.csv", "a,b,c\n1,2,3\n");
    write_csv("b.csv", "a,b,c\n4,,6\n7,\"8,9\",10\n");
    tools::concat_csv({p("a.csv"), p("b.csv")}, p("out.csv"));
    EXPECT_EQ(messages(), V{"数据合并处理完成!"});
    EXPECT_EQ(dialogs_.notice_texts(),
              (V{"当前进度：检查字段", "当前进度：导入处理   a.csv", "当前进度：导入处理   b.csv",
                 "当前进度：合并数据", "当前进度：导出数据"}));
    EXPECT_EQ(dialogs_.open_windows(), 0);
    EXPECT_EQ(test::read_file(dir_ / "out.csv"), "a,b,c\n1,2,3\n4,,6\n7,\"8,9\",10\n");
}

TEST_F(Concat, MatchesColumnsByNameInTheFirstFilesOrder)
{
    write_csv("a.csv", "编码,名称,金额\nA1,甲,1\n");
    write_csv("b.csv", "金额,编码,名称\n2,B2,乙\n");
    tools::concat_csv({p("a.csv"), p("b.csv"), p("a.csv")}, p("out.csv"));
    EXPECT_EQ(messages(), V{"数据合并处理完成!"});
    EXPECT_EQ(test::read_file(dir_ / "out.csv"), "编码,名称,金额\nA1,甲,1\nB2,乙,2\nA1,甲,1\n");
    // A single file is copied through.
    dialogs_.clear();
    tools::concat_csv({p("b.csv")}, p("one.csv"));
    EXPECT_EQ(messages(), V{"数据合并处理完成!"});
    EXPECT_EQ(test::read_file(dir_ / "one.csv"), "金额,编码,名称\n2,B2,乙\n");
}

TEST_F(Concat, DifferentNamesGiveTheFieldReportAndNoOutput)
{
    write_csv("a.csv", "b,a,c\n1,2,3\n");
    write_csv("b.csv", "a,b,c,d\n1,2,3,4\n");
    write_csv("c.csv", "c,b ,a\n1,2,3\n"); // "b " with a trailing blank is another name
    tools::concat_csv({p("a.csv"), p("b.csv"), p("c.csv")}, p("out.csv"));
    EXPECT_EQ(messages(), V{report_message()});
    EXPECT_EQ(dialogs_.notice_texts(), V{"当前进度：检查字段"});
    EXPECT_FALSE(fs::exists(dir_ / "out.csv"));
    EXPECT_EQ(
        report_rows(),
        (std::vector<V>{
            {"文件名", "字段名"}, {p("a.csv"), "a b c"}, {p("b.csv"), "a b c d"}, {p("c.csv"), "a b  c"}}));

    // Only the trailing blank differs.
    dialogs_.clear();
    tools::concat_csv({p("a.csv"), p("c.csv")}, p("out.csv"));
    EXPECT_EQ(messages(), V{report_message()});
    EXPECT_EQ(report_rows(),
              (std::vector<V>{{"文件名", "字段名"}, {p("a.csv"), "a b c"}, {p("c.csv"), "a b  c"}}));
    EXPECT_FALSE(fs::exists(dir_ / "out.csv"));
}

TEST_F(Concat, AnEmptyColumnNameIsANameLikeAnyOther)
{
    // Headers ending in "," (common in exports) are joined by name like any other.
    write_csv("a.csv", "a,b,\n1,2,\n");
    write_csv("b.csv", "b,,a\n3,4,5\n");
    tools::concat_csv({p("a.csv"), p("b.csv")}, p("out.csv"));
    EXPECT_EQ(messages(), V{"数据合并处理完成!"});
    EXPECT_EQ(test::read_file(dir_ / "out.csv"), "a,b,\"\"\n1,2,\n5,3,4\n");

    // The report shows the empty name as a leading blank: the two headers differ.
    dialogs_.clear();
    write_csv("c.csv", "a,b\n1,2\n");
    tools::concat_csv({p("a.csv"), p("c.csv")}, p("out2.csv"));
    EXPECT_EQ(messages(), V{report_message()});
    EXPECT_EQ(report_rows(),
              (std::vector<V>{{"文件名", "字段名"}, {p("a.csv"), " a b"}, {p("c.csv"), "a b"}}));
    EXPECT_FALSE(fs::exists(dir_ / "out2.csv"));

    // Only a repeated name is refused, the empty one too.
    dialogs_.clear();
    write_csv("twice.csv", "a,,\n1,2,3\n");
    tools::concat_csv({p("twice.csv"), p("twice.csv")}, p("out3.csv"));
    EXPECT_EQ(messages(), V{"表头中有重复的列名: “”"});
    EXPECT_FALSE(fs::exists(dir_ / "out3.csv"));
}

TEST_F(Concat, ARepeatedNameIsRefusedBeforeTheReport)
{
    // Names that stand twice in any file read, also in one whose names differ
    // anyway or one read only for the report: neither output nor report.
    write_csv("a.csv", "a,b\n1,2\n");
    write_csv("c.csv", "a,c\n1,2\n");
    write_csv("twice.csv", "a,b,c,b\n1,2,3,4\n");
    write_csv("twice_empty.csv", "a,,b,\n1,2,3,4\n");
    struct Case {
        V inputs;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{p("a.csv"), p("twice.csv")}, "表头中有重复的列名: b"},
        {{p("twice.csv"), p("a.csv")}, "表头中有重复的列名: b"},
        {{p("a.csv"), p("c.csv"), p("twice_empty.csv")}, "表头中有重复的列名: “”"},
        {{p("twice_empty.csv")}, "表头中有重复的列名: “”"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inputs.back());
        dialogs_.clear();
        tools::concat_csv(c.inputs, p("out.csv"));
        EXPECT_EQ(messages(), V{c.message});
        EXPECT_EQ(dialogs_.open_windows(), 0);
        EXPECT_FALSE(fs::exists(dir_ / "out.csv"));
        EXPECT_FALSE(fs::exists(dir_ / "字段统计表.xlsx"));
    }
}

TEST_F(Concat, SignatureSortsByCodePoint)
{
    EXPECT_EQ(tools::header_signature({"b", "a", "B", "名称", "编码", "a "}),
              (V{"B", "a", "a ", "b", "名称", "编码"}));
}

TEST_F(Concat, RefusalsAndFailuresWriteNothing)
{
    write_csv("a.csv", "a,b\n1,2\n");
    write_csv("bad.csv", "a,b\n1,\xC3\x28\n");
    write_csv("gb_header.csv", "a,\xC3\xFB\xB3\xC6\n1,2\n"); // 名称 in GB18030
    write_csv("dup.csv", "a,a\n1,2\n");
    write_csv("nothing.csv", "");
    write_csv("out.csv", "earlier\n");
    struct Case {
        V inputs;
        std::string output, message;
    };
    const std::vector<Case> cases = {
        {{p("a.csv"), ""}, p("out.csv"), "文件列表的第2行为空，请删除空行后再尝试"},
        {{p("a.csv"), "", p("a.csv")}, p("out.csv"), "文件列表的第2行为空，请删除空行后再尝试"},
        {{p("a.csv"), p("out.csv")},
         p("out.csv"),
         "保存路径与原始数据是同一个文件，请另选保存路径: " + p("out.csv")},
        {{p("a.csv"), p("bad.csv")},
         p("out.csv"),
         "数据文字编码有误 请选择UTF-8编码的数据\n文件: " + p("bad.csv")},
        {{p("a.csv"), p("gb_header.csv")},
         p("out.csv"),
         "数据文字编码有误 请选择UTF-8编码的数据\n文件: " + p("gb_header.csv")},
        {{p("gb_header.csv"), p("a.csv")},
         p("out.csv"),
         "数据文字编码有误 请选择UTF-8编码的数据\n文件: " + p("gb_header.csv")},
        {{p("bad.csv")}, p("out.csv"), "数据文字编码有误 请选择UTF-8编码的数据\n文件: " + p("bad.csv")},
        {{p("a.csv")}, "", "请选择保存路径"},
        {{p("a.csv"), p("missing.csv")},
         p("out.csv"),
         "无法打开文件: " + p("missing.csv") + " (文件或文件夹不存在)"},
        {{p("a.csv"), p("nothing.csv")}, p("out.csv"), "文件中没有表头: " + p("nothing.csv")},
        {{p("nothing.csv"), p("a.csv")}, p("out.csv"), "文件中没有表头: " + p("nothing.csv")},
    };
    for (const auto& c : cases) {
        dialogs_.clear();
        tools::concat_csv(c.inputs, c.output);
        EXPECT_EQ(messages(), V{c.message});
        EXPECT_EQ(dialogs_.open_windows(), 0);
        EXPECT_EQ(test::read_file(dir_ / "out.csv"), "earlier\n");
    }
    // Repeated names cannot be matched by name.
    dialogs_.clear();
    tools::concat_csv({p("dup.csv"), p("dup.csv")}, p("out.csv"));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("a"), std::string::npos);
    EXPECT_EQ(test::read_file(dir_ / "out.csv"), "earlier\n");
    EXPECT_FALSE(fs::exists(dir_ / "字段统计表.xlsx"));
}

TEST_F(Concat, TextNotUtf8InTheRowsReadEndsTheCheckWithoutAReport)
{
    // The check reads the header and 10 data rows of each file up to the
    // first that differs; the report reads 100000 rows of every file.
    auto rows = [](int good, const std::string& tail = "") {
        std::string text;
        for (int i = 0; i < good; ++i)
            text += std::to_string(i) + ",x\n";
        return text + tail;
    };
    const std::string bad = "9,\xC3(\n";
    write_csv("a.csv", "a,b\n" + rows(3));
    write_csv("second_row.csv", "a,c\n" + rows(1, bad));
    write_csv("row_12.csv", "a,c\n" + rows(11, bad));
    write_csv("differs.csv", "a,c\n" + rows(3));
    write_csv("after.csv", "a,b\n" + rows(1, bad));
    write_csv("out.csv", "earlier\n");
    const std::string message = "数据文字编码有误 请选择UTF-8编码的数据\n文件: ";
    struct Case {
        V inputs;
        std::string failing;
    };
    const std::vector<Case> cases = {
        {{p("a.csv"), p("second_row.csv")}, p("second_row.csv")},
        {{p("a.csv"), p("row_12.csv")}, p("row_12.csv")},
        // Not checked in the check (it stops at the second file) but read for the report.
        {{p("a.csv"), p("differs.csv"), p("after.csv")}, p("after.csv")},
        {{p("second_row.csv"), p("a.csv")}, p("second_row.csv")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        dialogs_.clear();
        tools::concat_csv(c.inputs, p("out.csv"));
        EXPECT_EQ(messages(), V{message + c.failing});
        EXPECT_EQ(dialogs_.open_windows(), 0);
        EXPECT_FALSE(fs::exists(dir_ / "字段统计表.xlsx"));
        EXPECT_EQ(test::read_file(dir_ / "out.csv"), "earlier\n");
    }
    // Rows past those read play no part: bad text in the 12th row of an equal
    // file fails the copy, in the 100001st row of a differing file nothing.
    dialogs_.clear();
    write_csv("equal_12.csv", "b,a\n" + rows(11, bad));
    tools::concat_csv({p("a.csv"), p("equal_12.csv")}, p("out.csv"));
    EXPECT_EQ(messages(), V{message + p("equal_12.csv")});
    EXPECT_EQ(dialogs_.notice_texts().back(), "当前进度：导出数据");
    dialogs_.clear();
    write_csv("row_100001.csv", "a,c\n" + rows(100000, bad));
    tools::concat_csv({p("a.csv"), p("row_100001.csv")}, p("out.csv"));
    EXPECT_EQ(messages(), V{report_message()});
    EXPECT_EQ(report_rows(),
              (std::vector<V>{{"文件名", "字段名"}, {p("a.csv"), "a b"}, {p("row_100001.csv"), "a c"}}));
}

TEST_F(Concat, AFullDiskIsNamedWithTheReport)
{
    test::FullFolder out(dir_ / "满");
    if (!out.ok()) GTEST_SKIP() << "no right to mount a small file system";
    write_csv("a.csv", "a,b\n1,2\n");
    write_csv("b.csv", "a,c\n1,2\n");
    tools::concat_csv({p("a.csv"), p("b.csv")}, p("满/out.csv"));
    EXPECT_EQ(messages(), V{"无法写入工作簿 " + p("满/字段统计表.xlsx") + ": 磁盘空间不足"});
    EXPECT_EQ(dialogs_.open_windows(), 0);
    V left;
    for (const auto& e : fs::directory_iterator(out.path()))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, V{test::FullFolder::filler_name()});
}

TEST_F(Concat, TheFieldReportShowsEachWholePath)
{
    const std::string name = "某市第一人民医院住院收费明细2024年第三季度.csv"; // 46 cells wide
    write_csv(name, "a,b\n1,2\n");
    write_csv("b.csv", "a,c\n1,2\n");
    tools::concat_csv({p(name), p("b.csv")}, p("out.csv"));
    EXPECT_EQ(messages(), V{report_message()});
    const double folder = static_cast<double>(p("").size()); // an ASCII temporary folder, "/" included
    EXPECT_EQ(test::column_widths(dir_ / "字段统计表.xlsx"), (std::vector<double>{folder + 46 + 1, 10}));
}
