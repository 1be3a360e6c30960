/*
 * Exercises the duplicate-charge check end to end. Each test writes a small charge table into a
 * fresh temporary project and calls hpt_duplicate_payment with a main item code, secondary codes
 * and a time unit. It then compares the recorded dialog log and the CSV files under
 * 检查结果/重复收费/<dataset> with expected text. The DuplicateCharge fixture turns fixed pauses off for
 * its lifetime, installs a RecordingDialogService only around the call, and keeps every TempDir it
 * makes in dirs_ until the test ends. The lean and full helpers lay out cells in the order of
 * kLean and kFull, so a row must match the column list passed with it.
 */
#include "checks/duplicate_charge.h"
#include "engine/connection.h"
#include "engine/sql_text.h"
#include "feedback/step_pump.h"
#include "support/prepared_table.h"
#include "support/recording_dialog_service.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <map>

using namespace tally;
using tally::test::Cell;
using V = std::vector<std::string>;
using Rows = std::vector<std::vector<Cell>>;
namespace fs = std::filesystem;

namespace {

// Patient, prices and times only: no 患者性别, 患者年龄 or 收费科室.
const V kLean = {"患者编码", "收费单价", "收费数量", "收费金额", "项目编码", "日期", "时间"};
// Every column of a prepared charge table without stay times, in table order.
const V kFull = {"患者姓名", "患者年龄", "患者性别", "患者编码", "收费单价", "收费数量", "收费时间",
                 "收费科室", "收费金额", "项目名称", "项目编码", "日期",     "时间"};

// The success message of a run that wrote a file; kNothing below is shown instead when no
// secondary item shares a bucket with the main item.
const std::string kDone = "重复收费计算完成！";
const std::string kNothing = "重复收费计算完成\n此项筛选不存在重复收费的情况";

// A row of kLean.
std::vector<Cell> lean(const std::string& code, Cell date, Cell time, Cell price = "2", Cell qty = "1",
                       Cell amount = "2", const std::string& patient = "P1")
{
    // Cells follow kLean; the defaults give quantity 1, amount 2 and price 2, which is where the
    // 1.0,2.0,2.0 of many expected main columns comes from.
    return {patient, price, qty, amount, code, date, time};
}

// A row of kFull at 10:00:00.
std::vector<Cell> full(Cell name, Cell age, Cell sex, const std::string& code, Cell price, Cell qty,
                       Cell dept, Cell amount, const std::string& date = "2024-03-01")
{
    // Every row is for patient P1 at 10:00:00, so with unit 时 all rows of one date fall into hour
    // 10; 收费时间 repeats date and time, and 项目名称 is 项目 followed by the code.
    return {name, age,    sex,           "P1", price, qty,       date + " 10:00:00",
            dept, amount, "项目" + code, code, date,  "10:00:00"};
}

// What one run leaves behind, read after the dialog service is uninstalled.
struct Outcome {
    V messages;
    V log; // with the event processing
    int open_windows = 0;
    // True when 检查结果/重复收费/<dataset> is a directory, even when it holds no file.
    bool check_folder = false;
    // True when 检查结果 exists at all; tests of refusals before any work expect it false.
    bool result_root = false;
    std::map<std::string, std::string> files; // name -> content
};

class DuplicateCharge : public ::testing::Test {
  protected:
    // Fixed pauses are off during each test and switched back on in the destructor, so other
    // suites see the default.
    DuplicateCharge() { feedback::set_fixed_pauses_enabled(false); }
    ~DuplicateCharge() override { feedback::set_fixed_pauses_enabled(true); }

    // Writes the table into a fresh project folder and runs the check on it.
    Outcome run(const V& columns, const Rows& rows, const std::string& main, const V& others,
                const std::string& unit, const std::string& project = "项目",
                const std::string& dataset = "住院")
    {
        // Each call gets its own TempDir, owned by dirs_, so runs in one test never share a
        // project; u8path reads the project name as UTF-8.
        const fs::path root =
            dirs_.emplace_back(std::make_unique<test::TempDir>())->path() / fs::u8path(project);
        const fs::path table = test::make_charge_table(root, dataset, columns, rows, false);
        return run_on(table, root, dataset, main, others, unit);
    }

