// Access to CSV on the three fixture databases (tables as mdbtools' own
// mdb-export shows them), files that are not databases, damaged databases
// that crash or hang the parsing library, and name clashes.
#include "prepare/dataset_paths.h"
#include "tools/access_process.h"
#include "tools/access_to_csv.h"
#include "tools/tool_fixture.h"

#include <chrono>
#include <cstdlib>
#include <sys/stat.h>

using namespace tally;
using V = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

fs::path access_fixture(const std::string& name)
{
    const char* root = std::getenv("TALLY_SHARED_FIXTURES");
    return fs::path(root ? root : "../shared/fixtures") / "access" / name;
}

class AccessToCsv : public test::ToolTest {
  protected:
    void SetUp() override
    {
        for (const char* f : {"testV2007.accdb", "testV2010.accdb", "test2V2003.mdb"})
            ASSERT_TRUE(fs::exists(access_fixture(f))) << "Access fixture missing: " << access_fixture(f);
        fs::create_directories(out_);
    }

    std::string in(const std::string& name) const { return prepare::utf8_of(access_fixture(name)); }
    std::string out_dir() const { return prepare::utf8_of(out_); }
    std::string csv(const std::string& name) const { return test::read_file(out_ / name); }
    V outputs() const
    {
        V names;
        for (const auto& e : fs::directory_iterator(out_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path out_ = dir_ / "结果 文件夹";
};

const char* const kTable1 = "A,B,C,D,E,F,G,H,I\n"
                            "a,b,0,0,0,0,1981-12-12 00:00:00,0.0000,0\n"
                            "abcdefg,hijklmnop,2,222,333333333,444.555,1974-09-21 00:00:00,3.5000,1\n";

std::string numbered_columns(int n)
{
    std::string s;
    for (int i = 1; i <= n; ++i)
        s += (i > 1 ? "," : "") + std::string("column") + std::to_string(i);
    return s + "\n";
}

} // namespace

TEST_F(AccessToCsv, EveryUserTableOfAnAccdbBecomesOneCsv)
{
    tools::access2csv({in("testV2010.accdb")}, out_dir());
    EXPECT_EQ(messages(), V{"数据转换完成！共导出4个表"});
    EXPECT_EQ(dialogs_.notice_texts(), (V{"当前进度：检查数据", "当前进度：转换数据   testV2010.accdb"}));
    EXPECT_EQ(dialogs_.open_windows(), 0);
    EXPECT_EQ(outputs(), (V{"Table1.csv", "Table2.csv", "Table3.csv", "Table4.csv"}));
    EXPECT_EQ(csv("Table1.csv"), kTable1);
    EXPECT_EQ(csv("Table2.csv"), numbered_columns(89));
    EXPECT_EQ(csv("Table3.csv"), "a,b\n");
    EXPECT_EQ(csv("Table4.csv"), "name,data\n");
}

TEST_F(AccessToCsv, TheJet4DatabaseWithMemoDatesAndOleData)
{
    tools::access2csv({in("test2V2003.mdb")}, out_dir());
    EXPECT_EQ(messages(), V{"数据转换完成！共导出1个表"});
    ASSERT_EQ(outputs(), V{"MSP_PROJECTS.csv"});
    const auto rows = test::parse_csv(csv("MSP_PROJECTS.csv"));
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), 74u);
    ASSERT_EQ(rows[1].size(), 74u);
    std::map<std::string, std::string> row;
    for (size_t i = 0; i < 74; ++i)
        row[rows[0][i]] = rows[1][i];
    EXPECT_EQ(row["PROJ_ID"], "1");
    EXPECT_EQ(row["PROJ_NAME"], "Project1");
    EXPECT_EQ(row["PROJ_PROP_AUTHOR"].size(), 348u);
    EXPECT_EQ(row["PROJ_PROP_AUTHOR"].rfind("Jon Iles this is a a vawesrasoih", 0), 0u);
    EXPECT_EQ(row["PROJ_OPT_CALC_ACT_COSTS"], "1");
    EXPECT_EQ(row["PROJ_PROP_CATEGORY"], "");
    EXPECT_EQ(row["PROJ_OPT_CURRENCY_SYMBOL"], "£");
    EXPECT_EQ(row["PROJ_INFO_CURRENT_DATE"], "2006-02-03 08:00:00");
    EXPECT_EQ(row["PROJ_CREATION_DATE_EX"], "2006-02-03 22:11:05");
    EXPECT_EQ(row["PROJ_DATA_SOURCE"], "Z:\\temp\\Project1.mpd");
    EXPECT_EQ(row["PROJ_OPT_MINUTES_PER_WEEK"], "2400");
    const std::string& ole = row["RESERVED_BINARY_DATA"];
    EXPECT_EQ(ole.size(), 45940u);
    EXPECT_EQ(ole.substr(0, 24), "151C2D000200000009001000");
    EXPECT_EQ(ole.substr(ole.size() - 40), "0000040000002D010100030000000000E2AD05FE");
}

