// Faults a user can cause (nothing chosen, a path that is gone, a folder, a
// file that is not a workbook or not a table, a damaged metadata file, an
// output that cannot be written), given to the slots: every message is the
// program's own words, never a library's English text, and names the file
// where there is one.
#include "app/backend.h"
#include "feedback/step_pump.h"
#include "prepare/meta_file.h"
#include "support/prepared_table.h"
#include "support/recording_dialog_service.h"
#include "support/test_support.h"
#include "support/xlsx_test_package.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>
#include <set>

using namespace tally;
using V = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// Each test starts from a temp folder the constructor has filled with faulty inputs: data sets P,
// Q, Q[1], T, R and S, plus loose files. The tests hand these inputs to the slots of `backend_`
// and read what `rec_` recorded.
class FaultMessages : public ::testing::Test {
  protected:
    // `scoped_` is built on `rec_`, so the dialogs the slots raise are recorded in `rec_`, which
    // the tests read. `rec_` is declared before `scoped_`, so it already exists when `scoped_` is
    // constructed from it.
    FaultMessages() : scoped_(rec_)
    {
        // Fixed pauses are switched off for the fixture's lifetime and switched back on in the
        // destructor, so later tests see the default again.
        feedback::set_fixed_pauses_enabled(false);
        // P holds a properly converted charge data set with one row; `table_` is its table file.
        // That file serves as the good `dataFile` where only another argument is faulty, and as
        // the source of the garbled copy in T.
        table_ = test::make_charge_table(
            dir_ / "P", "收费",
            {"患者姓名", "患者编码", "收费单价", "收费数量", "收费金额", "收费时间", "项目名称", "项目编码",
             "日期", "时间"},
            {{"张三", "P1", "1", "1", "1", "2024-03-01 08:00:00", "甲", "A", "2024-03-01", "08:00:00"}});
        // The standard table sits in the same project, P, for the price check `hpt_hstd` in the
        // result-folder loop.
        standard_ = test::make_standard_table(dir_ / "P", "标准", {{"1", "A", "甲"}});
        // Data sets whose metadata entries are in order but whose table is
        // no table; one of them where the engine reaches it through a link.
        const auto charges = prepare::load_meta(dir_ / "P/数据/meta.ruq");
        // Every entry whose key starts with the charge data set's prefix is copied under the
        // prefix 坏_, so 坏 gets metadata as complete as the charge set's. An entry under 收费_col,
        // for example, would be stored as 坏_col.
        auto broken = prepare::MetaMap::fresh();
        // `rfind` with start position 0 can only match at index 0, so this is a prefix test.
        for (const auto& [key, entry] : charges.entries())
            if (key.rfind("收费_", 0) == 0)
                broken.set_entry("坏_" + key.substr(std::string("收费_").size()), entry);
        // Q and Q[1] get the same non-table file and the same metadata, so their expected messages
        // differ only in the path.
        for (const std::string project : {"Q", "Q[1]"}) {
            test::write_file(dir_ / (project + "/数据/坏.parquet"), "不是表");
            prepare::save_meta(dir_ / (project + "/数据/meta.ruq"), broken);
        }
        // A table whose magic bytes and footer length stand, all else garbled.
        std::string garbled = test::read_file(table_);
        // Starting at 4 and stopping while `i + 8 < size` leaves the first 4 and the last 8 bytes
        // as they were. For a 100-byte file, bytes 0–3 and 92–99 stay and bytes 4–91 are flipped.
        for (size_t i = 4; i + 8 < garbled.size(); ++i)
            garbled[i] = char(garbled[i] ^ 0x5A);
        test::write_file(dir_ / "T/数据/坏.parquet", garbled);
        // T has metadata in order and a table that still looks like one at its ends. Its expected
        // message is the damaged-table text without a path, not Q's no-table text.
        prepare::save_meta(dir_ / "T/数据/meta.ruq", broken);
        // A folder stands where `meta.ruq` should be, so the metadata read fails with the "this is
        // a folder" cause.
        fs::create_directories(dir_ / "R/数据/meta.ruq"); // a metadata file that is a folder
        // An empty table file makes the data set exist, so the slot gets as far as reading the
        // metadata beside it.
        test::write_file(dir_ / "R/数据/表.parquet", "");
        // Invalid JSON; the expected message places the error at byte 2.
        test::write_file(dir_ / "S/数据/meta.ruq", "{damaged");
        test::write_file(dir_ / "S/数据/表.parquet", "");
        // 夹 is given where a file is expected as input, and where a file is to be written as
        // output.
        fs::create_directories(dir_ / "夹");
        // Plain text named `.xlsx`; the expected message says it is not a ZIP package.
        test::write_file(dir_ / "非表.xlsx", "这不是工作簿");
        // An OpenDocument spreadsheet renamed .xlsx: a ZIP package without a workbook part.
        test::write_zip(dir_ / "表格.xlsx", {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                             {"content.xml", "<office:document-content/>"}});
        // The program rejects this header as not UTF-8, as the expected encoding message shows.
        test::write_file(dir_ / "乱码.csv", "\xd6\xd0,b\n1,2\n");
        // An empty CSV has no header line; `csv_concat` names it in its message.
        test::write_file(dir_ / "空.csv", "");
        // A good CSV for cases where only another argument is faulty. In
        // `NoSlotShowsALibrarysText` it is also a file standing in the middle of an output path.
        test::write_file(dir_ / "好.csv", "a,b\n1,2\n");
        // The detail file of the match-back; its patient-code column is matched against the origin
        // file.
        test::write_file(dir_ / "明细.csv", "患者编码,日期,收费数量\nP1,2024-03-01,1\n");
        // Column `a` of the origin file holds the patient code, which is why the requests map 患者编码
        // to `a` in `renameDict`.
        test::write_file(dir_ / "原始.csv", "a,费用时间\nP1,2024-03-01 08:00:00\n");
    }
    ~FaultMessages() override { feedback::set_fixed_pauses_enabled(true); }