    Outcome run_on(const fs::path& table, const fs::path& root, const std::string& dataset,
                   const std::string& main, const V& others, const std::string& unit)
    {
        feedback::RecordingDialogService dialogs;
        {
            // The scope ends before anything is read, so every dialog of the check goes to this
            // recorder and nothing is added to it afterwards.
            feedback::ScopedDialogService scoped(dialogs);
            checks::hpt_duplicate_payment(main, others, unit, table);
        }
        Outcome out;
        out.messages = dialogs.messages();
        // log(true) includes the "process events" entries, which kSuccessLog and the failure logs
        // expect between steps.
        out.log = dialogs.log(true);
        out.open_windows = dialogs.open_windows();
        out.result_root = fs::exists(root / "检查结果");
        // The check folder is per dataset, so its path needs the dataset name as well as the
        // project root.
        const fs::path folder = root / fs::u8path("检查结果/重复收费/" + dataset);
        out.check_folder = fs::is_directory(folder);
        // Only the top level of the folder is read, keyed by file name.
        if (out.check_folder)
            for (const auto& e : fs::directory_iterator(folder))
                out.files[e.path().filename().string()] = test::read_file(e.path());
        return out;
    }

    // Only the path is formed; the 项目 folder is made by whatever writes a table into it.
    fs::path fresh_project()
    {
        return dirs_.emplace_back(std::make_unique<test::TempDir>())->path() / "项目";
    }

    std::vector<std::unique_ptr<test::TempDir>> dirs_;
};

// The content of the one result file, or "" when there is none.
std::string only_file(const Outcome& o)
{
    // More than one file also yields "", so a comparison with an expected CSV fails in that case
    // too.
    return o.files.size() == 1 ? o.files.begin()->second : std::string();
}

// Notice 1 shows the computing step, then the export step, each followed by event processing, and
// closes before the final message; a run with nothing found skips the export step.
const V kSuccessLog = {"notice 1 open",  "notice 1: 当前进度：数据计算",
                       "process events", "notice 1: 当前进度：结果导出",
                       "process events", "notice 1 closed",
                       "process events", "message: " + kDone};

} // namespace

