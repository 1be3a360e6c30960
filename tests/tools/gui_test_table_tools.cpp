// The column cut, the row cut and the column rename on small files: what they
// write, what they refuse, and that a refused or failed run writes nothing.
#include "support/tool_fixture.h"
#include "tools/table_tools.h"

#include <functional>

using namespace tally;
using V = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// The fixture adds nothing to test::ToolTest; the tests rely on its dir_, dialogs_, write_csv,
// files() and messages() members.
class TableTools : public test::ToolTest {};

// Seven data rows chosen so the 编码 column tells exact equality from search: "1", "01" and "1 "
// differ only by a leading zero or a trailing blank, 丁 has an empty code, "AxB" and "A.B" separate
// a regex dot from a literal dot, and 戊 has an empty 金额.
const char* const kSample = "编码,名称,金额\n"
                            "1,甲,10\n"
                            "01,乙,20\n"
                            "1 ,丙,30\n"
                            ",丁,40\n"
                            "AxB,戊,\n"
                            "A.B,己,60\n"
                            "BA,庚,70\n";

// Each of the three tools working on column a of its input.
struct Tool {
    // Used only as the SCOPED_TRACE label, so a failing assertion says which tool it came from.
    const char* name;
    // Calls one tool with fixed arguments: the column cut keeps a, the row cut keeps rows whose a
    // equals "1", the rename turns a into q.
    std::function<void(const fs::path& in, const fs::path& out)> run;
};
// Lets one loop apply the same input to all three tools; since each works on column a, any header
// tried with this list must hold a once.
const std::vector<Tool> kToolsOnColumnA = {
    {"column cut", [](const fs::path& in, const fs::path& out) { tools::select_csv(in, {"a"}, out); }},
    {"row cut",
     [](const fs::path& in, const fs::path& out) { tools::select_csv_data(in, out, "a", "等于", "1"); }},
    {"rename", [](const fs::path& in, const fs::path& out) { tools::rename_csv_field(in, out, "a", "q"); }},
};

} // namespace

// The output's columns follow the order of the fields list, not the order in the file.
TEST_F(TableTools, ColumnCutKeepsTheListedColumnsInListOrder)
{
    const auto in = write_csv("in.csv", kSample);
    struct Case {
        V fields;
        std::string expected;
    };
    // The second case lists all three columns in a new order, so values such as "1 ", the empty
    // code of 丁 and the empty 金额 of 戊 (which starts its row with a comma) must pass through
    // unchanged.
    const std::vector<Case> cases = {
        {{"名称"}, "名称\n甲\n乙\n丙\n丁\n戊\n己\n庚\n"},
        {{"金额", "编码", "名称"},
         "金额,编码,名称\n10,1,甲\n20,01,乙\n30,1 ,丙\n40,,丁\n,AxB,戊\n60,A.B,己\n70,BA,庚\n"},
    };
    for (const auto& c : cases) {
        // Clears the recorded messages and notices so each case is checked only against its own
        // run.
        dialogs_.clear();
        tools::select_csv(in, c.fields, dir_ / "out.csv");
        EXPECT_EQ(messages(), V{"数据截取成功！"});
        EXPECT_EQ(dialogs_.notice_texts(), V{"当前进度：筛查并导出数据"});
        EXPECT_EQ(dialogs_.open_windows(), 0);
        EXPECT_EQ(test::read_file(dir_ / "out.csv"), c.expected) << c.fields.front();
    }
}

// Each refusal leaves the folder as it was: no output and no leftover file.
TEST_F(TableTools, ColumnCutRefusalsWriteNothing)
{
    const auto in = write_csv("in.csv", kSample);
    struct Case {
        V fields;
        std::string message;
    };
    // A field of one blank is looked up literally, so the message shows the blank after the colon;
    // an empty list and a name listed twice are refused as well.
    const std::vector<Case> cases = {
        {{" "}, "数据中没有列:  "}, // the blank first entry of the page's list
        {{"名称", "缺失"}, "数据中没有列: 缺失"},
        {{}, "请选择保留字段"},
        {{"名称", "名称"}, "保留字段中有重复的列: 名称"},
    };
    for (const auto& c : cases) {
        dialogs_.clear();
        tools::select_csv(in, c.fields, dir_ / "out.csv");
        EXPECT_EQ(messages(), V{c.message});
        EXPECT_EQ(dialogs_.open_windows(), 0);
        // Only in.csv in the folder means nothing was written, not even a partial or temporary
        // file.
        EXPECT_EQ(files(), V{"in.csv"});
    }
}

