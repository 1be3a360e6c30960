/*
 * Gathers the check results under a project folder into two workbooks. hpt_sum visits the three
 * check-type folders in a fixed order through organize_result. That function walks one folder
 * top-down and reads, on worker threads, every file whose name parses as a result name. It then
 * settles each file's outcome in walk order on the calling thread. A file the fast read could not
 * finish is tested for UTF-8 and, if valid, summed through an engine Connection made only when
 * first needed. The findings and the uncounted entries of all three types are joined and handed to
 * hpt_append_result. A Failed read stops the whole summary with its error.
 */
#include "checks/summary.h"

#include "checks/excess_amount_text.h"
#include "engine/connection.h"
#include "engine/sql_text.h"
#include "feedback/busy_operation.h"
#include "feedback/stage_text.h"
#include "feedback/step_pump.h"
#include "io/csv_header.h"
#include "names/result_names.h"
#include "names/vocabulary.h"
#include "prepare/dataset_paths.h"
#include "text/utf8_check.h"
#include "threads/ordered_pipeline.h"
#include "xlsx/xlsx_writer.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

namespace tally::checks {

namespace fs = std::filesystem;
using prepare::utf8_of;

namespace {

// The sum of a result file's 多收金额, added up in row order.
double excess_amount(engine::Connection& con, const fs::path& file)
{
    // Only the first column named 多收金额 counts. For example, a header [a, 多收金额, 多收金额] gives pos 1,
    // and the query selects c1.
    const auto header = io::read_csv_header_raw(file);
    size_t pos = header.size();
    for (size_t i = 0; i < header.size(); ++i)
        if (header[i] == vocabulary::kExcessAmount) {
            pos = i;
            break;
        }
    if (pos == header.size()) throw std::runtime_error("文件 " + utf8_of(file) + " 中没有列 多收金额");
    std::string cols;
    // Every column is declared VARCHAR under a positional name c0, c1, …, so each cell arrives as
    // the file's own text for parse_amount. The column is then picked by position, not by its
    // header text.
    for (size_t i = 0; i < header.size(); ++i)
        cols += (i ? ", " : "") + engine::quote_literal("c" + std::to_string(i)) + ": 'VARCHAR'";
    double sum = 0;
    con.stream(
        "SELECT c" + std::to_string(pos) +
            " FROM read_csv(?, header = true, delim = ',', quote = '\"', escape = '\"', "
            "allow_quoted_nulls = false, columns = {" +
            cols + "})",
        {con.input_path(file)},
        [&](const engine::Result& chunk) {
            for (size_t r = 0; r < chunk.row_count(); ++r) {
                auto text = chunk.text(r, 0);
                // A null cell aborts the summary rather than counting as zero.
                if (!text) throw std::runtime_error("文件 " + utf8_of(file) + " 的 多收金额 列中有空值");
                auto v = parse_amount(*text);
                if (!v)
                    throw std::runtime_error("文件 " + utf8_of(file) +
                                             " 的 多收金额 列中的值无法转换为数字: " + *text);
                // Chunks arrive in result order, so the sum adds the rows in file order.
                sum += *v;
            }
        },
        feedback::ui_step_callback());
    return sum;
}

// A file met by the walk, in walk order.
struct WalkedFile {
    fs::path path;
    std::string name;   // file name
    std::string shown;  // path as shown in uncounted entries
    std::string folder; // name of the folder that holds it
    std::optional<names::ResultNameParts> parts;
    ExcessAmountText read;
};

// Top-down, files before sub-folders; links to folders are not entered.
void walk(const fs::path& folder, const std::string& shown, std::vector<WalkedFile>& out)
{
    std::error_code ec;
    // A missing path, or one that is not a folder, adds nothing, so an absent check-type folder
    // gives empty lists.
    if (!fs::is_directory(folder, ec)) return;
    std::vector<fs::directory_entry> files, folders;
    // An error while listing ends the listing quietly, and the entries met before it are still
    // kept.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        // A link to a folder is neither entered nor listed as a file.
        if (it->is_symlink(e2) && it->is_directory(e2)) continue;
        if (it->is_directory(e2))
            folders.push_back(*it);
        else
            files.push_back(*it);
    }
    for (const auto& f : files) {
        WalkedFile w;
        w.path = f.path();
        w.name = utf8_of(f.path().filename());
        w.shown = shown + "/" + w.name;
        w.folder = utf8_of(folder.filename());
        // A name that does not parse leaves parts empty; organize_result later lists the file as
        // uncounted and never reads it.
        w.parts = names::parse_result_name(w.name);
        out.push_back(std::move(w));
    }
    for (const auto& d : folders)
        walk(d.path(), shown + "/" + utf8_of(d.path().filename()), out);
}

// Reads the countable files on worker threads; each keeps its own outcome.
void read_all(std::vector<WalkedFile>& files)
{
    std::vector<WalkedFile*> todo;
    for (auto& f : files)
        if (f.parts) todo.push_back(&f);
    if (todo.empty()) return;
    feedback::run_beside_ui([&] {
        // Worker count is the number of files, capped by the core count and at least 1. For
        // example, 3 files on 8 cores give 3 workers.
        const size_t n = std::min<size_t>(todo.size(), std::max(1u, std::thread::hardware_concurrency()));
        size_t next = 0;
        threads::OrderedPipeline<WalkedFile*, ExcessAmountText> reads(
            unsigned(n), todo.size(),
            [&]() -> std::optional<WalkedFile*> {
                if (next == todo.size()) return std::nullopt;
                return todo[next++];
            },
            [] { return [](WalkedFile*& file, uint64_t) { return read_excess_amount_text(file->path); }; });
        for (WalkedFile* file : todo)
            file->read = *reads.next();
    });
}

} // namespace