TEST_F(AccessToCsv, SeveralDatabasesAndFilesThatAreNone)
{
    test::write_file(dir_ / "not_access.accdb", "this is plain text, not a database\n");
    test::write_file(dir_ / "empty.accdb", "");
    test::write_file(dir_ / "zeros.mdb", std::string(4096, '\0'));
    tools::access2csv({in("testV2007.accdb"), prepare::utf8_of(dir_ / "not_access.accdb"), "",
                       in("testV2010.accdb"), prepare::utf8_of(dir_ / "missing.accdb"),
                       prepare::utf8_of(dir_ / "empty.accdb"), prepare::utf8_of(dir_ / "zeros.mdb")},
                      out_dir());
    EXPECT_EQ(messages(),
              V{"数据转换结束，共导出8个表\n以下数据未能转换：\n" +
                prepare::utf8_of(dir_ / "not_access.accdb") +
                "：不是Access数据库文件\n文件列表的第3行为空\n" + prepare::utf8_of(dir_ / "missing.accdb") +
                "：文件不存在\n" + prepare::utf8_of(dir_ / "empty.accdb") + "：不是Access数据库文件\n" +
                prepare::utf8_of(dir_ / "zeros.mdb") + "：不是Access数据库文件"});
    EXPECT_EQ(dialogs_.open_windows(), 0);
    // The second database's tables of the same names keep their rows apart
    // and say where they came from.
    EXPECT_EQ(outputs(), (V{"Table1.csv", "Table1_testV2010.csv", "Table2.csv", "Table2_testV2010.csv",
                            "Table3.csv", "Table3_testV2010.csv", "Table4.csv", "Table4_testV2010.csv"}));
    EXPECT_EQ(csv("Table1.csv"), kTable1);
    EXPECT_EQ(csv("Table1_testV2010.csv"), kTable1);
}

TEST_F(AccessToCsv, ADatabaseNameThatClashesToo)
{
    // Listed three times: the third finds its database's name taken as well.
    tools::access2csv({in("testV2010.accdb"), in("testV2010.accdb"), in("testV2010.accdb")}, out_dir());
    EXPECT_EQ(messages(), V{"数据转换完成！共导出12个表"});
    for (const char* t : {"Table1", "Table2", "Table3", "Table4"})
        for (const std::string suffix : {"", "_testV2010", "_testV2010 2"})
            EXPECT_TRUE(fs::exists(out_ / (t + suffix + ".csv"))) << t << suffix;
    EXPECT_EQ(csv("Table1_testV2010 2.csv"), kTable1);
}

// The reader program's limits, smaller than the program's so that the hangs
// are found quickly; the memory limit stays far above what a sound read of
// the fixtures needs.
class DamagedAccess : public AccessToCsv {
  protected:
    void SetUp() override
    {
        AccessToCsv::SetUp();
        saved_ = tools::access_reader_limits();
        tools::AccessReaderLimits limits;
        limits.idle_ms = 5000;
        limits.total_base_ms = 30000;
        limits.memory_base_bytes = 512u << 20;
        tools::set_access_reader_limits(limits);
    }
    void TearDown() override { tools::set_access_reader_limits(saved_); }

    tools::AccessReaderLimits saved_;
};

