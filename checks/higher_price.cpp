/*
 * Finds charge rows priced above the standard price of their item code and writes them into the
 * check's result folder, one CSV per code. hpt_higher_price reads the standard table's prices and
 * codes, checks the preprocessing metadata, and takes the flagged codes from the metadata's view
 * table. HigherPriceRun then joins the two tables into the temporary table hp_rows, sorted by code
 * and source row, and reads per-code summaries from it. export_codes streams that table in chunks:
 * workers format the rows and a writer turns them into files in order. Because hp_rows is a
 * temporary table, prepare and export_codes must use the same connection, and the codes given to
 * the first of them fix the rows for later calls.
 */
#include "checks/higher_price.h"

#include "engine/connection.h"
#include "engine/functions.h"
#include "engine/sql_text.h"
#include "feedback/busy_operation.h"
#include "feedback/stage_text.h"
#include "feedback/step_pump.h"
#include "io/csv_commit_pool.h"
#include "io/csv_writer.h"
#include "names/result_names.h"
#include "names/vocabulary.h"
#include "prepare/dataset_paths.h"
#include "prepare/meta_file.h"
#include "prepare/result_folders.h"
#include "prepare/table_lists.h"
#include "text/number_text.h"
#include "text/percent_text.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>

namespace tally::checks {

using engine::quote_ident;
namespace v = vocabulary;

namespace {

// The name part of a result whose standard row has no item name.
const char* const kNoItemName = "无名称";

// One row of the standard table. Either field may be empty; flagged_items skips rows that lack
// either one.
struct StandardRow {
    std::optional<float> price;
    std::optional<std::string> code;
};

// What the file name of one exported code needs.
struct CodeSummary {
    std::string item_name;
    // The standard price of the code's first joined row. It goes into the file name unrounded,
    // while the charged prices are rounded.
    float standard = 0;
    std::vector<float> prices; // distinct exceeding unit prices, in table order
};

// Rounds each price to two decimals, half to even, and joins them with single spaces. More than
// three prices are cut to the first two followed by 等, so four prices give "p0 p1 等" and three
// give all three. An empty list gives an empty string.
std::string price_list(const std::vector<float>& prices)
{
    std::vector<std::string> parts;
    for (size_t i = 0; i < prices.size(); ++i) {
        if (prices.size() > 3 && i == 2) {
            parts.push_back("等");
            break;
        }
        parts.push_back(text::format_number(engine::round2_half_even(double(prices[i]))));
    }
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : " ") + p;
    return out;
}

// Builds code_name_单价上限 standard 实收 prices and drops line feeds when asked, which the all-codes
// export does. names::result_file_name then makes the final file name from it.
std::string file_name_of(const std::string& code, const CodeSummary& s, bool remove_line_feeds)
{
    std::string name = code + "_" + s.item_name + "_单价上限 " + text::format_number(double(s.standard)) +
                       " 实收 " + price_list(s.prices);
    if (remove_line_feeds) name.erase(std::remove(name.begin(), name.end(), '\n'), name.end());
    return names::result_file_name(name);
}

// Holds the connection and the two input paths for one run. prepare fills hp_rows and info_ once.
// export_codes prepares on its own when needed, so the codes it is given count only if nothing was
// prepared before.
class HigherPriceRun {
  public:
    // input_path is applied to each file once here, and the resulting strings are passed as $1 and
    // $2 to every statement.
    HigherPriceRun(engine::Connection& con, const std::filesystem::path& data_file,
                   const std::filesystem::path& std_file)
        : con_(con), charge_(con.input_path(data_file)), standard_(con.input_path(std_file))
    {
    }