    // `path` gives the QString a slot takes; `text` gives the same path as `std::string`, to build
    // expected messages that name the file.
    QString path(const std::string& rel) const { return QString::fromStdString((dir_ / rel).string()); }
    std::string text(const std::string& rel) const { return (dir_ / rel).string(); }

    // The log is cleared before the request, so the returned messages are those of this one
    // request only.
    V run(const std::function<void()>& request)
    {
        rec_.clear();
        request();
        // A slot that opens a window must close it again even when it fails with a message.
        EXPECT_EQ(rec_.open_windows(), 0);
        return rec_.messages();
    }

    // The conversion's map of the charge columns onto c1 ... c13.
    static QVariantMap conversion_args(const QString& file)
    {
        // Each standard column maps to `c1` … `c13` in list order. `++i` makes the first entry
        // 入院时间 → c1 and the last 项目编码 → c13, matching the header written to 源/原始.csv.
        QVariantMap mapping;
        int i = 0;
        for (const char* c :
             {"入院时间", "出院时间", "患者姓名", "患者年龄", "患者性别", "患者编码", "收费单价", "收费数量",
              "收费时间", "收费科室", "收费金额", "项目名称", "项目编码"})
            mapping[QString::fromUtf8(c)] = QStringLiteral("c%1").arg(++i);
        // `stackbtn` 0 picks the tab whose mapping is `dict0`; the other two tabs' maps stay
        // empty.
        return {{"filePath", file},
                {"stackbtn", 0},
                {"dict0", mapping},
                {"dict1", QVariantMap{}},
                {"dict2", QVariantMap{}}};
    }