TEST_F(TableTools, RowCutEqualsAndContains)
{
    const auto in = write_csv("in.csv", kSample);
    struct Case {
        std::string field, op, value;
        V kept; // the kept rows' 名称
    };
    // 等于 compares the whole field, so "1" keeps only 甲. 包含 searches the field with a regex: "^A"
    // anchors at the start and drops BA, "A.B" also matches AxB, and the empty pattern keeps every
    // row except 丁, whose code is empty.
    const std::vector<Case> cases = {
        {"编码", "等于", "1", {"甲"}}, // not "01", not "1 "
        {"编码", "等于", "1 ", {"丙"}},
        {"编码", "等于", "", {}}, // an empty field equals nothing
        {"编码", "包含", "^A", {"戊", "己"}},
        {"编码", "包含", "A.B", {"戊", "己"}}, // the dot matches any character
        {"编码", "包含", "A\\.B", {"己"}},
        {"编码", "包含", "", {"甲", "乙", "丙", "戊", "己", "庚"}}, // every non-empty field
        {"编码", "包含", "1|BA", {"甲", "乙", "丙", "庚"}},
        {"金额", "包含", "[5-6]0$", {"己"}}, // the empty 金额 of 戊 is never kept
        {"名称", "等于", "乙", {"乙"}},
        {"编码", "等于", "nothing", {}},
    };
    for (const auto& c : cases) {
        dialogs_.clear();
        tools::select_csv_data(in, dir_ / "out.csv", c.field, c.op, c.value);
        EXPECT_EQ(messages(), V{"数据截取成功！"}) << c.op << " " << c.value;
        // Parsing the output means quoting does not matter; index 1 of each row is 名称.
        const auto rows = test::parse_csv(test::read_file(dir_ / "out.csv"));
        ASSERT_FALSE(rows.empty());
        // The header is written unchanged whatever rows are kept.
        EXPECT_EQ(rows.front(), (V{"编码", "名称", "金额"}));
        V kept;
        for (size_t i = 1; i < rows.size(); ++i)
            kept.push_back(rows[i][1]);
        EXPECT_EQ(kept, c.kept) << c.field << " " << c.op << " '" << c.value << "'";
    }
    // No row kept: the header alone.
    tools::select_csv_data(in, dir_ / "none.csv", "编码", "等于", "nothing");
    // With no row kept, the output is the header line alone, not an empty file.
    EXPECT_EQ(test::read_file(dir_ / "none.csv"), "编码,名称,金额\n");
}

TEST_F(TableTools, RowCutRefusalsWriteNothing)
{
    const auto in = write_csv("in.csv", kSample);
    struct Case {
        std::string field, op, value, message;
    };
    // The operator must be exactly 等于 or 包含, and a blank one is refused like an empty one. An
    // empty field name is refused here because in.csv has no empty-named column. For both bad
    // patterns the reported position is 3, one past the end of the two-character text.
    const std::vector<Case> cases = {
        {"编码", " ", "1", "请选择运算符（等于或包含）"},
        {"编码", "", "1", "请选择运算符（等于或包含）"},
        {"缺失", "等于", "1", "数据中没有列: 缺失"},
        {"", "等于", "1", "数据中没有列: "},
        {"编码", "包含", "(A", "“包含”的值不是有效的正则表达式: (A (第3个字符附近, 括号不配对)"},
        {"编码", "包含", "[A", "“包含”的值不是有效的正则表达式: [A (第3个字符附近, 缺少右方括号)"},
    };
    for (const auto& c : cases) {
        dialogs_.clear();
        tools::select_csv_data(in, dir_ / "out.csv", c.field, c.op, c.value);
        EXPECT_EQ(messages(), V{c.message});
        EXPECT_EQ(dialogs_.open_windows(), 0);
        EXPECT_EQ(files(), V{"in.csv"});
    }
}