    // The charge table's columns without 项目名称, then 价格标准, 项目名称, 多收金额.
    std::string result_sql(size_t codes) const
    {
        std::string cols;
        for (const auto& c : prepare::table_columns(con_, charge_))
            if (c != v::kItemName) cols += "c." + quote_ident(c) + ", ";
        // The code slots start at $3 because $1 and $2 are the two file paths; with two codes this
        // gives "$3, $4".
        std::string code_slots;
        for (size_t i = 0; i < codes; ++i)
            code_slots += (i ? ", $" : "$") + std::to_string(i + 3);
        // The IN list skips row groups by their statistics; list_contains is
        // applied inside the scan, so other columns are decoded only for the
        // rows of these codes.
        const std::string in = "IN (" + code_slots + ") AND list_contains([" + code_slots + "], ";
        const std::string code = quote_ident(v::kItemCode), name = quote_ident(v::kItemName);
        const std::string price = quote_ident(v::kUnitPrice), standard = quote_ident(v::kStandardPrice);
        // Both sides are filtered by the codes before the join. A charge row joins each standard
        // row of its code and is kept only when its unit price exceeds that row's standard, so a
        // charge row appears once for each lower standard. The excess is (unit price − standard) ×
        // quantity, cast to FLOAT. The file_row_number of each side is kept as __row and __srow to
        // fix the order of the rows.
        return "SELECT " + cols + "s." + standard + ", s." + name + ", CAST((c." + price + " - s." +
               standard + ") * c." + quote_ident(v::kQuantity) + " AS FLOAT) AS " +
               quote_ident(v::kExcessAmount) +
               ", c.file_row_number AS __row, s.__srow FROM (SELECT * FROM read_parquet($1, "
               "file_row_number = true) WHERE " +
               code + " " + in + code + ")) c JOIN (SELECT " + standard + ", " + code + ", " + name +
               ", file_row_number AS __srow FROM read_parquet($2, file_row_number = true) WHERE " + code +
               " " + in + code + ")) s ON c." + code + " = s." + code + " WHERE c." + price + " > s." +
               standard;
    }

    // Computes the result rows of the codes once, into a temporary table.
    void compute(const std::vector<std::string>& codes)
    {
        // The parameter order must match result_sql: charge path, standard path, then the codes
        // from $3 on.
        std::vector<engine::Value> p{charge_, standard_};
        for (const auto& c : codes)
            p.emplace_back(c);
        // Stored in the order of the export, which then reads the table as it is.
        con_.execute("CREATE OR REPLACE TEMP TABLE hp_rows AS " + result_sql(codes.size()) + " ORDER BY c." +
                         quote_ident(v::kItemCode) + ", __row, __srow",
                     p, feedback::ui_step_callback());
    }

    // Per code: the first row's name and standard price, and the distinct prices.
    std::map<std::string, CodeSummary> summaries(size_t& name_code_pairs)
    {
        std::map<std::string, CodeSummary> out;
        const std::string code = quote_ident(v::kItemCode), item = quote_ident(v::kItemName);
        // For each code, this takes the item name and standard price of its earliest row by
        // (__row, __srow), and counts its distinct (name, code) pairs.
        auto first =
            con_.query("SELECT " + code + ", first(" + item + " ORDER BY __row, __srow), first(" +
                           quote_ident(v::kStandardPrice) + " ORDER BY __row, __srow), count(DISTINCT (" +
                           item + ", " + code + "))::BIGINT FROM hp_rows GROUP BY 1",
                       {}, feedback::ui_step_callback());
        // Reset before summing, so the count covers only these codes. With one name per code it
        // equals the number of files, which the progress bar divides by.
        name_code_pairs = 0;
        for (size_t i = 0; i < first.row_count(); ++i) {
            CodeSummary s;
            auto name = first.text(i, 1);
            // An empty item name becomes kNoItemName, and an empty standard becomes 0.
            s.item_name = name ? *name : kNoItemName;
            s.standard = first.real32(i, 2).value_or(0);
            name_code_pairs += size_t(first.int64(i, 3).value_or(0));
            out[*first.text(i, 0)] = s;
        }
        // Grouping by code and price with min(__row) keeps each price once, ordered by where it
        // first occurs within the code; prices 12, 15, 12 give [12, 15].
        auto prices = con_.query("SELECT " + code + ", " + quote_ident(v::kUnitPrice) +
                                     ", min(__row) AS first_row FROM hp_rows "
                                     "GROUP BY 1, 2 ORDER BY 1, first_row",
                                 {}, feedback::ui_step_callback());
        for (size_t i = 0; i < prices.row_count(); ++i)
            if (auto p = prices.real32(i, 1)) out[*prices.text(i, 0)].prices.push_back(*p);
        return out;
    }

    // Computes the rows of the codes and what their file names need.
    void prepare(const std::vector<std::string>& codes)
    {
        // The order matters: summaries reads hp_rows, which compute has just created.
        compute(codes);
        info_ = summaries(name_code_pairs_);
        prepared_ = true;
    }