    // The Latin words of a message that are neither a name the program
    // uses (CSV, XLSX, UTF-8 ...) nor part of a path of the test.
    std::set<std::string> foreign_words(std::string message) const
    {
        // Every copy of the temp folder's path is erased first, so Latin letters in its generated
        // name are never counted. The search restarts from the beginning after each erase.
        for (size_t at; (at = message.find(dir_.path().string())) != std::string::npos;)
            message.erase(at, dir_.path().string().size());
        // The names the program's messages use, the file and part names of
        // the test's files and the column names its requests give.
        static const std::set<std::string> own = {"CSV",    "XLSX",    "UTF",  "ZIP",      "JSON", "XML",
                                                  "Access", "Accdb",   "xl",   "workbook", "xml",  "csv",
                                                  "xlsx",   "parquet", "meta", "ruq",      "P",    "Q",
                                                  "R",      "S",       "T",    "a",        "c"};
        // Any run of Latin letters not in `own` is returned, so an empty set means the message
        // uses only the program's words and the test's names.
        std::set<std::string> words;
        const QRegularExpression latin(QStringLiteral("[A-Za-z]+"));
        for (auto it = latin.globalMatch(QString::fromStdString(message)); it.hasNext();) {
            const std::string word = it.next().captured().toStdString();
            if (!own.count(word)) words.insert(word);
        }
        return words;
    }

    // Members are destroyed in reverse order: `backend_` goes first and the temp folder last,
    // after everything that could still use its files.
    test::TempDir dir_;
    feedback::RecordingDialogService rec_;
    feedback::ScopedDialogService scoped_;
    app::Backend backend_;
    // Both paths are set in the constructor body from the tables it writes.
    fs::path table_, standard_;
};

} // namespace

