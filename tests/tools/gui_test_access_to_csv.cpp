// Access to CSV on the fixture databases (tables as mdbtools' own mdb-export
// shows them), files that are not databases, damaged databases that crash or
// hang the parsing library, and name clashes.
#include "prepare/dataset_paths.h"
#include "support/tool_fixture.h"
#include "tools/access_process.h"
#include "tools/access_to_csv.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>

using namespace tally;
using V = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

fs::path access_fixture(const std::string& name)
{
    return test::fixture("access/" + name);
}

class AccessToCsv : public test::ToolTest {
  protected:
    void SetUp() override
    {
        for (const char* f : {"testV2007.accdb", "testV2010.accdb", "test2V2003.mdb", "delTestV1997.mdb",
                              "delColTestV2010.accdb", "overflowTestV2003.mdb"})
            ASSERT_TRUE(fs::exists(access_fixture(f))) << "Access fixture missing: " << access_fixture(f);
        fs::create_directories(out_);
    }

    // An empty output folder and no messages, for the next case of a table.
    void start_over()
    {
        fs::remove_all(out_);
        fs::create_directories(out_);
        dialogs_.clear();
    }
    std::string in(const std::string& name) const { return prepare::utf8_of(access_fixture(name)); }
    std::string out_dir() const { return prepare::utf8_of(out_); }
    std::string csv(const std::string& name) const { return test::read_file(out_ / name); }
    V outputs() const { return test::file_names(out_); }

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
        start_over();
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
        // the windows kept repainting meanwhile. hang_truncated.accdb ends
        // inside a page and is refused before the library can hang on it.
        EXPECT_LT(seconds, 30.0);
        if (std::string(name) == "hang_bitflip.accdb") {
            EXPECT_GT(repaints, 20);
        }
        std::printf("%s reported after %.1f s\n", name, seconds);
    }
}

// A copy of a fixture with its damage, made here. The library reads each of
// them without crashing: what it complains of and what the file declares
// (row counts, value lengths, whole pages, rows, definitions and catalog
// entries that agree with each other) are all there is to go by.
struct Damage {
    const char* what;
    const char* source;
    std::function<void(std::string&)> apply;
    // What the message says after the database's path.
    std::vector<std::string> lines;
    V kept; // the files written of it
};

void zero_page(std::string& bytes, size_t page)
{
    std::fill_n(bytes.begin() + page * 4096, 4096, '\0');
}

// Pages of 4096 bytes: testV2010.accdb holds its list of objects (38 rows) on
// page 17 and the two rows of Table1 on page 76; test2V2003.mdb continues the
// definition of MSP_PROJECTS on page 19 and keeps its object value on pages
// 53 to 59. A data page counts its rows at offset 12.
void set_row_count(std::string& bytes, size_t page, uint16_t rows)
{
    bytes[page * 4096 + 12] = char(rows & 0xff);
    bytes[page * 4096 + 13] = char(rows >> 8);
}

// Writes `data` over the copy's bytes from `at`.
void put(std::string& bytes, size_t at, std::string_view data)
{
    std::copy(data.begin(), data.end(), bytes.begin() + at);
}

// delTestV1997.mdb (Jet 3, pages of 2048 bytes) keeps the two rows of Table,
// "z","y" and "v","u", at the end of page 31, which counts its rows at offset
// 8. Each row is 8 bytes: the column count (2), the two values of one byte,
// the offset where they end (3), the offsets of b (2) and a (1), the count of
// variable-length values (2) and the null mask (0x03); the first row's are at
// 65528 to 65535. The list of objects holds Table's row from 37755, with the
// offset of its name (31) at 37816. Table's definition gives column a its type
// at 59435 and b its variable-length index at 59456; the lengths of a and b
// (50) lie at 59451 and 59469.
constexpr size_t kJet3Page = 2048, kTablePage = 31;

