// The argument checks of the conversion and check slots, and the pick lists.
#include "app/backend.h"
#include "feedback/step_pump.h"
#include "prepare/meta_file.h"
#include "support/recording_dialog_service.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <xlsxwriter.h>

using namespace tally;
using Log = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// This fixture has the same recording setup as `FaultMessages`, but each test writes its own
// files.
class Slots : public ::testing::Test {
  protected:
    // `scoped_` is built on `rec_`, which is declared first, and pauses are off until the
    // destructor turns them back on.
    Slots() : scoped_(rec_) { feedback::set_fixed_pauses_enabled(false); }
    ~Slots() override { feedback::set_fixed_pauses_enabled(true); }

    QString path(const std::string& rel) const { return QString::fromStdString((dir_ / rel).string()); }

    test::TempDir dir_;
    feedback::RecordingDialogService rec_;
    feedback::ScopedDialogService scoped_;
    app::Backend backend_;
};

// With no argument, each standard column maps to its own name. Otherwise every column gets the
// given value: `""` for combo boxes never touched, `" "` for blank entries. A default `QString()`
// is null, while `QString("")` is not, which is what tells the two calls apart.
QVariantMap charge_mapping(const QString& untouched = QString())
{
    QVariantMap m;
    for (const char* c : {"入院时间", "出院时间", "患者姓名", "患者年龄", "患者性别", "患者编码", "收费单价",
                          "收费数量", "收费时间", "收费科室", "收费金额", "项目名称", "项目编码"})
        m[QString::fromUtf8(c)] = untouched.isNull() ? QString::fromUtf8(c) : untouched;
    return m;
}

// A charge export, and the mapping of its columns: every required standard
// column mapped, the optional ones left blank.
const char* const charge_export =
    "姓名,编码,名称,单价,数量,金额,时间,病人\n张三,A,甲,1,2,2,2024-01-01 08:00:00,P\n";

// Everything starts as `" "`, then eight columns are mapped to the export's columns, leaving five
// columns unset.
QVariantMap charge_export_mapping()
{
    auto m = charge_mapping(" ");
    for (const auto& [standard, source] : {std::pair{"患者姓名", "姓名"},
                                           {"项目编码", "编码"},
                                           {"项目名称", "名称"},
                                           {"收费单价", "单价"},
                                           {"收费数量", "数量"},
                                           {"收费金额", "金额"},
                                           {"收费时间", "时间"},
                                           {"患者编码", "病人"}})
        m[QString::fromUtf8(standard)] = QString::fromUtf8(source);
    return m;
}

// The later `dict<tab>` entry replaces the empty map of the same key. For example, `tab` 1 puts
// `mapping` into `dict1` while `dict0` and `dict2` stay empty.
QVariantMap pre_args(const QString& file, int tab, const QVariantMap& mapping)
{
    return {{"filePath", file},       {"stackbtn", tab},        {"dict0", QVariantMap{}},
            {"dict1", QVariantMap{}}, {"dict2", QVariantMap{}}, {QString("dict%1").arg(tab), mapping}};
}

} // namespace