    // Writes one file per code that has rows; calls on_file after each.
    void export_codes(const std::vector<std::string>& codes, const std::filesystem::path& folder,
                      bool all_items, const std::function<void(const std::string&)>& on_file)
    {
        // This is the only place the codes argument is used; once prepared, it is ignored.
        if (!prepared_) prepare(codes);
        auto& info = info_;
        // The rows are formatted on worker threads, chunk by chunk, and the
        // files written in order; the files' waits for the disk overlap;
        // every file is committed before this returns.
        struct Segment {
            std::string code;
            std::string text;
            uint64_t rows = 0;
        };
        std::mutex mutex;
        // Chunks that are formatted but not yet written, keyed by chunk index, because workers may
        // finish in any order.
        std::map<size_t, std::vector<Segment>> formatted;
        std::vector<std::string> header;
        // Runs once per chunk on a worker thread. hp_rows is ordered by code, so each code's rows
        // are contiguous, and a chunk splits into runs of one code each; codes A A B in one chunk
        // give two segments, with 2 rows and 1 row.
        auto format = [&](const engine::Connection::ChunkView& chunk, size_t index) {
            const size_t code_col = code_column(chunk);
            std::vector<Segment> segments;
            for (size_t r = 0; r < chunk.row_count(); ++r) {
                const std::string_view code = chunk.text(r, code_col);
                if (segments.empty() || code != segments.back().code) {
                    segments.push_back({std::string(code), {}, 0});
                    segments.back().text.reserve(chunk.row_count() * 160);
                }
                chunk.append_csv_row(segments.back().text, r);
                ++segments.back().rows;
            }
            // The header comes from the first chunk formatted. It is set inside the same lock that
            // publishes the segments, so any chunk that write can find already has the header.
            std::lock_guard<std::mutex> lock(mutex);
            if (header.empty())
                for (size_t c = 0; c < chunk.column_count(); ++c)
                    header.push_back(chunk.column_name(c));
            formatted[index] = std::move(segments);
        };
        io::CsvCommitPool commits;
        std::unique_ptr<io::CsvWriter> out;
        std::string current;
        // Commits the open file to the pool and reports its code; it does nothing before the first
        // file has been opened.
        auto finish = [&] {
            if (!out) return;
            commits.commit(std::move(out));
            on_file(current);
        };
        // Takes the stored segments of one chunk index. A segment with a new code closes the
        // current file and opens a new one named from info, so a code that spans several chunks
        // still gets a single file.
        auto write = [&](size_t index) {
            std::vector<Segment> segments;
            {
                std::lock_guard<std::mutex> lock(mutex);
                auto it = formatted.find(index);
                segments = std::move(it->second);
                formatted.erase(it);
            }
            for (const auto& segment : segments) {
                if (!out || segment.code != current) {
                    finish();
                    current = segment.code;
                    out = std::make_unique<io::CsvWriter>(
                        folder / file_name_of(current, info[current], all_items), header);
                }
                out->write_formatted_rows(segment.text, segment.rows);
            }
        };
        // The helper row-order columns are dropped, so the written files carry only the result
        // columns.
        con_.stream_chunks_in_parallel("SELECT * EXCLUDE (__row, __srow) FROM hp_rows", {}, format, write,
                                       feedback::ui_step_callback());
        // No later code change closes the last file, so it is committed here.
        finish();
        // Waits for every pending commit while the UI keeps running.
        feedback::run_beside_ui([&] { commits.wait(); });
    }

    // The progress denominator; it is meaningful only after prepare.
    size_t name_code_pairs() const { return name_code_pairs_; }

  private:
    // Finds the item-code column by name in the chunk and throws if the chunk has no such column.
    static size_t code_column(const engine::Connection::ChunkView& chunk)
    {
        for (size_t c = 0; c < chunk.column_count(); ++c)
            if (chunk.column_name(c) == v::kItemCode) return c;
        throw std::runtime_error("数据中没有列: 项目编码");
    }

    engine::Connection& con_;
    std::string charge_;
    std::string standard_;
    size_t name_code_pairs_ = 0;
    std::map<std::string, CodeSummary> info_;
    // Set by prepare so that export_codes reuses hp_rows and info_ instead of computing them
    // again.
    bool prepared_ = false;
};

// The flagged items: codes whose highest charged price exceeds a standard price.
std::vector<std::string> flagged_items(const prepare::ViewTable& view,
                                       const std::vector<StandardRow>& standard)
{
    // Standard prices by code. A code can have several; rows lacking a code or a price are left
    // out.
    std::multimap<std::string, float> prices;
    for (const auto& s : standard)
        if (s.code && s.price) prices.emplace(*s.code, *s.price);
    std::set<std::string> out;
    // view.codes and view.prices are read as parallel lists, and entries with no price are
    // skipped. A code is flagged when its price exceeds any of its standard prices: with standards
    // 10 and 20, a price of 15 flags it.
    for (size_t i = 0; i < view.codes.size(); ++i) {
        if (!view.prices[i]) continue;
        auto [lo, hi] = prices.equal_range(view.codes[i]);
        for (auto it = lo; it != hi; ++it)
            if (*view.prices[i] > it->second) {
                out.insert(view.codes[i]);
                break;
            }
    }
    return {out.begin(), out.end()}; // std::set orders by bytes: code-point order
}

} // namespace