// Each case is one slot call and the single message it must produce. A second loop then covers
// each check that creates a result folder.
TEST_F(FaultMessages, EachFaultGetsTheProgramsOwnMessage)
{
    const QString table = QString::fromStdString(table_.string());
    const QString standard = QString::fromStdString(standard_.string());
    // The header `c1`…`c13` matches `conversion_args`, so the conversion passes its column checks.
    // It fails only when creating its data store folder.
    test::write_file(dir_ / "源/原始.csv", "c1,c2,c3,c4,c5,c6,c7,c8,c9,c10,c11,c12,c13\n");
    // A file named 数据 stands where the conversion makes its data store folder, so creating that
    // folder fails.
    test::write_file(dir_ / "源/数据", "a file where the data store folder goes");
    struct Case {
        const char* what;
        std::function<void()> request;
        std::string message;
    };
    const std::vector<Case> cases = {
        // The texts of the pick-list slots when no data set is picked.
        {"items without a data set",
         [&] {
             // An empty `filePath` means no data set is picked; each pick-list slot answers with
             // its own text.
             backend_.get_items({{"filePath", ""}, {"field", "项目名称"}});
         },
         "请先转换数据"},
        {"codes without a data set", [&] { backend_.get_rows(""); }, "请对该数据重新预处理"},
        {"the whole stay without a data set",
         [&] {
             backend_.hpt_more({{"code", "A"},
                                {"dataFile", ""},
                                {"timeMask", "完整期间"},
                                {"cat", "收费数量"},
                                {"limit", "1"}});
         },
         "请选择计算数据"},
        // Workbooks that are none, named with the file.
        {"a rule workbook that is not a ZIP package",
         [&] {
             // The data file is the good table, so the only fault is the rules workbook, which is
             // not a ZIP package.
             backend_.hpt_multi_dup({{"dataFile", table}, {"stdFile", path("非表.xlsx")}});
         },
         "不是有效的XLSX文件: 文件不是ZIP格式的文件包\n文件: " + text("非表.xlsx")},
        {"a column list of an OpenDocument file named .xlsx", [&] { backend_.get_cols(path("表格.xlsx")); },
         "不是有效的XLSX文件: 缺少工作簿部件 xl/workbook.xml\n文件: " + text("表格.xlsx")},
        // The metadata file: the prefix once, the cause in words.
        {"codes of a metadata file that is a folder", [&] { backend_.get_rows(path("R/数据/表.parquet")); },
         "无法读取元数据文件: " + text("R/数据/meta.ruq") + " (这是一个文件夹，不是文件)"},
        {"codes of a damaged metadata file", [&] { backend_.get_rows(path("S/数据/表.parquet")); },
         "无法读取元数据文件: 元数据文件格式有误: " + text("S/数据/meta.ruq") +
             " (第 2 个字节处不是有效的JSON)"},
        {"the analysis beside no metadata file",
         [&] {
             // `dataMtl` is the folder P/数据 itself. The slot looks for the metadata beside the
             // given path, so the expected message names P/meta.ruq, which does not exist.
             backend_.hpt_mtl({{"dataFiles", table}, {"dataMtl", path("P/数据")}});
         },
         "无法读取元数据文件: " + text("P/meta.ruq") + " (文件或文件夹不存在)"},
        // Text that is not UTF-8: the match-back names its file, as every
        // reader does; the column pick list gives the bare text of its Part.
        {"a match-back of a result file that is not UTF-8",
         [&] {
             // The detail file is the one rejected as not UTF-8; the origin and output are valid.
             backend_.hpt_merge_origin({{"detailFile", path("乱码.csv")},
                                        {"originFile", path("原始.csv")},
                                        {"renameDict", QVariantMap{{"患者编码", "a"}}},
                                        {"saveFile", path("结果.csv")}});
         },
         "数据文字编码有误 请选择UTF-8编码的数据\n文件: " + text("乱码.csv")},
        {"a column list of a file that is not UTF-8", [&] { backend_.get_cols(path("乱码.csv")); },
         "数据文字编码有误 请选择UTF-8编码的数据"},
        // Inputs of the table tools.
        {"a tool without an input",
         [&] {
             // An empty `dataFile` is refused before anything is read.
             backend_.csv_select_field(
                 {{"dataFile", ""}, {"selectFields", QStringList{"a"}}, {"saveFile", path("结果.csv")}});
         },
         "请选择数据文件"},
        {"a tool on a file that is gone",
         [&] {
             // 无.csv was never written, so opening it fails with "does not exist".
             backend_.rename_field({{"dataFile", path("无.csv")},
                                    {"field", "a"},
                                    {"newName", "c"},
                                    {"saveFile", path("结果.csv")}});
         },
         "无法打开文件: " + text("无.csv") + " (文件或文件夹不存在)"},
        {"a tool on a folder",
         [&] {
             backend_.csv_select_data({{"dataFile", path("夹")},
                                       {"selectField", "a"},
                                       {"operator", "等于"},
                                       {"value", "1"},
                                       {"saveFile", path("结果.csv")}});
         },
         "读取文件失败: " + text("夹") + " (这是一个文件夹，不是文件)"},
        {"a concatenation of a file without a header",
         [&] {
             // `dataFiles` holds several paths separated by newlines. Here the first file is good
             // and the second is empty, so the message names the second.
             backend_.csv_concat(
                 {{"dataFiles", path("好.csv") + "\n" + path("空.csv")}, {"dataPath", path("结果.csv")}});
         },
         "文件中没有表头: " + text("空.csv")},
        // Outputs that cannot be written.
        {"an output in a folder that is gone",
         [&] {
             // 无夹 was never created, so writing into it fails.
             backend_.csv_concat({{"dataFiles", path("好.csv")}, {"dataPath", path("无夹/结果.csv")}});
         },
         "无法写入文件 " + text("无夹/结果.csv") + ": 文件或文件夹不存在"},
        {"an output that is a folder",
         [&] {
             // The output path is an existing folder, so replacing it with the result fails.
             backend_.rename_field(
                 {{"dataFile", path("好.csv")}, {"field", "a"}, {"newName", "c"}, {"saveFile", path("夹")}});
         },
         "无法替换文件 " + text("夹") + ": 这是一个文件夹，不是文件"},
        {"a summary into a folder that is gone",
         [&] {
             // `hpt_sum` writes 医院结果清单.xlsx into `folderPath`, so the expected message names that
             // file inside the missing folder.
             backend_.hpt_sum({{"folderPath", path("无夹")}});
         },
         "无法写入文件 " + text("无夹/医院结果清单.xlsx") + ": 文件或文件夹不存在"},
        {"a conversion whose data store folder is a file",
         [&] { backend_.hpt_pre(conversion_args(path("源/原始.csv"))); },
         "无法创建文件夹 " + text("源/数据") + ": 路径中有一级不是文件夹"},
        // Tables the engine cannot read.
        {"a check of a data set that is no table",
         [&] {
             // Q has complete metadata but its table is plain text.
             backend_.hpt_dup({{"dataFile", path("Q/数据/坏.parquet")},
                               {"mainCode", "A"},
                               {"otherCode", QStringList{"B"}},
                               {"check", 0}});
         },
         "无法读取数据表: " + text("Q/数据/坏.parquet") +
             "\n文件已损坏或不是转换得到的数据表，请重新转换数据"},
        {"a check of a data set in a folder the engine reaches through a link",
         [&] {
             // The same fault as Q, under a folder name with brackets; the message must name that
             // path exactly.
             backend_.hpt_more({{"code", "A"},
                                {"dataFile", path("Q[1]/数据/坏.parquet")},
                                {"timeMask", "天"},
                                {"cat", "收费数量"},
                                {"limit", "1"}});
         },
         "无法读取数据表: " + text("Q[1]/数据/坏.parquet") +
             "\n文件已损坏或不是转换得到的数据表，请重新转换数据"},
        {"a check of a data set whose table is damaged",
         [&] {
             // T's table keeps its end bytes, so this fault produces the damaged-table message
             // without a path instead of Q's text.
             backend_.hpt_dup({{"dataFile", path("T/数据/坏.parquet")},
                               {"mainCode", "A"},
                               {"otherCode", QStringList{"B"}},
                               {"check", 0}});
         },
         "数据表文件已损坏，无法读取，请重新转换数据"},
        {"a price check whose standard is a workbook",
         [&] {
             // The standard is read as a data table, so a workbook gets the table message naming
             // the workbook.
             backend_.hpt_hstd({{"dataFile", table}, {"stdFile", path("非表.xlsx")}, {"code", " "}});
         },
         "无法读取数据表: " + text("非表.xlsx") + "\n文件已损坏或不是转换得到的数据表，请重新转换数据"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case must yield exactly its message and nothing more.
        EXPECT_EQ(run(c.request), V{c.message});
    }

    // A result folder that cannot be made, for each check that writes one.
    fs::remove_all(dir_ / "P/检查结果");
    test::write_file(dir_ / "P/检查结果", "a file where the result folder goes");
    const std::vector<std::pair<std::string, std::function<void()>>> writers = {
        {"提取数据",
         [&] {
             // The extraction check writes under P/检查结果/提取数据/收费, which can no longer be created.
             backend_.hpt_get({{"dataFile", table}, {"field", "项目名称"}, {"item", "甲"}});
         }},
        {"提高标准",
         [&] {
             // The price check uses the good standard, so its only fault is the result folder.
             backend_.hpt_hstd({{"dataFile", table}, {"stdFile", standard}, {"code", " "}});
         }},
    };
    for (const auto& [folder, request] : writers) {
        SCOPED_TRACE(folder);
        // The folder named is the check's own subfolder plus 收费, the charge data set's name.
        EXPECT_EQ(run(request),
                  V{"无法创建文件夹 " + text("P/检查结果/" + folder + "/收费") + ": 路径中有一级不是文件夹"});
    }
}

// Every slot that takes a path, given every kind of fault a user can cause
// there: a message in the program's own words each time.
TEST_F(FaultMessages, NoSlotShowsALibrarysText)
{
    // Every slot that takes a path is tried with every fault for that kind of path. Only the
    // wording is checked, not the exact message.
    const QString table = QString::fromStdString(table_.string());
    const QString standard = QString::fromStdString(standard_.string());
    // Files: none, missing, a folder, plain text as `.xlsx`, a package without a workbook part,
    // text not in UTF-8, and an empty file.
    const std::vector<QString> files = {"",
                                        path("无.csv"),
                                        path("夹"),
                                        path("非表.xlsx"),
                                        path("表格.xlsx"),
                                        path("乱码.csv"),
                                        path("空.csv")};
    // Tables: none, missing, a folder, no table (Q and Q[1]), a garbled table (T), metadata that
    // is a folder (R), and damaged metadata (S).
    const std::vector<QString> tables = {"",
                                         path("P/数据/无.parquet"),
                                         path("P/数据"),
                                         path("Q/数据/坏.parquet"),
                                         path("Q[1]/数据/坏.parquet"),
                                         path("T/数据/坏.parquet"),
                                         path("R/数据/表.parquet"),
                                         path("S/数据/表.parquet")};
    // Outputs: none, under a missing folder, an existing folder, and a path below the file 好.csv.
    const std::vector<QString> outputs = {"", path("无夹/结果.csv"), path("夹"), path("好.csv/结果.csv")};
    using Request = std::function<void(const QString&)>;
    const std::vector<std::pair<std::string, Request>> on_files = {
        {"get_cols", [&](const QString& f) { backend_.get_cols(f); }},
        {"hpt_pre", [&](const QString& f) { backend_.hpt_pre(conversion_args(f)); }},
        {"hpt_multi_dup rules",
         [&](const QString& f) {
             backend_.hpt_multi_dup({{"dataFile", table}, {"stdFile", f}});
         }},
        {"hpt_multi_more rules",
         [&](const QString& f) {
             backend_.hpt_multi_more({{"dataFile", table}, {"stdFile", f}});
         }},
        {"hpt_hstd standard",
         [&](const QString& f) {
             backend_.hpt_hstd({{"dataFile", table}, {"stdFile", f}, {"code", " "}});
         }},
        {"csv_select_field",
         [&](const QString& f) {
             backend_.csv_select_field(
                 {{"dataFile", f}, {"selectFields", QStringList{"a"}}, {"saveFile", path("结果.csv")}});
         }},
        {"csv_select_data",
         [&](const QString& f) {
             backend_.csv_select_data({{"dataFile", f},
                                       {"selectField", "a"},
                                       {"operator", "等于"},
                                       {"value", "1"},
                                       {"saveFile", path("结果.csv")}});
         }},
        {"rename_field",
         [&](const QString& f) {
             backend_.rename_field(
                 {{"dataFile", f}, {"field", "a"}, {"newName", "c"}, {"saveFile", path("结果.csv")}});
         }},
        {"csv_concat",
         [&](const QString& f) {
             backend_.csv_concat({{"dataFiles", f}, {"dataPath", path("结果.csv")}});
         }},
        {"hpt_merge_origin detail",
         [&](const QString& f) {
             backend_.hpt_merge_origin({{"detailFile", f},
                                        {"originFile", path("原始.csv")},
                                        {"renameDict", QVariantMap{{"患者编码", "a"}}},
                                        {"saveFile", path("结果.csv")}});
         }},
        {"hpt_merge_origin origin",
         [&](const QString& f) {
             backend_.hpt_merge_origin({{"detailFile", path("明细.csv")},
                                        {"originFile", f},
                                        {"renameDict", QVariantMap{{"患者编码", "a"}}},
                                        {"saveFile", path("结果.csv")}});
         }},
        {"access2csv",
         [&](const QString& f) {
             // The save folder 夹 exists, so only the Access file argument is faulty.
             backend_.access2csv({{"savePath", path("夹")}, {"accdbFiles", f}});
         }},
    };
    const std::vector<std::pair<std::string, Request>> on_tables = {
        {"get_rows", [&](const QString& t) { backend_.get_rows(t); }},
        {"get_items",
         [&](const QString& t) {
             backend_.get_items({{"filePath", t}, {"field", "项目名称"}});
         }},
        {"hpt_get",
         [&](const QString& t) {
             backend_.hpt_get({{"dataFile", t}, {"field", "项目名称"}, {"item", "甲"}});
         }},
        {"hpt_dup",
         [&](const QString& t) {
             backend_.hpt_dup(
                 {{"dataFile", t}, {"mainCode", "A"}, {"otherCode", QStringList{"B"}}, {"check", 0}});
         }},
        {"hpt_more",
         [&](const QString& t) {
             backend_.hpt_more(
                 {{"code", "A"}, {"dataFile", t}, {"timeMask", "天"}, {"cat", "收费数量"}, {"limit", "1"}});
         }},
        {"hpt_more whole stay",
         [&](const QString& t) {
             backend_.hpt_more({{"code", "A"},
                                {"dataFile", t},
                                {"timeMask", "完整期间"},
                                {"cat", "收费数量"},
                                {"limit", "1"}});
         }},
        {"hpt_hstd data",
         [&](const QString& t) {
             backend_.hpt_hstd({{"dataFile", t}, {"stdFile", standard}, {"code", " "}});
         }},
        {"hpt_hstd standard table",
         [&](const QString& t) {
             backend_.hpt_hstd({{"dataFile", table}, {"stdFile", t}, {"code", " "}});
         }},
        {"hpt_multi_dup data",
         [&](const QString& t) {
             // The rules workbook is faulty too; whichever fault the slot meets first, its message
             // must still be in the program's words.
             backend_.hpt_multi_dup({{"dataFile", t}, {"stdFile", path("非表.xlsx")}});
         }},
        {"hpt_mtl consumables",
         [&](const QString& t) {
             // A table path is given where the analysis expects its consumables data, with the
             // good table as charges.
             backend_.hpt_mtl({{"dataFiles", table}, {"dataMtl", t}});
         }},
        {"hpt_mtl charges",
         [&](const QString& t) {
             // The same with the roles swapped: the faulty path is the charges and the good table
             // the consumables.
             backend_.hpt_mtl({{"dataFiles", t}, {"dataMtl", table}});
         }},
    };
    const std::vector<std::pair<std::string, Request>> on_outputs = {
        {"csv_select_field",
         [&](const QString& o) {
             backend_.csv_select_field(
                 {{"dataFile", path("好.csv")}, {"selectFields", QStringList{"a"}}, {"saveFile", o}});
         }},
        {"csv_concat",
         [&](const QString& o) {
             backend_.csv_concat({{"dataFiles", path("好.csv")}, {"dataPath", o}});
         }},
        {"hpt_merge_origin",
         [&](const QString& o) {
             // `renameDict` also maps 收费时间 to the origin's column 费用时间, so the match-back can get
             // as far as writing the output.
             backend_.hpt_merge_origin(
                 {{"detailFile", path("明细.csv")},
                  {"originFile", path("原始.csv")},
                  {"renameDict", QVariantMap{{"患者编码", "a"}, {"收费时间", "费用时间"}}},
                  {"saveFile", o}});
         }},
        {"hpt_sum",
         [&](const QString& o) {
             // The output kinds are given as the summary's folder.
             backend_.hpt_sum({{"folderPath", o}});
         }},
        {"access2csv",
         [&](const QString& o) {
             // `accdbFiles` is a CSV, so this may fail on the input before the output is tried;
             // any message must still be in the program's words.
             backend_.access2csv({{"savePath", o}, {"accdbFiles", path("好.csv")}});
         }},
    };
    // `sweep` runs every request with every input. Each call must give at most one message, and
    // that message must contain no foreign words.
    auto sweep = [&](const std::vector<std::pair<std::string, Request>>& requests,
                     const std::vector<QString>& inputs) {
        for (const auto& entry : requests)
            for (const QString& input : inputs) {
                SCOPED_TRACE(entry.first + " " + input.toStdString());
                // A list the slot can still give (an empty file's header)
                // comes without a message.
                const V messages = run([&] { entry.second(input); });
                // More than one message ends the test at once rather than checking the words of
                // each.
                ASSERT_LE(messages.size(), 1u);
                for (const auto& m : messages)
                    EXPECT_EQ(foreign_words(m), std::set<std::string>{}) << m;
            }
    };
    sweep(on_files, files);
    sweep(on_tables, tables);
    sweep(on_outputs, outputs);
}