SummaryLists organize_result(const std::string& type, const fs::path& path, const std::string& shown_path,
                             feedback::MessageWindowWithoutButton& box)
{
    SummaryLists out;
    std::vector<WalkedFile> files;
    walk(path, shown_path, files);
    read_all(files);
    // The outcomes in walk order, as if each file were read in its turn.
    std::unique_ptr<engine::Connection> con;
    for (auto& f : files) {
        feedback::set_stage(box, ("当前进度：\n" + f.name).c_str());
        if (!f.parts) {
            out.uncounted.push_back({f.shown, "文件名不符合统计规则"});
            continue;
        }
        using Kind = ExcessAmountText::Kind;
        // A NeedsEngine read is first tested for UTF-8 off the UI thread. If the text is valid, it
        // becomes Sum with the engine's total; otherwise it becomes NotUtf8 and falls through to
        // the uncounted list.
        if (f.read.kind == Kind::NeedsEngine) {
            bool valid = true;
            feedback::run_beside_ui([&] { valid = text::check_utf8_file(f.path).ok; });
            if (valid) {
                if (!con) con = std::make_unique<engine::Connection>();
                f.read.kind = Kind::Sum;
                f.read.sum = excess_amount(*con, f.path);
            } else {
                f.read.kind = Kind::NotUtf8;
            }
        }
        if (f.read.kind == Kind::NotUtf8) {
            out.uncounted.push_back({f.shown, "数据文字编码非UTF-8"});
            continue;
        }
        // A Failed read throws, abandoning this folder and any check types not yet visited.
        if (f.read.kind == Kind::Failed) throw std::runtime_error(f.read.error);
        out.findings.push_back(
            {f.parts->item_code, f.parts->name_part, f.parts->description, type, f.read.sum, f.folder});
    }
    return out;
}

void hpt_append_result(const std::vector<FindingRow>& all_list,
                       const std::vector<UncountedEntry>& unused_files, const fs::path& out_res_path,
                       const fs::path& out_file_path)
{
    using xlsx::ColumnKind;
    {
        // The inner scope finishes and destroys the findings writer before the second workbook is
        // opened. The findings workbook is written even with no rows, leaving only its header.
        xlsx::TableWorkbookWriter book(out_res_path, {{std::string(vocabulary::kItemCode), ColumnKind::Text},
                                                      {std::string(vocabulary::kItemName), ColumnKind::Text},
                                                      {"问题描述", ColumnKind::Text},
                                                      {"问题类别", ColumnKind::Text},
                                                      {"违规金额", ColumnKind::Float},
                                                      {"对应数据", ColumnKind::Text}});
        for (const auto& r : all_list)
            book.add_row({r.item_code, r.name_part, r.description, r.check_type, r.amount, r.data_set});
        book.finish();
    }
    // The uncounted-files workbook is written only when there is at least one entry.
    if (unused_files.empty()) return;
    xlsx::TableWorkbookWriter book(out_file_path,
                                   {{"未统计文件", ColumnKind::Text}, {"未统计原因", ColumnKind::Text}});
    for (const auto& u : unused_files)
        book.add_row({u.path, u.reason});
    book.finish();
}

void hpt_sum(const fs::path& path)
{
    feedback::run_busy_operation("当前进度：搜索整理检查结果", [&](auto& notice) -> feedback::Outcome {
        std::vector<FindingRow> hpt_list;
        std::vector<UncountedEntry> unused_files;
        const fs::path results = path / prepare::path_from_utf8(vocabulary::kResultFolder);
        const std::string shown = utf8_of(path) + "/" + std::string(vocabulary::kResultFolder);
        // Rows are grouped by check type in this fixed order, each group in walk order.
        for (std::string_view folder :
             {vocabulary::kHigherPriceFolder, vocabulary::kOverLimitFolder, vocabulary::kDuplicateFolder}) {
            const std::string type(folder);
            auto lists =
                organize_result(type, results / prepare::path_from_utf8(type), shown + "/" + type, notice);
            hpt_list.insert(hpt_list.end(), lists.findings.begin(), lists.findings.end());
            unused_files.insert(unused_files.end(), lists.uncounted.begin(), lists.uncounted.end());
        }
        feedback::set_stage(notice, "当前进度：整合并导出");
        // Both workbooks are written into the project folder itself, beside the result folder.
        hpt_append_result(hpt_list, unused_files, path / prepare::path_from_utf8("医院结果清单.xlsx"),
                          path / prepare::path_from_utf8("未统计结果文件.xlsx"));
        return QStringLiteral("检查总结分析完成");
    });
}

} // namespace tally::checks