TEST_F(TableTools, RenameKeepsThePlaceAndEveryValue)
{
    // A quoted comma and a doubled quote in the values must come out byte for byte; only the
    // header changes.
    const auto in = write_csv("in.csv", "a,b,c\n1,\"x,y\",3\n4,,\"q\"\"r\"\n");
    tools::rename_csv_field(in, dir_ / "out.csv", "b", "新 名");
    EXPECT_EQ(messages(), V{"字段重命名成功！"});
    EXPECT_EQ(dialogs_.notice_texts(), V{"当前进度：字段重命名"});
    // The new name contains a space but no comma or quote, so it is written without quotes.
    EXPECT_EQ(test::read_file(dir_ / "out.csv"), "a,新 名,c\n1,\"x,y\",3\n4,,\"q\"\"r\"\n");
    // Renaming a column to its own name changes nothing.
    dialogs_.clear();
    // Renaming to the column's own name succeeds, unlike renaming b to the existing name c below.
    tools::rename_csv_field(in, dir_ / "same.csv", "c", "c");
    EXPECT_EQ(messages(), V{"字段重命名成功！"});
    EXPECT_EQ(test::read_file(dir_ / "same.csv"), "a,b,c\n1,\"x,y\",3\n4,,\"q\"\"r\"\n");
}

TEST_F(TableTools, RenameRefusalsWriteNothing)
{
    const auto in = write_csv("in.csv", "a,b,c\n1,2,3\n");
    struct Case {
        std::string field, new_name, message;
    };
    // Refused when the new name belongs to another column, when the old name is missing (a blank
    // name included), and when the new name is empty.
    const std::vector<Case> cases = {
        {"b", "c", "数据中已有列: c"},
        {"x", "y", "数据中没有列: x"},
        {" ", "y", "数据中没有列:  "},
        {"b", "", "新字段名不能为空"},
    };
    for (const auto& c : cases) {
        dialogs_.clear();
        tools::rename_csv_field(in, dir_ / "out.csv", c.field, c.new_name);
        EXPECT_EQ(messages(), V{c.message});
        EXPECT_EQ(dialogs_.open_windows(), 0);
        EXPECT_EQ(files(), V{"in.csv"});
    }
}

// A repeated name makes the whole header unusable, so each tool refuses even though the column it
// works on is unique.
TEST_F(TableTools, ARepeatedNameIsRefusedWhicheverColumnTheToolWorksOn)
{
    // The tools work on column a, which stands once; the repeated name is
    // another column, in one header the empty name.
    struct Header {
        std::string text, message;
    };
    // The second header has two empty names, shown in the message as “”.
    const std::vector<Header> headers = {
        {"a,b,c,b\n1,2,3,4\n", "表头中有重复的列名: b"},
        {"a,,b,\n1,2,3,4\n", "表头中有重复的列名: “”"},
    };
    for (const auto& h : headers) {
        const auto in = write_csv("in.csv", h.text);
        for (const auto& t : kToolsOnColumnA) {
            SCOPED_TRACE(std::string(t.name) + " on " + h.text);
            dialogs_.clear();
            t.run(in, dir_ / "out.csv");
            EXPECT_EQ(messages(), V{h.message});
            EXPECT_EQ(dialogs_.open_windows(), 0);
            EXPECT_EQ(files(), V{"in.csv"});
        }
    }
}

TEST_F(TableTools, TextNotUtf8IsNamedWithItsFile)
{
    // A GB18030 export, in the header or in a row.
    struct Input {
        std::string name, text;
    };
    // The first input breaks UTF-8 in the header, the second only in its second data row, so the
    // check must reach rows past the header.
    const std::vector<Input> inputs = {
        {"gb_header.csv", "a,\xC3\xFB\xB3\xC6\n1,2\n"},   // 名称
        {"gb_row.csv", "a,b\n1,x\n1,\xD5\xC5\xC8\xFD\n"}, // 张三
    };
    for (const auto& input : inputs) {
        const auto in = write_csv(input.name, input.text);
        for (const auto& t : kToolsOnColumnA) {
            SCOPED_TRACE(std::string(t.name) + " on " + input.name);
            dialogs_.clear();
            t.run(in, dir_ / "out.csv");
            // The message names the full path of the input, not just its file name.
            EXPECT_EQ(messages(), V{"数据文字编码有误 请选择UTF-8编码的数据\n文件: " + in.string()});
            EXPECT_EQ(dialogs_.open_windows(), 0);
            EXPECT_FALSE(fs::exists(dir_ / "out.csv"));
        }
        fs::remove(in);
    }
}