// Rows of Table longer than 256 bytes: the offsets of one byte go with one
// jump, which names the first offset past 256. The first row ("A" * 200,
// "B" * 100) ends its values at 301, so its jump names the end (2); the
// second ("C" * 150, "D" * 100) ends them before 256, and its jump stands for
// nothing (0xff). The lengths of a and b are made 255.
const std::string kLongRowsTable = "a,b\n" + std::string(200, 'A') + "," + std::string(100, 'B') + "\n" +
                                   std::string(150, 'C') + "," + std::string(100, 'D') + "\n";
void put_long_rows(std::string& bytes)
{
    auto row = [](char a, size_t a_size, char b, size_t b_size, char jump) {
        const size_t end = 1 + a_size + b_size;
        std::string r = "\x02" + std::string(a_size, a) + std::string(b_size, b);
        r += {char(end & 0xff), char((1 + a_size) & 0xff), '\x01', jump, '\x02', '\x03'};
        return r;
    };
    const std::string first = row('A', 200, 'B', 100, '\x02'), second = row('C', 150, 'D', 100, '\xff');
    const size_t page = kTablePage * kJet3Page;
    const size_t first_at = kJet3Page - first.size(), second_at = first_at - second.size();
    put(bytes, page + first_at, first);
    put(bytes, page + second_at, second);
    put(bytes, page + 10,
        std::string{char(first_at & 0xff), char(first_at >> 8), char(second_at & 0xff),
                    char(second_at >> 8)});
    put(bytes, 59451, "\xff");
    put(bytes, 59469, "\xff");
}

// Places in testV2010.accdb: Table1's first row begins at 315345 with its
// column count (9), keeps the offset of its second variable-length value at
// 315384 (35, between 33 and 37) and ends the page with its null mask, whose
// first byte (0xff) is at 315390. The list of objects holds Table1's row from
// 70121 (its column count, 17) with the header of its properties at 70167
// (2194 bytes, kept elsewhere), Table2's definition page (79) at 70036,
// Table3's (91) at 69949 and MSysACEs' (3) at 73234; Table4's definition is
// page 95, Table1's data page 76. Table1's definition gives column C its
// number (2) at 303246. In test2V2003.mdb the memo PROJ_PROP_AUTHOR of the one
// row keeps its 696 bytes on page 59, row 0, named at 249670; page 58 holds a
// piece of the object value.
const char* const kTablesAfterTable1 = "：文件已损坏，只导出了其中完整的表：Table2、Table3、Table4";
const std::vector<std::string> kKeptAfterTable1 = {"Table2_damaged.csv", "Table3_damaged.csv",
                                                   "Table4_damaged.csv"};

// overflowTestV2003.mdb's Table1 lost its column of number 1 (its
// variable-length value the second). Its second row (at 114622, 33 bytes)
// holds "row2col1" (FF FE, then a byte a character) from 2 to 12, the deleted
// column's value (empty, its null-mask bit cleared) from 12 to 12 and
// "row2col3" of data3 from 12 to 22; the offset where data3 begins is at
// 114646.
constexpr size_t kOverflowRow2Data3 = 114646;

// delColTestV2010.accdb's definition of Table1 gives column id (a long
// integer, 4 bytes, the first of the fixed-length values) its type at 303191.
constexpr size_t kDelColIdType = 303191;

// The catalog's definition, page 2, gives each of its columns a number (its
// null-mask bit) and a place among the fixed-length values. Flags has number
// 7 at 26, ParentId number 1 at 4: their column entries begin at 8379 and
// 8604 in testV2010.accdb, the number 5 and the place 21 bytes on; in
// delTestV1997.mdb at 4281 and 4173, 1 and 14 bytes on.
struct CatalogColumns {
    size_t flags, parent_id, number, place;
};
constexpr CatalogColumns kCatalogColumns{8379, 8604, 5, 21}, kJet3CatalogColumns{4281, 4173, 1, 14};
void swap_flags_and_parent_id(std::string& bytes, const CatalogColumns& at)
{
    put(bytes, at.flags + at.number, std::string("\x01\x00", 2));
    put(bytes, at.flags + at.place, std::string("\x04\x00", 2));
    put(bytes, at.parent_id + at.number, std::string("\x07\x00", 2));
    put(bytes, at.parent_id + at.place, std::string("\x1a\x00", 2));
}