// Main item M and secondary S (price 3, amount 3) are charged at two times. When they share a
// bucket, the file has one row whose bucket columns are 患者编码, 日期 and, by unit, 时, 分 and 秒 taken
// from the ":"-separated pieces of 时间.
TEST_F(DuplicateCharge, BucketBoundariesOfEveryUnit)
{
    struct Case {
        const char* unit;
        Cell main_date, main_time, other_date, other_time;
        // Empty when the two charges fall into different buckets.
        std::string bucket_header, bucket_values;
    } cases[] = {
        {"天", "2024-03-01", "00:00:00", "2024-03-01", "23:59:59", "患者编码,日期", "P1,2024-03-01"},
        {"天", "2024-03-01", "23:59:59", "2024-03-02", "00:00:00", "", ""},
        {"天", "2024-03-01", {}, "2024-03-01", "08:00:00", "患者编码,日期", "P1,2024-03-01"},
        {"时", "2024-03-01", "10:05:00", "2024-03-01", "10:59:59", "患者编码,日期,时", "P1,2024-03-01,10"},
        {"时", "2024-03-01", "10:59:59", "2024-03-01", "11:00:00", "", ""},
        {"时", "2024-03-01", "10:00:00", "2024-03-02", "10:00:00", "", ""},
        // Pieces are text as written: no padding.
        {"时", "2024-03-01", "08:00:00", "2024-03-01", "8:00:00", "", ""},
        // No time part: 时 is null for both, a bucket of its own, and an
        // all-empty column is left out.
        {"时", "2024-03-01", {}, "2024-03-01", {}, "患者编码,日期", "P1,2024-03-01"},
        {"时", "2024-03-01", {}, "2024-03-01", "00:00:00", "", ""},
        {"分", "2024-03-01", "10:30:00", "2024-03-01", "10:30:59", "患者编码,日期,时,分",
         "P1,2024-03-01,10,30"},
        {"分", "2024-03-01", "10:30:59", "2024-03-01", "10:31:00", "", ""},
        {"分", "2024-03-01", "10:30:00", "2024-03-01", "11:30:00", "", ""},
        // A time without ":" is all hour.
        {"分", "2024-03-01", "10", "2024-03-01", "10", "患者编码,日期,时", "P1,2024-03-01,10"},
        {"分", "2024-03-01", {}, "2024-03-01", {}, "患者编码,日期", "P1,2024-03-01"},
        {"秒", "2024-03-01", "10:30:05", "2024-03-01", "10:30:05", "患者编码,日期,时,分,秒",
         "P1,2024-03-01,10,30,05"},
        {"秒", "2024-03-01", "10:30:05", "2024-03-01", "10:30:06", "", ""},
        // Without seconds: 秒 is null for both and they share a bucket...
        {"秒", "2024-03-01", "10:30", "2024-03-01", "10:30", "患者编码,日期,时,分", "P1,2024-03-01,10,30"},
        // ...which is not the bucket of second 00.
        {"秒", "2024-03-01", "10:30", "2024-03-01", "10:30:00", "", ""},
        {"秒", "2024-03-01", {}, "2024-03-01", {}, "患者编码,日期", "P1,2024-03-01"},
        // Pieces after the third take no part.
        {"秒", "2024-03-01", "10:30:05:99", "2024-03-01", "10:30:05:11", "患者编码,日期,时,分,秒",
         "P1,2024-03-01,10,30,05"},
    };
    for (const auto& c : cases) {
        // The trace names the unit and both times so a failing case can be told apart.
        SCOPED_TRACE(std::string(c.unit) + " " + c.main_time.value_or("null") + " / " +
                     c.other_date.value_or("null") + " " + c.other_time.value_or("null"));
        const Rows rows = {lean("M", c.main_date, c.main_time),
                           lean("S", c.other_date, c.other_time, "3", "1", "3")};
        const Outcome o = run(kLean, rows, "M", {"S"}, c.unit);
        EXPECT_EQ(o.open_windows, 0);
        // An empty header marks two buckets: nothing is flagged, kNothing is shown and no file is
        // written.
        if (c.bucket_header.empty()) {
            EXPECT_EQ(o.messages, V{kNothing});
            EXPECT_TRUE(o.files.empty());
            continue;
        }
        EXPECT_EQ(o.messages, V{kDone});
        ASSERT_EQ(o.files.size(), 1u);
        // The name is the main code, then "_ _同时收取 ", then the co-charged secondary codes.
        EXPECT_EQ(o.files.begin()->first, "M_ _同时收取 S.csv");
        // Sums are printed as floats: M gives 1.0,2.0,2.0 and S gives 1.0,3.0,3.0, and 多收金额 3.0 is
        // S's amount alone.
        EXPECT_EQ(only_file(o),
                  c.bucket_header +
                      ",收费数量_M,收费金额_M,收费单价_M,收费数量_S,收费金额_S,收费单价_S,多收金额\n" +
                      c.bucket_values + ",1.0,2.0,2.0,1.0,3.0,3.0,3.0\n");
    }
}