TEST_F(TableTools, AnEmptyColumnNameIsANameLikeAnyOther)
{
    // A header ending in "," (common in exports): its last column's name is
    // empty, and is written as an empty text.
    const auto in = write_csv("in.csv", "a,b,\n1,x,\n2,y,z\n");
    // The empty header name is written as "" while empty data values stay bare, so the header line
    // never ends in a bare comma.
    const std::string whole = "a,b,\"\"\n1,x,\n2,y,z\n";
    struct Case {
        const char* tool;
        std::function<void(const fs::path&)> run;
        std::string message, output;
    };
    // The row cut finds the empty-named column by "", 包含 "" on column a keeps both rows, and
    // renaming "" to c leaves every row as it was.
    const std::vector<Case> cases = {
        {"column cut",
         [&](const fs::path& out) {
             // "" selects the third column. Row 1's empty value is bare, giving ",1", while the
             // header writes "" first so the line does not start with a comma.
             tools::select_csv(in, {"", "a"}, out);
         },
         "数据截取成功！", "\"\",a\n,1\nz,2\n"},
        {"row cut", [&](const fs::path& out) { tools::select_csv_data(in, out, "", "等于", "z"); },
         "数据截取成功！", "a,b,\"\"\n2,y,z\n"},
        {"row cut, other column",
         [&](const fs::path& out) { tools::select_csv_data(in, out, "a", "包含", ""); }, "数据截取成功！",
         whole},
        {"rename of the empty name", [&](const fs::path& out) { tools::rename_csv_field(in, out, "", "c"); },
         "字段重命名成功！", "a,b,c\n1,x,\n2,y,z\n"},
        {"rename beside it", [&](const fs::path& out) { tools::rename_csv_field(in, out, "a", "A"); },
         "字段重命名成功！", "A,b,\"\"\n1,x,\n2,y,z\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        dialogs_.clear();
        c.run(dir_ / "out.csv");
        EXPECT_EQ(messages(), V{c.message});
        EXPECT_EQ(test::read_file(dir_ / "out.csv"), c.output);
    }
}

TEST_F(TableTools, WritesByTheProjectsCsvConventions)
{
    // A byte-order mark, CRLF line ends, quotes where none are needed, a quoted
    // line break and a blank line: the output is normalised.
    const auto in = write_csv("in.csv", "\xEF\xBB\xBF"
                                        "a,\"b\"\r\n\"1\",\"x\ny\"\r\n\r\n\"\",\" \"\r\n");
    // The BOM is dropped, CRLF becomes LF and needless quotes go; the quoted line break stays
    // quoted, and the blank line between records yields no row in this two-column file.
    tools::rename_csv_field(in, dir_ / "out.csv", "a", "A");
    EXPECT_EQ(messages(), V{"字段重命名成功！"});
    EXPECT_EQ(test::read_file(dir_ / "out.csv"), "A,b\n1,\"x\ny\"\n, \n");
}

TEST_F(TableTools, ReadFailuresLeaveAnEarlierOutputAsItWas)
{
    test::write_file(dir_ / "out.csv", "earlier\n");
    struct Case {
        std::string name, text, message;
    };
    // dir_ / "" ends with the separator, so appending the file name gives the full path as the
    // message shows it.
    const std::string not_utf8 = "数据文字编码有误 请选择UTF-8编码的数据\n文件: " + (dir_ / "").string();
    // Records are counted from the first data row: "3" is record 2 with one field against the
    // header's two.
    const std::vector<Case> cases = {
        {"bad_utf8.csv", "a,b\n1,\xC3(\n", not_utf8 + "bad_utf8.csv"},
        {"bad_header.csv", "a,\xFF\n1,2\n", not_utf8 + "bad_header.csv"},
        {"ragged.csv", "a,b\n1,2\n3\n", "第2条记录有1个字段，而表头有2个"},
        {"empty.csv", "", "数据中没有表头"},
    };
    for (const auto& c : cases) {
        dialogs_.clear();
        const auto in = write_csv(c.name, c.text);
        // 包含 with an empty pattern keeps every non-empty a, so the run must read every row before
        // it could write.
        tools::select_csv_data(in, dir_ / "out.csv", "a", "包含", "");
        EXPECT_EQ(messages(), V{c.message}) << c.name;
        EXPECT_EQ(dialogs_.open_windows(), 0);
        EXPECT_EQ(test::read_file(dir_ / "out.csv"), "earlier\n") << c.name;
    }
    dialogs_.clear();
    // Only the prefix of this message is checked.
    tools::select_csv(dir_ / "missing.csv", {"a"}, dir_ / "out.csv");
    ASSERT_EQ(messages().size(), 1u);
    // rfind with start 0 returning 0 checks that the message starts with the prefix. The loop
    // after it checks that no name containing ".tmp" remains.
    EXPECT_EQ(messages()[0].rfind("无法打开文件: ", 0), 0u) << messages()[0];
    // No temporary file stays behind.
    for (const auto& f : files())
        EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;
}

TEST_F(TableTools, AnOutputThatIsTheInputIsRefused)
{
    const auto in = write_csv("in.csv", kSample);
    // The hard link is another path to the same file, like dir_/./in.csv, so the refusal cannot
    // rest on comparing path text.
    fs::create_hard_link(in, dir_ / "link.csv");
    for (const auto& out : {in, dir_ / "." / "in.csv", dir_ / "link.csv"}) {
        dialogs_.clear();
        tools::select_csv(in, {"名称"}, out);
        tools::select_csv_data(in, out, "编码", "等于", "1");
        tools::rename_csv_field(in, out, "名称", "N");
        // One refusal per tool, and in.csv keeps its content.
        ASSERT_EQ(messages().size(), 3u);
        for (const auto& m : messages())
            EXPECT_EQ(m.rfind("保存路径与原始数据是同一个文件", 0), 0u) << m;
        EXPECT_EQ(test::read_file(in), kSample);
    }
    dialogs_.clear();
    tools::select_csv(in, {"名称"}, fs::path());
    EXPECT_EQ(messages(), V{"请选择保存路径"});
}

TEST_F(TableTools, LargeFileKeepsItsOrderAcrossPieces)
{
    // Enough rows for many record batches, so that the parallel formatting
    // must put them back in order.
    std::string text = "n,t\n";
    // 400000 rows, enough for many record batches, so batches formatted in parallel must be
    // written back in input order.
    for (int i = 0; i < 400000; ++i)
        text += std::to_string(i) + ",v" + std::to_string(i) + "\n";
    const auto in = write_csv("big.csv", text);
    // "[0369]$" keeps each n whose last digit is 0, 3, 6 or 9: 13 is kept, 14 is not, which the i
    // % 10 test below rebuilds.
    tools::select_csv_data(in, dir_ / "cut.csv", "n", "包含", "[0369]$");
    std::string cut = "n,t\n";
    for (int i = 0; i < 400000; ++i)
        if (i % 10 == 0 || i % 10 == 3 || i % 10 == 6 || i % 10 == 9)
            cut += std::to_string(i) + ",v" + std::to_string(i) + "\n";
    EXPECT_EQ(test::read_file(dir_ / "cut.csv"), cut);
    // The column cut also reverses the column order over the whole file.
    tools::select_csv(in, {"t", "n"}, dir_ / "cols.csv");
    std::string cols = "t,n\n";
    for (int i = 0; i < 400000; ++i)
        cols += "v" + std::to_string(i) + "," + std::to_string(i) + "\n";
    EXPECT_EQ(test::read_file(dir_ / "cols.csv"), cols);
    // No clear between the two runs, so both success messages are recorded in order.
    EXPECT_EQ(messages(), (V{"数据截取成功！", "数据截取成功！"}));
}

TEST_F(TableTools, EmptyLinesOfAOneColumnFileAreRowsWithoutAValue)
{
    // Empty lines first, in the middle, doubled and last, with every kind of
    // line end: each is a row whose value is missing, written "" so that
    // readers that skip empty lines keep it.
    struct Case {
        std::string label, text;
    };
    // The same rows written with LF, CRLF and CR line ends; each empty line is one row with a
    // missing value.
    const std::vector<Case> cases = {
        {"LF", "v\n\nx\n\n\ny\n\n"},
        {"CRLF", "v\r\n\r\nx\r\n\r\n\r\ny\r\n\r\n"},
        {"CR", "v\r\rx\r\r\ry\r\r"},
    };
    // v, then "", x, "", "", y, "": four empty lines become four rows written as "".
    const std::string normalised = "v\n\"\"\nx\n\"\"\n\"\"\ny\n\"\"\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        dialogs_.clear();
        const auto in = write_csv("one.csv", c.text);
        tools::select_csv(in, {"v"}, dir_ / "cut.csv");
        tools::rename_csv_field(in, dir_ / "renamed.csv", "v", "w");
        tools::concat_csv({in.string(), in.string()}, (dir_ / "joined.csv").string());
        // 包含 with an empty pattern keeps only non-empty values, so rows.csv holds just x and y.
        tools::select_csv_data(in, dir_ / "rows.csv", "v", "包含", "");
        EXPECT_EQ(messages(),
                  (V{"数据截取成功！", "字段重命名成功！", "数据合并处理完成!", "数据截取成功！"}));
        EXPECT_EQ(test::read_file(dir_ / "cut.csv"), normalised);
        // Replacing the first character swaps the header v for w; the rows are unchanged.
        EXPECT_EQ(test::read_file(dir_ / "renamed.csv"), "w" + normalised.substr(1));
        // substr(2) drops the second copy's "v\n", since the joined file has one header.
        EXPECT_EQ(test::read_file(dir_ / "joined.csv"), normalised + normalised.substr(2));
        // A missing value is never kept by the row cut.
        EXPECT_EQ(test::read_file(dir_ / "rows.csv"), "v\nx\ny\n");
    }

    // Each tool reads back the one-column output of the column cut unchanged,
    // and so does a reader that skips empty lines (Python's csv.DictReader,
    // as pandas does): 7 rows.
    const auto in = write_csv("in.csv", kSample);
    tools::select_csv(in, {"编码"}, dir_ / "codes.csv");
    // 丁's empty code is written "" so its line is not blank.
    const std::string codes = "编码\n1\n01\n1 \n\"\"\nAxB\nA.B\nBA\n";
    // The script joins the 编码 values with "|"; the empty code shows as "||", so the "" row was
    // read as a row and not skipped as a blank line.
    const auto python = test::run_python("import csv,sys\n"
                                         "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                         "    print('|'.join(r['编码'] for r in csv.DictReader(f)))\n",
                                         {(dir_ / "codes.csv").string()});
    EXPECT_EQ(python.status, 0) << python.errors;
    EXPECT_EQ(python.output, "1|01|1 ||AxB|A.B|BA\n");
    // ASSERT stops the test here, since every re-read below is compared with codes.
    ASSERT_EQ(test::read_file(dir_ / "codes.csv"), codes);
    tools::select_csv(dir_ / "codes.csv", {"编码"}, dir_ / "again.csv");
    tools::rename_csv_field(dir_ / "codes.csv", dir_ / "renamed.csv", "编码", "编码");
    // A single file passes through the concatenation unchanged.
    tools::concat_csv({(dir_ / "codes.csv").string()}, (dir_ / "joined.csv").string());
    tools::select_csv_data(dir_ / "codes.csv", dir_ / "rows.csv", "编码", "包含", "^A|1");
    for (const auto* name : {"again.csv", "renamed.csv", "joined.csv"})
        EXPECT_EQ(test::read_file(dir_ / name), codes) << name;
    // "^A|1" keeps 1, 01, 1 , AxB and A.B; BA neither starts with A nor holds 1, and the missing
    // value is dropped.
    EXPECT_EQ(test::read_file(dir_ / "rows.csv"), "编码\n1\n01\n1 \nAxB\nA.B\n");
}