TEST_F(DamagedAccess, DamagedCopiesAreReportedWithTheTablesThatStay)
{
    const Damage damages[] = {
        {"cut inside the list of tables",
         "testV2010.accdb",
         [](std::string& b) { b.resize(28672); },
         {"：文件已损坏，无法读取"},
         {}},
        {"no rows on the page of the list of tables",
         "testV2010.accdb",
         [](std::string& b) { set_row_count(b, 17, 0); },
         {"：文件已损坏，无法读取"},
         {}},
        // The tables it lists are read all the same.
        {"a row short on the page of the list of tables",
         "testV2010.accdb",
         [](std::string& b) { set_row_count(b, 17, 37); },
         {"：文件已损坏，只导出了其中完整的表：Table1、Table2、Table3"},
         {"Table1_damaged.csv", "Table2_damaged.csv", "Table3_damaged.csv"}},
        {"cut inside a page",
         "testV2010.accdb",
         [](std::string& b) { b.resize(314488); },
         {"：文件已损坏，无法读取"},
         {}},
        {"cut before the table's data",
         "test2V2003.mdb",
         [](std::string& b) { b.resize(225280); },
         {"：文件已损坏，无法读取", " 表 MSP_PROJECTS：读取出错：offset 245760 is beyond EOF"},
         {}},
        {"the second page of the table's definition zeroed",
         "test2V2003.mdb",
         [](std::string& b) { zero_page(b, 19); },
         {"：文件已损坏，无法读取", " 表 MSP_PROJECTS：第49列没有列名"},
         {}},
        {"a page of an object value zeroed",
         "test2V2003.mdb",
         [](std::string& b) { zero_page(b, 57); },
         {"：文件已损坏，无法读取",
          " 表 MSP_PROJECTS：列 RESERVED_BINARY_DATA 中的值读出20380字节，与记录的22970字节不符"},
         {}},
        {"the data page zeroed",
         "testV2010.accdb",
         [](std::string& b) { zero_page(b, 76); },
         {kTablesAfterTable1,
          " 表 Table1：读取出错：warning: page 76 from map doesn't match: Type=0, buf[4..7]=0 Expected "
          "table_pg=74"},
         kKeptAfterTable1},
        {"no rows on the data page",
         "testV2010.accdb",
         [](std::string& b) { set_row_count(b, 76, 0); },
         {kTablesAfterTable1, " 表 Table1：读出0行，与表中记录的2行不符"},
         kKeptAfterTable1},
        // The page's table of rows would run past its rows.
        {"0xFFFF rows on the data page",
         "testV2010.accdb",
         [](std::string& b) { set_row_count(b, 76, 0xffff); },
         {kTablesAfterTable1, " 表 Table1：第1行在页中的位置有误"},
         kKeptAfterTable1},
        // Parts that the library reads without a complaint, but that the
        // rest of the file contradicts.
        {"the long-value page of a memo zeroed",
         "test2V2003.mdb",
         [](std::string& b) { zero_page(b, 59); },
         {"：文件已损坏，无法读取",
          " 表 MSP_PROJECTS：列 PROJ_PROP_AUTHOR 中的值读出0字节，与记录的696字节不符"},
         {}},
        {"a memo naming a piece of another value",
         "test2V2003.mdb",
         [](std::string& b) { put(b, 249670, std::string("\x00\x3a\x00\x00", 4)); },
         {"：文件已损坏，无法读取",
          " 表 MSP_PROJECTS：列 PROJ_PROP_AUTHOR 中的值读出2614字节，与记录的696字节不符"},
         {}},
        {"a row's column count 9 made 8191",
         "testV2010.accdb",
         [](std::string& b) { put(b, 315345, "\xff\x1f"); },
         {kTablesAfterTable1, " 表 Table1：第1行记录了8191列，与表中的9列不符"},
         kKeptAfterTable1},
        {"offsets of variable-length values out of order",
         "testV2010.accdb",
         [](std::string& b) { put(b, 315384, std::string("\x20\x00", 2)); },
         {kTablesAfterTable1, " 表 Table1：第1行中可变长度值的位置有误"},
         kKeptAfterTable1},
        // Column A's value "a" is still there.
        {"a value marked empty in a row's null mask",
         "testV2010.accdb",
         [](std::string& b) { b[315390] = '\xfe'; },
         {kTablesAfterTable1, " 表 Table1：第1行的空值标记与表的定义不符"},
         kKeptAfterTable1},
        {"a catalog entry pointing at the catalog's own definition",
         "testV2010.accdb",
         [](std::string& b) { put(b, 70036, std::string("\x02\x00\x00\x00", 4)); },
         {"：文件已损坏，只导出了其中完整的表：Table1、Table3、Table4",
          " 表 Table2：目录中为它记录的第2页不是用户表的定义"},
         {"Table1_damaged.csv", "Table3_damaged.csv", "Table4_damaged.csv"}},
        // Which of the two is right cannot be told.
        {"two catalog entries sharing one definition",
         "testV2010.accdb",
         [](std::string& b) { put(b, 69949, std::string("\x5f\x00\x00\x00", 4)); },
         {"：文件已损坏，只导出了其中完整的表：Table1、Table2", " 表 Table3：与表 Table4 指向同一个表定义",
          " 表 Table4：与表 Table3 指向同一个表定义"},
         {"Table1_damaged.csv", "Table2_damaged.csv"}},
        {"a row of the catalog that does not fit it",
         "testV2010.accdb",
         [](std::string& b) { put(b, 70121, std::string("\x12\x00", 2)); },
         {kTablesAfterTable1, " 表 Table1：目录中它的记录与目录的定义不符"},
         kKeptAfterTable1},
        {"a table's properties in the catalog cut short",
         "testV2010.accdb",
         [](std::string& b) { put(b, 70167, "\xd0\x07"); },
         {kTablesAfterTable1, " 表 Table1：目录中它的属性值与记录的长度不符"},
         kKeptAfterTable1},
        // The user tables are whole.
        {"a system table's entry pointing at a data page",
         "testV2010.accdb",
         [](std::string& b) { put(b, 73234, "\x4c"); },
         {"：文件已损坏，只导出了其中完整的表：Table1、Table2、Table3、Table4"},
         {"Table1_damaged.csv", "Table2_damaged.csv", "Table3_damaged.csv", "Table4_damaged.csv"}},
        {"a column number beyond the columns",
         "testV2010.accdb",
         [](std::string& b) { put(b, 303246, "\x09"); },
         {kTablesAfterTable1, " 表 Table1：列 C 的列号10超出表中的9列"},
         kKeptAfterTable1},
        {"two columns with one number",
         "testV2010.accdb",
         [](std::string& b) { put(b, 303246, "\x05"); },
         {kTablesAfterTable1, " 表 Table1：列 C 与列 F 在行中的位置相同"},
         kKeptAfterTable1},
        // Access 97 rows, read through their offsets of one byte, held to the
        // same rules.
        {"Jet 3: the offsets of a row's two values swapped",
         "delTestV1997.mdb",
         [](std::string& b) { put(b, 65532, "\x01\x02"); },
         {"：文件已损坏，无法读取", " 表 Table：第1行中可变长度值的位置有误"},
         {}},
        {"Jet 3: an offset moved after the next one",
         "delTestV1997.mdb",
         [](std::string& b) { put(b, 65532, "\x04"); },
         {"：文件已损坏，无法读取", " 表 Table：第1行中可变长度值的位置有误"},
         {}},
        {"Jet 3: the end of the values moved over the row's offsets",
         "delTestV1997.mdb",
         [](std::string& b) { put(b, 65531, "\x06"); },
         {"：文件已损坏，无法读取", " 表 Table：第1行中可变长度值的位置有误"},
         {}},
        // a's value reads as empty, b's as before.
        {"Jet 3: the first value starting after the fixed part",
         "delTestV1997.mdb",
         [](std::string& b) { put(b, 65533, "\x02"); },
         {"：文件已损坏，无法读取", " 表 Table：第1行中可变长度值的位置有误"},
         {}},
        {"Jet 3: no variable-length values in a row whose null mask marks two",
         "delTestV1997.mdb",
         [](std::string& b) { put(b, 65534, std::string(1, '\0')); },
         {"：文件已损坏，无法读取", " 表 Table：第1行中可变长度值的个数与表的定义不符"},
         {}},
        {"Jet 3: a value marked empty that takes a byte",
         "delTestV1997.mdb",
         [](std::string& b) { put(b, 65535, "\x02"); },
         {"：文件已损坏，无法读取", " 表 Table：第1行的空值标记与表的定义不符"},
         {}},
        {"Jet 3: a variable-length column given the type of a 4-byte integer",
         "delTestV1997.mdb",
         [](std::string& b) { put(b, 59435, "\x04"); },
         {"：文件已损坏，无法读取", " 表 Table：第1行中列 a 的值的长度与表的定义不符"},
         {}},
        {"Jet 3: a variable-length index beyond the row's values",
         "delTestV1997.mdb",
         [](std::string& b) { put(b, 59456, "\x02"); },
         {"：文件已损坏，无法读取", " 表 Table：第1行中可变长度值的个数与表的定义不符"},
         {}},
        // Its offsets read without the jump put the end before b's start.
        {"Jet 3: a row's jump naming no offset",
         "delTestV1997.mdb",
         [](std::string& b) {
             put_long_rows(b);
             put(b, kTablePage * kJet3Page + kJet3Page - 3, "\x03");
         },
         {"：文件已损坏，无法读取", " 表 Table：第1行中可变长度值的位置有误"},
         {}},
        // Its name reads "able".
        {"Jet 3: the table's name in the catalog starting after the fixed part",
         "delTestV1997.mdb",
         [](std::string& b) { put(b, 37816, "\x20"); },
         {"：文件已损坏，无法读取", " 表 able：目录中它的记录与目录的定义不符"},
         {}},
        // In Table1's second row, "abcdefg" (compressed: FF FE, then a byte a
        // character) from 33 and "hijklmnop" (two bytes a character) from 42
        // to 60; their offsets lie at 315339 and 315337.
        {"the first value starting after the fixed part",
         "testV2010.accdb",
         [](std::string& b) { put(b, 315339, "\x28"); },
         {kTablesAfterTable1, " 表 Table1：第2行中可变长度值的位置有误"},
         kKeptAfterTable1},
        {"an uncompressed text of an odd length",
         "testV2010.accdb",
         [](std::string& b) { put(b, 315337, "\x2b"); },
         {kTablesAfterTable1, " 表 Table1：第2行中列 B 的文字的长度有误"},
         kKeptAfterTable1},
        // A's value is the one byte FF, B's begins with FE: B reads as
        // "懾换敤杦hijklmnop", A as empty, if A passes as compressed.
        {"a text of one byte followed by FE",
         "testV2010.accdb",
         [](std::string& b) { put(b, 315337, "\x22"); },
         {kTablesAfterTable1, " 表 Table1：第2行中列 A 的文字的长度有误"},
         kKeptAfterTable1},
        // The library reads 17 bytes from id's place, over id2 and the
        // values after it: 0 reads as 265845607048850925828035654898148.9407.
        {"a long integer column given the numeric type, its length left",
         "delColTestV2010.accdb",
         [](std::string& b) { put(b, kDelColIdType, "\x10"); },
         {"：文件已损坏，无法读取", " 表 Table1：列 id 的长度与它的类型不符"},
         {}},
        // The deleted column's value takes FF FE from data3's, which reads as
        // "潲㉷潣㍬" instead of "row2col3".
        {"a deleted column's value taking bytes while its column is empty",
         "overflowTestV2003.mdb",
         [](std::string& b) { put(b, kOverflowRow2Data3, "\x0e"); },
         {"：文件已损坏，无法读取", " 表 Table1：第2行的空值标记与表的定义不符"},
         {}},
        // The flags that tell a user table from a system table are read
        // through the damaged definition: no table is written.
        {"the catalog's Flags column given length 0",
         "testV2010.accdb",
         [](std::string& b) { put(b, 8402, std::string(2, '\0')); },
         {"：文件已损坏，无法读取"},
         {}},
        // The definition stays consistent, but the flags are read from the
        // ParentId values, which make the system tables user tables: the
        // catalog's own entry among them. Without the rule 17 system tables
        // of the one and 2 of the other would be written.
        {"the catalog's Flags and ParentId columns swapping places",
         "testV2010.accdb",
         [](std::string& b) { swap_flags_and_parent_id(b, kCatalogColumns); },
         {"：文件已损坏，无法读取"},
         {}},
        {"Jet 3: the catalog's Flags and ParentId columns swapping places",
         "delTestV1997.mdb",
         [](std::string& b) { swap_flags_and_parent_id(b, kJet3CatalogColumns); },
         {"：文件已损坏，无法读取"},
         {}},
        // MSysACEs' flags, 0x80000000, end at 73263; its definition is page 3.
        {"a system table's flags calling it a user table",
         "testV2010.accdb",
         [](std::string& b) { put(b, 73263, std::string(1, '\0')); },
         {"：文件已损坏，无法读取"},
         {}},
        // The library cannot read the names (it complains on every row of
        // the catalog): the table that its flags mark as a user table has an
        // empty name and is not written. The catalog's definition gives Name
        // its type at 4191.
        {"Jet 3: the catalog's Name column given a type that does not exist",
         "delTestV1997.mdb",
         [](std::string& b) { put(b, 4191, "\xaf"); },
         {"：文件已损坏，无法读取", " 表 ：读取目录中它的记录时出错"},
         {}},
        // The count of variable-length values of MSysResources' row (at
        // 70292) hides its flags: its row does not bear it out as a user
        // table, although the list is cut short.
        {"a row short on the page of the list of tables, a system table's row damaged",
         "testV2010.accdb",
         [](std::string& b) {
             set_row_count(b, 17, 37);
             put(b, 70292, "\x0c");
         },
         {"：文件已损坏，只导出了其中完整的表：Table1、Table2、Table3",
          " 表 MSysResources：目录中它的记录与目录的定义不符"},
         {"Table1_damaged.csv", "Table2_damaged.csv", "Table3_damaged.csv"}},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.what);
        start_over();
        std::string bytes = test::read_file(access_fixture(d.source));
        d.apply(bytes);
        const fs::path damaged = dir_ / (std::string("damaged") + fs::path(d.source).extension().string());
        test::write_file(damaged, bytes);
        const std::string label = prepare::utf8_of(damaged);
        tools::access2csv({in("testV2007.accdb"), label}, out_dir());
        std::string expected =
            "数据转换结束，共导出" + std::to_string(4 + d.kept.size()) + "个表\n以下数据未能转换：";
        for (const auto& line : d.lines)
            expected += "\n" + label + line;
        EXPECT_EQ(messages(), V{expected});
        V files = {"Table1.csv", "Table2.csv", "Table3.csv", "Table4.csv"};
        files.insert(files.end(), d.kept.begin(), d.kept.end());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(outputs(), files);
        for (const auto& kept : d.kept)
            EXPECT_EQ(csv(kept), csv(kept.substr(0, kept.find('_')) + ".csv")) << kept;
    }
}