// The checks run in order: a file is chosen, the file exists, and each required column is mapped.
// Only the first failure is reported.
TEST_F(Slots, ConversionRequestChecksInOrder)
{
    test::write_file(dir_ / "a.csv", "x\n1\n");
    struct Case {
        const char* what;
        QVariantMap args;
        std::string message;
    } cases[] = {
        {"no file", pre_args("", 0, charge_mapping()), "请选择原始数据"},
        {"missing file", pre_args(path("none.csv"), 0, charge_mapping()), "数据不存在 请重新选择"},
        {"untouched combo boxes", pre_args(path("a.csv"), 0, charge_mapping("")), "请选择患者姓名"},
        {"blank entries", pre_args(path("a.csv"), 0, charge_mapping(" ")), "请选择患者姓名"},
        {"consumables stock time", pre_args(path("a.csv"), 1, {{"出库时间", ""}, {"收费单价", "x"}}),
         "请选择出库时间"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rec_.clear();
        backend_.hpt_pre(c.args);
        EXPECT_EQ(rec_.messages(), Log{c.message});
    }
}

// The five columns left as `" "` are dropped, and the stored list holds the mapped standard
// columns plus the derived 日期 and 时间.
TEST_F(Slots, ConversionRequestDropsUnsetOptionalColumnsAndInvertsTheMapping)
{
    test::write_file(dir_ / "c.csv", charge_export);
    const auto m = charge_export_mapping();
    backend_.hpt_pre(pre_args(path("c.csv"), 0, m));
    EXPECT_EQ(rec_.messages(), Log{"数据转换处理完成！"});
    // The data store 数据 is made beside the source, and the metadata key takes its prefix from the
    // source file's name, `c`.
    auto meta = prepare::load_meta(dir_ / "数据/meta.ruq");
    EXPECT_EQ(meta.text_list("c_col"), (Log{"患者姓名", "患者编码", "收费单价", "收费数量", "收费时间",
                                            "收费金额", "项目名称", "项目编码", "日期", "时间"}));
}

// A source column chosen for two standard columns is refused before
// anything is written, on every tab that maps columns, naming the source
// column and both standard columns in walking order; a required column
// left unset is named first, wherever it stands.
TEST_F(Slots, ConversionRefusesASourceColumnChosenTwice)
{
    test::write_file(dir_ / "c.csv", charge_export);
    test::write_file(dir_ / "s.csv", "编码,名称,价格\nA,甲,1\n");
    const auto charge = charge_export_mapping();
    // `with` takes the map by value, so each case changes only its own copy of `charge`.
    auto with = [](QVariantMap m, const QString& standard, const QString& source) {
        m[standard] = source;
        return m;
    };
    // 单价 is chosen for both 收费单价 and 项目进价, so the consumables tab sees the same duplicate.
    const QVariantMap consumables{{"出库时间", "时间"}, {"收费单价", "单价"}, {"收费数量", "数量"},
                                  {"收费金额", "金额"}, {"项目名称", "名称"}, {"项目编码", "编码"},
                                  {"项目进价", "单价"}};
    struct Case {
        const char* what;
        QVariantMap args;
        std::string message;
    } cases[] = {
        {"a patient's name as the unit price too",
         pre_args(path("c.csv"), 0, with(charge, "收费单价", "姓名")),
         "数据列 姓名 被同时选为标准列 患者姓名 和 收费单价，一个数据列只能对应一个标准列"},
        {"an optional column", pre_args(path("c.csv"), 0, with(charge, "收费科室", "编码")),
         "数据列 编码 被同时选为标准列 收费科室 和 项目编码，一个数据列只能对应一个标准列"},
        {"a required column unset after it",
         pre_args(path("c.csv"), 0, with(with(charge, "收费单价", "姓名"), "项目编码", " ")),
         "请选择项目编码"},
        {"the consumables tab", pre_args(path("c.csv"), 1, consumables),
         "数据列 单价 被同时选为标准列 收费单价 和 项目进价，一个数据列只能对应一个标准列"},
        {"the standard price tab",
         pre_args(path("s.csv"), 2, {{"价格标准", "价格"}, {"项目名称", "名称"}, {"项目编码", "名称"}}),
         "数据列 名称 被同时选为标准列 项目名称 和 项目编码，一个数据列只能对应一个标准列"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rec_.clear();
        backend_.hpt_pre(c.args);
        // The whole log must be this one message, and the data store must not exist, showing
        // nothing was written first.
        EXPECT_EQ(rec_.log(), Log{"message: " + c.message});
        EXPECT_FALSE(fs::exists(dir_ / "数据")) << "written before the refusal";
    }
}

// Each row names a slot by string and gives its arguments and the one message expected. Rows for
// the same slot show the order of its checks.
TEST_F(Slots, MessageTablesOfTheCheckSlots)
{
    struct Case {
        const char* slot;
        QVariantMap args;
        std::string message;
    } cases[] = {
        {"hpt_hstd", {{"dataFile", ""}, {"stdFile", ""}, {"code", " "}}, "请选择收费标准"},
        {"hpt_hstd", {{"dataFile", ""}, {"stdFile", "s"}, {"code", " "}}, "请选择检查数据"},
        {"hpt_hstd", {{"dataFile", "d"}, {"stdFile", ""}, {"code", " "}}, "请选择收费标准"},
        {"hpt_sum", {{"folderPath", ""}}, "请选择文件夹"},
        {"hpt_dup",
         {{"dataFile", ""}, {"mainCode", " "}, {"otherCode", QStringList{}}, {"check", -1}},
         "请选择计算数据"},
        {"hpt_dup",
         {{"dataFile", "/无此文件"}, {"mainCode", " "}, {"otherCode", QStringList{}}, {"check", -1}},
         "该数据不存在 请重新选择"},
        {"hpt_dup",
         {{"dataFile", "$HERE"}, {"mainCode", " "}, {"otherCode", QStringList{}}, {"check", -1}},
         "请选择主项代码"},
        {"hpt_dup",
         {{"dataFile", "$HERE"}, {"mainCode", "A"}, {"otherCode", QStringList{}}, {"check", -1}},
         "请选择次项编码"},
        {"hpt_dup",
         {{"dataFile", "$HERE"}, {"mainCode", "A"}, {"otherCode", QStringList{"B"}}, {"check", -1}},
         "请选择计算单位"},
        {"hpt_more",
         {{"code", " "}, {"dataFile", "d"}, {"timeMask", " "}, {"cat", " "}, {"limit", "1"}},
         "请选择项目编码"},
        {"hpt_more",
         {{"code", "A"}, {"dataFile", "d"}, {"timeMask", " "}, {"cat", " "}, {"limit", "1"}},
         "请设置计算类别"},
        {"hpt_more",
         {{"code", "A"}, {"dataFile", "d"}, {"timeMask", " "}, {"cat", "收费数量"}, {"limit", "1"}},
         "请设置时间单位"},
        {"hpt_more",
         {{"code", "A"}, {"dataFile", ""}, {"timeMask", "天"}, {"cat", "收费数量"}, {"limit", ""}},
         "请设置数字上限"},
        {"hpt_more",
         {{"code", "A"}, {"dataFile", ""}, {"timeMask", "天"}, {"cat", "收费数量"}, {"limit", "1"}},
         "请选择计算数据"},
        {"hpt_more",
         {{"code", "A"}, {"dataFile", "d"}, {"timeMask", ""}, {"cat", ""}, {"limit", "1"}},
         "请选择时间单位"},
        {"hpt_more",
         {{"code", "A"}, {"dataFile", "d"}, {"timeMask", "天"}, {"cat", ""}, {"limit", "1"}},
         "请选择计算类别"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.message);
        rec_.clear();
        if (c.args.value("dataFile") == "$HERE")
            c.args["dataFile"] = QString::fromStdString(dir_.path().string());
        // Calling by name goes through Qt's meta-object system, so `slot` must name an invokable
        // method taking a `QVariantMap`.
        QMetaObject::invokeMethod(&backend_, c.slot, Q_ARG(QVariantMap, c.args));
        EXPECT_EQ(rec_.messages(), Log{c.message});
    }
    rec_.clear();
    // A request without a `stdFile` key gets one message, and that message names the missing key.
    backend_.hpt_hstd({{"dataFile", ""}});
    ASSERT_EQ(rec_.messages().size(), 1u);
    EXPECT_NE(rec_.messages()[0].find("stdFile"), std::string::npos);
}

TEST_F(Slots, ColumnPickList)
{
    // The leading bytes must not show up in the first column name, and the quoted field holding a
    // comma stays one column.
    test::write_file(dir_ / "h.csv", "\xef\xbb\xbf"
                                     "a,\"b,c\",中文\n");
    // The list starts with `" "`, the entry for choosing nothing.
    EXPECT_EQ(backend_.get_cols(path("h.csv")), (QStringList{" ", "a", "b,c", "中文"}));
    test::write_file(dir_ / "g.csv", "\xd6\xd0,b\n1,2\n");
    EXPECT_TRUE(backend_.get_cols(path("g.csv")).isEmpty());
    EXPECT_TRUE(backend_.get_cols(path("deleted.csv")).isEmpty());
    // The log was not cleared in between, so both messages appear in call order. A file rejected
    // as not UTF-8 and a missing file each give an empty list.
    EXPECT_EQ(rec_.messages(), (Log{"数据文字编码有误 请选择UTF-8编码的数据", "该数据不存在 请重新选择"}));

    // A workbook: the header of the sheet the conversion reads, the active one
    // (a note on the first sheet and the prices on the second is common).
    for (const bool second_active : {true, false}) {
        SCOPED_TRACE(second_active);
        auto wb_path = dir_ / "w.xlsx";
        lxw_workbook* wb = workbook_new(wb_path.c_str());
        lxw_worksheet* first = workbook_add_worksheet(wb, "说明");
        lxw_worksheet* second = workbook_add_worksheet(wb, "价格");
        worksheet_write_string(first, 0, 0, "本表为2024年价格", nullptr);
        worksheet_write_string(second, 0, 0, "编码", nullptr);
        // A number in a header cell comes back as its text, "2024".
        worksheet_write_number(second, 0, 1, 2024, nullptr);
        worksheet_write_string(second, 0, 2, "价格标准", nullptr);
        // Without this call the first sheet is the active one, so the list is the note's single
        // cell.
        if (second_active) worksheet_activate(second);
        ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
        EXPECT_EQ(backend_.get_cols(path("w.xlsx")), second_active
                                                         ? (QStringList{" ", "编码", "2024", "价格标准"})
                                                         : (QStringList{" ", "本表为2024年价格"}));
    }
}

TEST_F(Slots, CodeAndItemPickLists)
{
    test::write_file(dir_ / "数据/x.parquet", "");
    EXPECT_TRUE(backend_.get_rows(path("数据/x.parquet")).isEmpty());
    EXPECT_TRUE(backend_.get_items({{"filePath", path("数据/x.parquet")}, {"field", "项目名称"}}).isEmpty());
    // With no metadata, the two slots answer with different texts.
    EXPECT_EQ(rec_.messages(), (Log{"请对该数据重新预处理", "请先转换数据"}));

    auto meta = prepare::MetaMap::fresh();
    // Codes come back in stored order ("10" before "9"), not sorted. Codes get a leading `" "`;
    // items do not.
    meta.set_text_list("x_code", {"10", "9"});
    meta.set_text_list("x_item", {"碘伏", "棉签"});
    prepare::save_meta(dir_ / "数据/meta.ruq", meta);
    rec_.clear();
    EXPECT_EQ(backend_.get_rows(path("数据/x.parquet")), (QStringList{" ", "10", "9"}));
    EXPECT_EQ(backend_.get_items({{"filePath", path("数据/x.parquet")}, {"field", "项目名称"}}),
              (QStringList{"碘伏", "棉签"}));
    // Asking for a field that has no stored list gives an empty list. Together with the next call,
    // this produces the two messages checked below.
    EXPECT_TRUE(backend_.get_items({{"filePath", path("数据/x.parquet")}, {"field", "患者姓名"}}).isEmpty());
    EXPECT_TRUE(backend_.get_rows(path("数据/y.parquet")).isEmpty());
    EXPECT_EQ(rec_.messages(), (Log{"请先预处理x数据", "请先预处理y数据"}));

    rec_.clear();
    test::write_file(dir_ / "数据/meta.ruq", "damaged");
    EXPECT_TRUE(backend_.get_rows(path("数据/x.parquet")).isEmpty());
    ASSERT_EQ(rec_.messages().size(), 1u);
    // Only the message's prefix is fixed; the cause after it is not checked here.
    EXPECT_EQ(rec_.messages()[0].rfind("无法读取元数据文件: ", 0), 0u);
}

TEST_F(Slots, FilterRows)
{
    // The list holds a duplicate entry, an entry with a space, and two spellings that differ in
    // case.
    const QStringList all{"纱布", "棉签 大", "Abc", "abc", "纱布"};
    struct Case {
        QString key;
        QStringList want;
    } cases[] = {
        {"", all}, {"纱", {"纱布", "纱布"}}, {" ", {"棉签 大"}}, {"a", {"abc"}}, {"无", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(backend_.filter_rows({{"allItems", all}, {"keyWord", c.key}}), c.want)
            << c.key.toStdString();
    EXPECT_EQ(backend_.filter_rows({{"allItems", QStringList{}}, {"keyWord", ""}}), QStringList{});
    // Filtering never produces a message.
    EXPECT_TRUE(rec_.messages().empty());
}

TEST_F(Slots, WholeStayNeedsTheStayColumns)
{
    auto meta = prepare::MetaMap::fresh();
    // This metadata lists columns for 门诊 without the admission and discharge columns; the table
    // file itself is never written.
    meta.set_text_list("门诊_col", {"患者姓名", "日期", "时间"});
    std::filesystem::create_directories(dir_ / "数据");
    prepare::save_meta(dir_ / "数据/meta.ruq", meta);
    // Tested before everything else: also with no limit and no code.
    backend_.hpt_more({{"code", " "},
                       {"dataFile", path("数据/门诊.parquet")},
                       {"timeMask", "完整期间"},
                       {"cat", " "},
                       {"limit", ""}});
    // The whole-stay check comes first, so its message appears although the code, category and
    // limit are all unset.
    EXPECT_EQ(rec_.messages(), Log{"门诊数据中没有入院和出院数据，无法对完整期间进行检查"});
}