TEST_F(DamagedAccess, EachDamagedFileIsReportedAndTheIntactOneConverts)
{
    for (const char* name :
         {"segv_heap_overflow.accdb", "hang_truncated.accdb", "hang_bitflip.accdb", "memory_runaway.accdb"}) {
        SCOPED_TRACE(name);
        fs::remove_all(out_);
        fs::create_directories(out_);
        dialogs_.clear();
        const std::string damaged = in(std::string("damaged/") + name);
        int repaints = 0;
        feedback::set_repaint_observer([&] { ++repaints; });
        const auto start = std::chrono::steady_clock::now();
        tools::access2csv({damaged, in("testV2007.accdb")}, out_dir());
        feedback::set_repaint_observer({});
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(messages(),
                  V{"数据转换结束，共导出4个表\n以下数据未能转换：\n" + damaged + "：文件已损坏，无法读取"});
        EXPECT_EQ(dialogs_.open_windows(), 0);
        EXPECT_EQ(outputs(), (V{"Table1.csv", "Table2.csv", "Table3.csv", "Table4.csv"}));
        EXPECT_EQ(csv("Table1.csv"), kTable1);
        // Found within the limits (5 s without output), not after them, and
        // the windows kept repainting meanwhile.
        EXPECT_LT(seconds, 30.0);
        if (std::string(name).rfind("hang", 0) == 0) {
            EXPECT_GT(repaints, 20);
        }
        std::printf("%s reported after %.1f s\n", name, seconds);
    }
}

// A reader that sends something other than a well-formed stream, or ends
// badly after one, leaves its file reported as damaged.
TEST_F(DamagedAccess, AReaderThatMisbehaves)
{
    const char* const scripts[] = {
        {"printf 'Z'"},                               // an unknown record
        {"printf 'B\\005\\0\\0\\0Tab'"},              // cut off inside a record
        {"printf 'D'; exit 1"},                       // a well-formed stream, a failed end
        {"printf 'DD'"},                              // something after the end
        {"printf 'B\\001\\0\\0\\0T'; exec sleep 60"}, // falls silent
        {"kill -SEGV $$"},                            // crashes before anything
    };
    const fs::path script = dir_ / "reader.sh";
    for (const char* body : scripts) {
        SCOPED_TRACE(body);
        dialogs_.clear();
        test::write_file(script, std::string("#!/bin/sh\n") + body + "\n");
        ::chmod(script.c_str(), 0755);
        tools::set_access_reader_program(script);
        tools::access2csv({in("testV2007.accdb")}, out_dir());
        EXPECT_EQ(messages(), V{"数据转换结束，共导出0个表\n以下数据未能转换：\n" + in("testV2007.accdb") +
                                "：文件已损坏，无法读取"});
        EXPECT_TRUE(outputs().empty());
    }
    dialogs_.clear();
    tools::set_access_reader_program(dir_ / "no_such_reader");
    tools::access2csv({in("testV2007.accdb")}, out_dir());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].rfind("无法启动Access读取程序 ", 0), 0u) << messages()[0];
    tools::set_access_reader_program(TALLY_ACCESS_READER);
}

TEST_F(AccessToCsv, MissingInputsAreRefused)
{
    tools::access2csv({}, out_dir());
    tools::access2csv({in("testV2010.accdb")}, "");
    tools::access2csv({in("testV2010.accdb")}, prepare::utf8_of(dir_ / "nowhere"));
    EXPECT_EQ(messages(), (V{"请选择Accdb数据库", "请选择保存路径",
                             "保存文件夹不存在: " + prepare::utf8_of(dir_ / "nowhere")}));
    EXPECT_TRUE(outputs().empty());
}

TEST(AccessTableFileName, SanitisesNames)
{
    EXPECT_EQ(tools::table_file_name("收费明细"), "收费明细.csv");
    EXPECT_EQ(tools::table_file_name("a/b\\c:d*e?f\"g<h>i|j"), "a b c d e f g h i j.csv");
    EXPECT_EQ(tools::table_file_name(".."), "表.csv");
    EXPECT_EQ(tools::table_file_name(".hidden"), "hidden.csv");
    EXPECT_EQ(tools::table_file_name("tab\there"), "tab here.csv");
    EXPECT_EQ(tools::table_file_name("/"), "表.csv");
}