// An Access 97 database, as saved and with rows longer than 256 bytes, whose
// offsets go with jumps.
TEST_F(AccessToCsv, TheAccess97DatabaseAndItsLongRows)
{
    tools::access2csv({in("delTestV1997.mdb")}, out_dir());
    EXPECT_EQ(messages(), V{"数据转换完成！共导出1个表"});
    ASSERT_EQ(outputs(), V{"Table.csv"});
    EXPECT_EQ(csv("Table.csv"), "a,b\nz,y\nv,u\n");

    start_over();
    std::string bytes = test::read_file(access_fixture("delTestV1997.mdb"));
    put_long_rows(bytes);
    test::write_file(dir_ / "long_rows.mdb", bytes);
    tools::access2csv({prepare::utf8_of(dir_ / "long_rows.mdb")}, out_dir());
    EXPECT_EQ(messages(), V{"数据转换完成！共导出1个表"});
    ASSERT_EQ(outputs(), V{"Table.csv"});
    EXPECT_EQ(csv("Table.csv"), kLongRowsTable);
}

// Tables whose columns were deleted in Access, their rows left as they were:
// in overflowTestV2003.mdb a deleted column still holds its value in the first
// row ("row1col2"), and rows moved to other pages are read where they lie.
TEST_F(AccessToCsv, DatabasesWithDeletedColumns)
{
    struct Case {
        const char* file;
        const char* table;
    };
    const Case cases[] = {
        {"delColTestV2010.accdb", "id,id2,data,data2\n0,2,foo,foo2\n3,5,bar,bar2\n"},
        {"overflowTestV2003.mdb", "data1,data3,data4,data5,data6,data7,data8,data9,data10\n"
                                  "row1col1,,,,,,,,\n"
                                  "row2col1,row2col3,,,,,,,\n"
                                  "row4col1,row4col2,,,,,,,\n"
                                  ",row6col2,row6col3,,,,,,\n"
                                  "row7col1,,,,,row7col7,,,\n"
                                  ",row3col3,,,,,,row3col9,\n"
                                  ",row5col2,,,,,,,\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        start_over();
        tools::access2csv({in(c.file)}, out_dir());
        EXPECT_EQ(messages(), V{"数据转换完成！共导出1个表"});
        ASSERT_EQ(outputs(), V{"Table1.csv"});
        EXPECT_EQ(csv("Table1.csv"), c.table);
    }
}

// Stand-ins for the reader program: shell scripts that write a stream of
// their own to descriptor 3.
class StandInReader : public DamagedAccess {
  protected:
    void TearDown() override
    {
        tools::set_access_reader_program(TALLY_ACCESS_READER);
        DamagedAccess::TearDown();
    }
    void use(const std::string& body)
    {
        const fs::path script = dir_ / "reader.sh";
        test::write_file(script, "#!/bin/sh\n" + body + "\n");
        ::chmod(script.c_str(), 0755);
        tools::set_access_reader_program(script);
    }
    // The message of one database of which nothing converted.
    std::string nothing_converted(const std::vector<std::string>& lines) const
    {
        std::string text = "数据转换结束，共导出0个表\n以下数据未能转换：";
        for (const auto& line : lines)
            text += "\n" + in("testV2007.accdb") + line;
        return text;
    }
};

// The records of a table "T" with one column "a": its start, then rows.
const char* const kTableT = "printf 'B\\001\\0\\0\\0TC\\001\\0\\0\\0\\001\\0\\0\\0a' >&3\n";

// A reader that sends something other than a well-formed stream, or ends
// badly after one, leaves its file reported as damaged.
TEST_F(StandInReader, AReaderThatMisbehaves)
{
    const char* const scripts[] = {
        "printf 'Z' >&3",                               // an unknown record
        "printf 'B\\005\\0\\0\\0Tab' >&3",              // cut off inside a record
        "printf 'D' >&3; exit 1",                       // a well-formed stream, a failed end
        "printf 'DD' >&3",                              // something after the end
        "printf 'B\\001\\0\\0\\0T' >&3; exec sleep 60", // falls silent
        "kill -SEGV $$",                                // crashes before anything
        "printf 'X\\003D' >&3",                         // its list of tables is incomplete
    };
    for (const char* body : scripts) {
        SCOPED_TRACE(body);
        dialogs_.clear();
        use(body);
        tools::access2csv({in("testV2007.accdb")}, out_dir());
        EXPECT_EQ(messages(), V{nothing_converted({"：文件已损坏，无法读取"})});
        EXPECT_TRUE(outputs().empty());
    }
    dialogs_.clear();
    tools::set_access_reader_program(dir_ / "no_such_reader");
    tools::access2csv({in("testV2007.accdb")}, out_dir());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].rfind("无法启动Access读取程序 ", 0), 0u) << messages()[0];
}