void hpt_higher_price(const std::filesystem::path& data_file, const std::filesystem::path& std_file,
                      const std::string& code)
{
    feedback::run_busy_operation("当前进度：数据计算", [&](auto& notice) -> feedback::Outcome {
        feedback::fixed_pause(500);
        const std::string name = prepare::dataset_name(data_file);
        const std::string std_name = prepare::dataset_name(std_file);
        const auto folder = prepare::make_check_folder(data_file, names::CheckType::HigherPrice);

        engine::Connection con;
        std::vector<StandardRow> standard;
        {
            // Only the standard price and item code columns are read, as flagging needs nothing
            // else.
            auto r = con.query("SELECT " + quote_ident(v::kStandardPrice) + ", " + quote_ident(v::kItemCode) +
                                   " FROM read_parquet(?)",
                               {con.input_path(std_file)});
            for (size_t i = 0; i < r.row_count(); ++i)
                standard.push_back({r.real32(i, 0), r.text(i, 1)});
        }
        const auto meta = prepare::load_meta(prepare::meta_path_from_project(data_file));
        auto refuse = [](const std::string& set_name) { return "请先预处理" + set_name + "数据"; };
        // The data set needs both its _code and _view entries, and the standard only its _code
        // entry. The _view entry is dereferenced just below, so it must be present.
        if (!meta.contains(name + "_code") || !meta.contains(name + "_view")) return refuse(name);
        if (!meta.contains(std_name + "_code")) return refuse(std_name);
        const auto flagged = flagged_items(*meta.view_table(name + "_view"), standard);

        HigherPriceRun run(con, data_file, std_file);
        // An empty code exports every flagged code with a progress window; otherwise only one code
        // is exported.
        if (code.empty()) {
            if (flagged.empty()) {
                notice._close_window();
                feedback::show_messagewindow(QStringLiteral("不存在提高标准的收费情况"));
                return feedback::Outcome::already_shown();
            }
            // Prepared before the export so that name_code_pairs is known for the progress
            // fraction.
            run.prepare(flagged);
            feedback::set_stage(notice, "当前进度：结果导出");
            // Closed at the end of the body at the latest, before the notice.
            feedback::ProgressWindow progress;
            progress.show();
            size_t count = 0;
            run.export_codes(flagged, folder, true, [&](const std::string& exported) {
                ++count;
                // Files written over name-code pairs: 3 files out of 4 pairs shows 0.75.
                const double fraction = double(count) / double(run.name_code_pairs());
                progress.update_progress(QString::fromStdString("正在导出：" + exported), fraction,
                                         QString::fromStdString(text::percent_text(fraction)));
                feedback::process_events();
            });
            progress.close();
            return QStringLiteral("提高标准计算完成！");
        }

        feedback::set_stage(notice, "当前进度：数据导出");
        if (flagged.empty()) {
            return QStringLiteral("不存在提高标准的收费情况");
        }
        std::string real_code = code;
        // flagged is sorted and free of duplicates, which binary_search and lower_bound need.
        const bool is_flagged = std::binary_search(flagged.begin(), flagged.end(), code);
        if (!is_flagged) {
            // The nearest flagged item in plain text order.
            auto it = std::lower_bound(flagged.begin(), flagged.end(), code);
            // With flagged {A10, A20}: A15 gives A10, the entry before it; A05, below every entry,
            // gives A10, the first; Z, above every entry, gives A20.
            real_code = it == flagged.begin() ? *it : *std::prev(it);
        }
        bool written = false;
        // This export prepares only real_code and keeps any line feeds in the file name.
        run.export_codes({real_code}, folder, false, [&](const std::string&) { written = true; });
        // No file means the metadata flagged the code but the join found no row above a standard.
        if (!written)
            throw std::runtime_error("项目" + real_code + "的收费数据与元数据不一致，请对该数据重新预处理");
        if (is_flagged) return "项目" + code + "疑似存在提高标准的情况 \n结果已导出";
        return "项目" + code + "不存在提高标准的情况 \n项目" + real_code +
               "疑似存在提高标准的情况 \n结果已导出";
    });
}

} // namespace tally::checks