// Each case builds rows for M, S and T for one patient at 10:00:00, keeping only the case's
// columns, and checks the header line and 多收金额.
TEST_F(DuplicateCharge, ColumnsComeFromTheTableOrderAndTheValueList)
{
    struct Case {
        V columns;
        std::string header;
    } cases[] = {
        {kFull, "患者姓名,患者年龄,患者性别,患者编码,日期,时,"
                "收费数量_M,收费金额_M,收费单价_M,收费科室_M,收费数量_S,收费金额_S,收费单价_S,收费科室_S,"
                "收费数量_T,收费金额_T,收费单价_T,收费科室_T,多收金额"},
        // Without the optional columns there are fewer patient fields and no
        // 收费科室_ columns.
        {{"患者姓名", "患者编码", "收费单价", "收费数量", "收费时间", "收费金额", "项目名称", "项目编码",
          "日期", "时间"},
         "患者姓名,患者编码,日期,时,收费数量_M,收费金额_M,收费单价_M,收费数量_S,收费金额_S,收费单价_S,"
         "收费数量_T,收费金额_T,收费单价_T,多收金额"},
        // Patient fields in another table order stay in that order.
        {{"患者编码", "患者性别", "患者姓名", "收费单价", "收费数量", "收费金额", "项目编码", "日期", "时间"},
         "患者编码,患者性别,患者姓名,日期,时,收费数量_M,收费金额_M,收费单价_M,收费数量_S,收费金额_S,"
         "收费单价_S,收费数量_T,收费金额_T,收费单价_T,多收金额"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        Rows rows;
        // 多收金额 = S + T = 2.25 + 4 = 6.25; the main item's 1.5 is not added.
        const std::map<std::string, std::string> amount = {{"M", "1.5"}, {"S", "2.25"}, {"T", "4"}};
        for (const std::string code : {"M", "S", "T"}) {
            const auto model = full("张三", "40", "男", code, amount.at(code), "1", "内科", amount.at(code));
            std::vector<Cell> row;
            for (const auto& col : c.columns)
                row.push_back(model[std::find(kFull.begin(), kFull.end(), col) - kFull.begin()]);
            rows.push_back(row);
        }
        // Unit 时 adds the 时 column; all three rows share hour 10 and so one bucket.
        const Outcome o = run(c.columns, rows, "M", {"S", "T"}, "时");
        ASSERT_EQ(o.messages, V{kDone});
        const std::string csv = only_file(o);
        // Only the header line is compared here.
        EXPECT_EQ(csv.substr(0, csv.find('\n')), c.header);
        // 多收金额 adds up the secondary items' amounts.
        EXPECT_EQ(csv.substr(csv.rfind(',') + 1), "6.25\n");
    }
}

TEST_F(DuplicateCharge, GroupValuesSkipNullsAndFirstDepartmentIsTableOrder)
{
    // Rows out of code order; the first 收费科室 of an item is that of its first
    // row in the table, even when that is null.
    const Rows rows = {
        full("张三", "40", "男", "S", "3", {}, "外科", "3"),
        full("张三", "40", "男", "M", {}, "2", "内科", "5"),
        full("张三", "40", "男", "T", "1", "1", {}, "1"),
        full("张三", "40", "男", "M", "4", {}, "儿科", "-1"),
        full("张三", "40", "男", "S", "5", {}, "骨科", "0.5"),
        full("张三", "40", "男", "T", "3", "2", "急诊", "2"),
        full("张三", "40", "男", "M", "1", "1", "内科", "1", "2024-03-02"),
        full("张三", "40", "男", "T", "1", "1", "急诊", "1", "2024-03-02"),
    };
    // Unit 天 gives one bucket per date and no 时 column; on 2024-03-02 S has no row, so its four
    // cells are empty.
    const Outcome o = run(kFull, rows, "M", {"S", "T"}, "天");
    ASSERT_EQ(o.messages, V{kDone});
    // On 2024-03-01 quantities and amounts are summed past nulls and prices averaged. M: 2 + null
    // = 2.0, 5 - 1 = 4.0, price 4.0. S: only null quantities, shown as 0.0, 3 + 0.5 = 3.5, (3 + 5)
    // / 2 = 4.0. T: 3.0, 3.0, (1 + 3) / 2 = 2.0, with an empty department from its first row. 多收金额
    // is 3.5 + 3.0 = 6.5.
    EXPECT_EQ(only_file(o),
              "患者姓名,患者年龄,患者性别,患者编码,日期,"
              "收费数量_M,收费金额_M,收费单价_M,收费科室_M,收费数量_S,收费金额_S,收费单价_S,收费科室_S,"
              "收费数量_T,收费金额_T,收费单价_T,收费科室_T,多收金额\n"
              "张三,40,男,P1,2024-03-01,2.0,4.0,4.0,内科,0.0,3.5,4.0,外科,3.0,3.0,2.0,,6.5\n"
              "张三,40,男,P1,2024-03-02,1.0,1.0,1.0,内科,,,,,1.0,1.0,1.0,急诊,1.0\n");
}

TEST_F(DuplicateCharge, FirstDepartmentIsTableOrderAcrossManyRowGroups)
{
    // Many small row groups so that the scan runs in parallel; the department
    // of every row is its row number, and each bucket's first main row is the
    // one with the smallest number.
    const fs::path root = fresh_project();
    fs::create_directories(root / "数据");
    const fs::path table = root / "数据/住院.parquet";
    {
        engine::Connection con;
        // ORDER BY i makes table order equal i, so the department text is the row number; 60000
        // rows in groups of 2048 give 30 row groups. The patient is i % 50, and every i that is a
        // multiple of 7 is item S.
        con.execute("COPY (SELECT 'P' || (i % 50)::VARCHAR AS \"患者编码\", 1::FLOAT AS \"收费单价\", "
                    "1::FLOAT AS \"收费数量\", 1::FLOAT AS \"收费金额\", i::VARCHAR AS \"收费科室\", "
                    "CASE WHEN i % 7 = 0 THEN 'S' ELSE 'M' END AS \"项目编码\", '2024-03-01' AS \"日期\" "
                    "FROM range(60000) t(i) ORDER BY i) TO " +
                    engine::quote_literal(table.string()) + " (FORMAT parquet, ROW_GROUP_SIZE 2048)");
    }
    const Outcome o = run_on(table, root, "住院", "M", {"S"}, "天");
    ASSERT_EQ(o.messages, V{kDone});
    // The table has no name, age or sex column, so 患者编码 is the only patient field.
    std::string expected = "患者编码,日期,收费数量_M,收费金额_M,收费单价_M,收费科室_M,收费数量_S,收费金额_S,"
                           "收费单价_S,收费科室_S,多收金额\n";
    // Patient p's rows are i = p, p + 50, ...; its first M row is the first
    // i of them that is no multiple of 7, its first S row the first that is.
    for (int p = 0; p < 50; ++p) {
        // Example: for p = 0, i = 0 is a multiple of 7, so first_s = 0 and first_m = 50; for p =
        // 3, first_m = 3 and first_s = 203, the first of 3, 53, 103, 153, 203 divisible by 7.
        int first_m = p, first_s = p;
        while (first_m % 7 == 0)
            first_m += 50;
        while (first_s % 7 != 0)
            first_s += 50;
        // Every patient has 60000 / 50 = 1200 rows, all with quantity, amount and price 1, so the
        // sums equal the row counts and 多收金额 equals the S count.
        int m_rows = 0;
        for (int i = p; i < 60000; i += 50)
            m_rows += i % 7 != 0;
        const int s_rows = 1200 - m_rows;
        // Rows are expected from P0 to P49, the order in which the patients first appear in the
        // table.
        expected += "P" + std::to_string(p) + ",2024-03-01," + std::to_string(m_rows) + ".0," +
                    std::to_string(m_rows) + ".0,1.0," + std::to_string(first_m) + "," +
                    std::to_string(s_rows) + ".0," + std::to_string(s_rows) + ".0,1.0," +
                    std::to_string(first_s) + "," + std::to_string(s_rows) + ".0\n";
    }
    EXPECT_EQ(only_file(o), expected);
}

TEST_F(DuplicateCharge, NullIsABucketValueOfItsOwn)
{
    // Unit 秒 at 10:00:00 adds 时 10, 分 00 and 秒 00. A null name and a null age each form a bucket
    // of their own, and only the two buckets that hold both M and S appear, in table order.
    const Rows rows = {
        full({}, "40", "男", "M", "2", "1", "内科", "2"),
        full({}, "40", "男", "S", "3", "1", "内科", "3"),
        // Another text of the same patient is another bucket; this one has
        // no main item.
        full("张三", "40", "男", "S", "3", "1", "内科", "3"),
        full("李四", {}, "男", "M", "2", "1", "内科", "2"),
        full("李四", {}, "男", "S", "3", "1", "内科", "3"),
        // 李四 with an age is yet another bucket.
        full("李四", "41", "男", "S", "3", "1", "内科", "3"),
    };
    const Outcome o = run(kFull, rows, "M", {"S"}, "秒");
    ASSERT_EQ(o.messages, V{kDone});
    EXPECT_EQ(only_file(o),
              "患者姓名,患者年龄,患者性别,患者编码,日期,时,分,秒,"
              "收费数量_M,收费金额_M,收费单价_M,收费科室_M,收费数量_S,收费金额_S,收费单价_S,收费科室_S,"
              "多收金额\n"
              ",40,男,P1,2024-03-01,10,00,00,1.0,2.0,2.0,内科,1.0,3.0,3.0,内科,3.0\n"
              "李四,,男,P1,2024-03-01,10,00,00,1.0,2.0,2.0,内科,1.0,3.0,3.0,内科,3.0\n");
}

TEST_F(DuplicateCharge, ReversalsSummingToZeroStillCount)
{
    // Each item is charged and reversed in one bucket, so quantities and amounts net to 0.0 while
    // prices average 5.0 and 3.0; the bucket is still reported, with 多收金额 0.0.
    const Rows rows = {
        lean("M", "2024-03-01", "10:00:00", "5", "1", "5"),
        lean("M", "2024-03-01", "10:00:00", "5", "-1", "-5"),
        lean("S", "2024-03-01", "10:00:00", "3", "1", "3"),
        lean("S", "2024-03-01", "10:00:00", "3", "-1", "-3"),
    };
    const Outcome o = run(kLean, rows, "M", {"S"}, "天");
    ASSERT_EQ(o.messages, V{kDone});
    EXPECT_EQ(only_file(o),
              "患者编码,日期,收费数量_M,收费金额_M,收费单价_M,收费数量_S,收费金额_S,收费单价_S,多收金额\n"
              "P1,2024-03-01,0.0,0.0,5.0,0.0,0.0,3.0,0.0\n");
}

TEST_F(DuplicateCharge, AllEmptyColumnsAreLeftOut)
{
    // Only 2024-03-01 holds M, and S is never there, so no S column appears and S is left out of
    // the file name. In that bucket the age and T's price and department are all null, so their
    // columns are dropped, while 收费数量_T stays as the 0.0 sum of nulls.
    const Rows rows = {
        // T's prices and departments are empty wherever T was co-charged, and
        // every flagged row lacks an age.
        full("张三", {}, "男", "M", "2", "1", "内科", "2"),
        full("张三", {}, "男", "T", {}, {}, {}, "1"),
        // S is charged, but never in a bucket with the main item.
        full("张三", "40", "男", "S", "3", "1", "外科", "3", "2024-03-02"),
        // A department and a price of T outside every flagged bucket.
        full("张三", "40", "男", "T", "1", "1", "外科", "1", "2024-03-03"),
    };
    const Outcome o = run(kFull, rows, "M", {"S", "T"}, "天");
    ASSERT_EQ(o.messages, V{kDone});
    ASSERT_EQ(o.files.size(), 1u);
    EXPECT_EQ(o.files.begin()->first, "M_ _同时收取 T.csv");
    EXPECT_EQ(only_file(o), "患者姓名,患者性别,患者编码,日期,收费数量_M,收费金额_M,收费单价_M,收费科室_M,"
                            "收费数量_T,收费金额_T,多收金额\n"
                            "张三,男,P1,2024-03-01,1.0,2.0,2.0,内科,0.0,1.0,1.0\n");
}

TEST_F(DuplicateCharge, ResultFileNames)
{
    struct Case {
        std::string main;
        V others;
        V co_charged; // charged in the main item's bucket; the others on another day
        std::string file;
    } cases[] = {
        {"1001", {"2002", "3003"}, {"2002", "3003"}, "1001_ _同时收取 2002 3003.csv"},
        {"1001", {"3003", "2002"}, {"2002", "3003"}, "1001_ _同时收取 3003 2002.csv"},
        {"1001", {"2002", "3003"}, {"3003"}, "1001_ _同时收取 3003.csv"},
        // A repeated code counts once.
        {"1001", {"2002", "2002"}, {"2002"}, "1001_ _同时收取 2002.csv"},
        {"A/1", {"B:2", "C*3"}, {"B:2", "C*3"}, "A 1_ _同时收取 B 2 C 3.csv"},
        {"M'1", {"S\"2"}, {"S\"2"}, "M'1_ _同时收取 S 2.csv"},
        {"X?", {"Y|<>\\"}, {"Y|<>\\"}, "X _ _同时收取 Y    .csv"},
        {"主项", {"次项 一"}, {"次项 一"}, "主项_ _同时收取 次项 一.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Rows rows = {lean(c.main, "2024-03-01", "10:00:00")};
        for (const auto& code : c.others) {
            const bool together =
                std::find(c.co_charged.begin(), c.co_charged.end(), code) != c.co_charged.end();
            // Codes not in co_charged go on 2024-03-05, four days after the main row, so they
            // share no bucket with it.
            rows.push_back(lean(code, together ? "2024-03-01" : "2024-03-05", "10:00:00"));
        }
        const Outcome o = run(kLean, rows, c.main, c.others, "天");
        EXPECT_EQ(o.messages, V{kDone});
        ASSERT_EQ(o.files.size(), 1u);
        EXPECT_EQ(o.files.begin()->first, c.file);
    }
}

TEST_F(DuplicateCharge, MessagesOfSuccessAndOfNothingFound)
{
    const Rows rows = {lean("M", "2024-03-01", "10:00:00"), lean("S", "2024-03-01", "10:00:00"),
                       lean("T", "2024-03-02", "10:00:00")};
    // S shares 2024-03-01 with M while T, on 2024-03-02, shares nothing, and the log is exactly
    // kSuccessLog.
    Outcome o = run(kLean, rows, "M", {"S", "T"}, "天");
    EXPECT_EQ(o.log, kSuccessLog);
    EXPECT_EQ(o.open_windows, 0);

    // No secondary item shares a bucket with the main item: no file, but the
    // check folder is made, and no staging file is left in it.
    o = run(kLean, rows, "M", {"T"}, "天");
    // With T alone nothing is flagged: the log lacks the export step and its event processing, and
    // it ends with kNothing.
    EXPECT_EQ(o.log, (V{"notice 1 open", "notice 1: 当前进度：数据计算", "process events", "notice 1 closed",
                        "process events", "message: " + kNothing}));
    EXPECT_EQ(o.open_windows, 0);
    EXPECT_TRUE(o.check_folder);
    EXPECT_TRUE(o.files.empty());
}

TEST_F(DuplicateCharge, ALaterRunReplacesTheFile)
{
    const fs::path root = fresh_project();
    Rows rows = {lean("M", "2024-03-01", "10:00:00"), lean("S", "2024-03-01", "10:00:00", "3", "1", "3")};
    // The first outcome is not needed; this run only leaves the file that the second run must
    // replace.
    run_on(test::make_charge_table(root, "住院", kLean, rows, false), root, "住院", "M", {"S"}, "天");
    // A second S in the same day raises S to quantity 2.0, amount 6.0 and mean price 3.0; the file
    // name is unchanged, so one file with the new content is left.
    rows.push_back(lean("S", "2024-03-01", "11:00:00", "3", "1", "3"));
    const Outcome o =
        run_on(test::make_charge_table(root, "住院", kLean, rows, false), root, "住院", "M", {"S"}, "天");
    ASSERT_EQ(o.files.size(), 1u);
    EXPECT_EQ(only_file(o),
              "患者编码,日期,收费数量_M,收费金额_M,收费单价_M,收费数量_S,收费金额_S,收费单价_S,多收金额\n"
              "P1,2024-03-01,1.0,2.0,2.0,2.0,6.0,3.0,6.0\n");
}

TEST_F(DuplicateCharge, PathsWithGlobCharactersNameExactlyThatTable)
{
    const Rows rows = {lean("M", "2024-03-01", "10:00:00"), lean("S", "2024-03-01", "10:00:00")};
    // The parent is the TempDir itself, so the decoy project and the glob-named one sit side by
    // side.
    const fs::path parent = fresh_project().parent_path();
    // A decoy that the path, read as a glob pattern, would match instead.
    test::make_charge_table(parent / "pa", "住院x", kLean, {lean("M", "2024-03-01", {})}, false);
    const fs::path root = parent / "p[a]*";
    const Outcome o =
        run_on(test::make_charge_table(root, "住院?", kLean, rows, false), root, "住院?", "M", {"S"}, "天");
    EXPECT_EQ(o.messages, V{kDone});
    EXPECT_EQ(o.files.size(), 1u);
}

TEST_F(DuplicateCharge, MainItemAmongTheSecondaryItemsGivesOnlyItsMessage)
{
    const Rows rows = {lean("M", "2024-03-01", "10:00:00"), lean("S", "2024-03-01", "10:00:00")};
    // Listing M among its own secondary items is refused with a single message before any notice
    // opens and before 检查结果 is made.
    const Outcome o = run(kLean, rows, "M", {"S", "M"}, "天");
    EXPECT_EQ(o.log, V{"message: 请确保主项不在次项中出现"});
    EXPECT_FALSE(o.result_root);
}

TEST_F(DuplicateCharge, FailuresCloseTheNoticeAndShowTheirText)
{
    const Rows rows = {lean("M", "2024-03-01", "10:00:00"), lean("S", "2024-03-01", "10:00:00")};
    struct Case {
        V columns;
        std::string main;
        V others;
        std::string unit;
        std::string message;
    } cases[] = {
        {{"患者编码", "收费单价", "收费数量", "收费金额", "项目编码", "时间"},
         "M",
         {"S"},
         "天",
         "数据中缺少列：日期"},
        {{"患者编码", "收费单价", "收费数量", "收费金额", "项目编码", "日期"},
         "M",
         {"S"},
         "时",
         "数据中缺少列：时间"},
        {kLean, "M", {"S", "X9"}, "天", "数据中没有项目编码为 X9 的收费记录"},
        {kLean, "X8", {"S", "X9"}, "天", "数据中没有项目编码为 X8 的收费记录"},
        {kLean, "M", {"S"}, "周", "未知的时间单位：周"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Rows fitted;
        for (const auto& r : rows) {
            std::vector<Cell> row;
            for (const auto& col : c.columns)
                row.push_back(r[std::find(kLean.begin(), kLean.end(), col) - kLean.begin()]);
            fitted.push_back(row);
        }
        const Outcome o = run(c.columns, fitted, c.main, c.others, c.unit);
        // Each failure is found after the notice shows the computing step: the notice closes, the
        // text is shown, and the check folder exists but holds no file. When both X8 and X9 are
        // missing, the main code X8 is the one named.
        EXPECT_EQ(o.log, (V{"notice 1 open", "notice 1: 当前进度：数据计算", "process events",
                            "notice 1 closed", "process events", "message: " + c.message}));
        EXPECT_EQ(o.open_windows, 0);
        EXPECT_TRUE(o.check_folder);
        EXPECT_TRUE(o.files.empty());
    }
}

TEST_F(DuplicateCharge, AnUnreadableTableIsReportedBeforeAnythingIsCreated)
{
    const fs::path root = fresh_project();
    fs::create_directories(root / "数据");
    test::write_file(root / "数据/坏.parquet", "not a table");
    // Both a file that is not a table and a path with no file give one message and nothing else:
    // no notice and no 检查结果.
    for (const fs::path& table : {root / "数据/坏.parquet", root / "数据/无.parquet"}) {
        SCOPED_TRACE(table.string());
        const Outcome o = run_on(table, root, "坏", "M", {"S"}, "天");
        ASSERT_EQ(o.log.size(), 1u);
        // The text only has to be non-empty after the "message: " prefix.
        EXPECT_EQ(o.log[0].rfind("message: ", 0), 0u);
        EXPECT_GT(o.log[0].size(), std::string("message: ").size());
        EXPECT_FALSE(o.result_root);
    }
}