// What a reader prints on its standard output and error, as the parsing
// library does, is no part of the table stream, before it or after it.
TEST_F(StandInReader, TextOnTheStandardOutputIsNoPartOfTheStream)
{
    use("printf 'Unrecognized format.\\n00 01 02 03  \\n        \\n'\n"
        "echo 'offset 69632 is beyond EOF' >&2\n" +
        std::string(kTableT) +
        "printf 'RS\\001\\0\\0\\0x' >&3\n"
        "printf 'page 14 from map does not match\\n'\n"
        "printf 'ED' >&3\n"
        "printf '  \\n'");
    tools::access2csv({in("testV2007.accdb")}, out_dir());
    EXPECT_EQ(messages(), V{"数据转换完成！共导出1个表"});
    EXPECT_EQ(outputs(), V{"T.csv"});
    EXPECT_EQ(csv("T.csv"), "a\nx\n");
}

TEST_F(StandInReader, WhatTheStreamSaysOfTheDatabase)
{
    struct Case {
        std::string body;
        std::string message;
        V outputs;
    };
    const std::string file = in("testV2007.accdb");
    const Case cases[] = {
        // No table at all is no conversion.
        {"printf 'D' >&3", nothing_converted({"：数据库中没有表"}), {}},
        // A table read whole before the reader crashed stays, and the
        // message names it.
        {std::string(kTableT) + "printf 'RS\\001\\0\\0\\0xE' >&3\n"
                                "printf 'B\\001\\0\\0\\0UC\\001\\0\\0\\0\\001\\0\\0\\0a' >&3\n"
                                "kill -SEGV $$",
         "数据转换结束，共导出1个表\n以下数据未能转换：\n" + file + "：文件已损坏，只导出了其中完整的表：T",
         {"T.csv"}},
        // A table the reader failed makes the database damaged too.
        {std::string(kTableT) + "printf 'F\\014\\0\\0\\0读取出错D' >&3",
         nothing_converted({"：文件已损坏，无法读取", " 表 T：读取出错"}),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        start_over();
        use(c.body);
        tools::access2csv({file}, out_dir());
        EXPECT_EQ(messages(), V{c.message});
        EXPECT_EQ(outputs(), c.outputs);
    }
}

// A value larger than the file, or more rows than the file can hold, fail
// the table at once; nothing of it is written.
TEST_F(StandInReader, AReaderPastTheBounds)
{
    tools::AccessReaderLimits limits = tools::access_reader_limits();
    limits.output_base_bytes = 1u << 20;
    limits.output_per_file_byte = 1;
    tools::set_access_reader_limits(limits);
    const uint64_t bound = fs::file_size(access_fixture("testV2007.accdb")) + (1u << 20);
    struct Case {
        std::string body;
        std::string reason;
    };
    const Case cases[] = {
        // A value of 512 MiB, then zeros without end.
        {std::string(kTableT) + "printf 'RH\\0\\0\\0\\040' >&3\nexec cat /dev/zero >&3",
         "列 a 中的值过长（536870912字节）"},
        // Rows without end.
        {std::string(kTableT) + "printf 'RN%.0s' $(seq 5000) > \"$0.rows\"\n"
                                "while :; do cat \"$0.rows\"; done >&3",
         "读出的数据过多（超过" + std::to_string(bound) + "字节）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        start_over();
        use(c.body);
        tools::access2csv({in("testV2007.accdb")}, out_dir());
        EXPECT_EQ(messages(), V{nothing_converted({"：文件已损坏，无法读取", " 表 T：" + c.reason})});
        EXPECT_TRUE(outputs().empty());
    }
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
