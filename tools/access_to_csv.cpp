#include "tools/access_to_csv.h"

#include "engine/csv_writer.h"
#include "engine/staged_file.h"
#include "engine/step_pump.h"
#include "engine/utf8_check.h"
#include "feedback/stage_text.h"
#include "prepare/dataset_paths.h"
#include "prepare/result_paths.h"

#include <mdbtools.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

namespace tally::tools {

namespace fs = std::filesystem;

namespace {

// Room for any value (a memo of 65535 characters takes at most 196605 bytes);
// a text that fills it may have been cut short and is refused, not written
// incomplete.
constexpr size_t kBindSize = 256u << 10;

struct MdbCloser {
    void operator()(MdbHandle* h) const { mdb_close(h); }
};
struct TableFreer {
    void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};

void append_hex(std::string& out, const unsigned char* data, size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
}

// Writes one table; throws with the reason when it cannot be read.
void export_table(MdbHandle* mdb, MdbCatalogEntry* entry, const fs::path& target)
{
    std::unique_ptr<MdbTableDef, TableFreer> table(mdb_read_table(entry));
    if (!table) throw std::runtime_error("无法读取表结构");
    if (!mdb_read_columns(table.get()) || table->num_cols == 0) throw std::runtime_error("无法读取表的列");
    const unsigned n = table->num_cols;
    std::vector<std::string> header;
    std::vector<std::unique_ptr<char[]>> bound(n);
    std::vector<int> lengths(n, 0);
    std::vector<MdbColumn*> columns(n);
    for (unsigned c = 0; c < n; ++c) {
        columns[c] = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
        header.emplace_back(columns[c]->name);
        bound[c].reset(new char[kBindSize]);
        if (mdb_bind_column(table.get(), int(c + 1), bound[c].get(), &lengths[c]) < 0)
            throw std::runtime_error("无法读取列 " + header.back());
    }
    for (const auto& name : header)
        if (engine::find_invalid_utf8(name)) throw std::runtime_error("列名的文字编码有误");
    mdb_rewind_table(table.get());
    engine::CsvWriter out(target, header);
    std::string hex;
    while (mdb_fetch_row(table.get())) {
        for (unsigned c = 0; c < n; ++c) {
            MdbColumn* col = columns[c];
            if (col->col_type == MDB_OLE) {
                if (lengths[c] == 0) {
                    out.add_null();
                    continue;
                }
                size_t size = 0;
                std::unique_ptr<void, decltype(&std::free)> data(mdb_ole_read_full(mdb, col, &size),
                                                                 &std::free);
                hex.clear();
                append_hex(hex, static_cast<const unsigned char*>(data.get()), size);
                hex.empty() ? out.add_null() : out.add_text(hex);
            } else if (col->col_type == MDB_BINARY) {
                // The bound text stops at the first zero byte: the raw bytes
                // are taken from the page instead.
                if (lengths[c] == 0 || col->cur_value_len <= 0) {
                    out.add_null();
                    continue;
                }
                hex.clear();
                append_hex(hex, mdb->pg_buf + col->cur_value_start, size_t(col->cur_value_len));
                out.add_text(hex);
            } else if (lengths[c] == 0) {
                out.add_null();
            } else {
                const std::string_view text(bound[c].get(), size_t(lengths[c]));
                if (text.size() + 1 >= kBindSize)
                    throw std::runtime_error("列 " + header[c] + " 中有过长的内容，无法完整读取");
                if (engine::find_invalid_utf8(text))
                    throw std::runtime_error("列 " + header[c] + " 的文字编码有误");
                out.add_text(text);
            }
        }
        out.end_row();
    }
    out.commit();
}

// A name not used before in this run: a second table of the same name (from
// another database) gets " 2", " 3" ... and so keeps its rows.
fs::path free_target(const fs::path& folder, const std::string& table, std::set<std::string>& used)
{
    std::string name = table_file_name(table);
    for (int k = 2; used.count(name); ++k)
        name = table_file_name(table + " " + std::to_string(k));
    used.insert(name);
    return folder / prepare::path_from_utf8(name);
}

struct Run {
    fs::path folder;
    std::vector<fs::path> inputs;
    std::set<std::string> used_names;
    size_t tables_written = 0;
    std::vector<std::string> failures;
};

void convert_database(Run& run, const fs::path& file, const std::string& label)
{
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        run.failures.push_back(label + "：文件不存在");
        return;
    }
    std::unique_ptr<MdbHandle, MdbCloser> mdb(mdb_open(file.c_str(), MDB_NOFLAGS));
    if (!mdb) {
        run.failures.push_back(label + "：不是Access数据库文件");
        return;
    }
    mdb_set_bind_size(mdb.get(), kBindSize);
    mdb_set_date_fmt(mdb.get(), "%Y-%m-%d %H:%M:%S");
    mdb_set_shortdate_fmt(mdb.get(), "%Y-%m-%d");
    mdb_set_boolean_fmt_numbers(mdb.get());
    if (!mdb_read_catalog(mdb.get(), MDB_TABLE)) {
        run.failures.push_back(label + "：无法读取数据库中的表");
        return;
    }
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (!mdb_is_user_table(entry)) continue;
        const std::string table = entry->object_name;
        try {
            const fs::path target = free_target(run.folder, table, run.used_names);
            for (const auto& input : run.inputs)
                if (engine::same_file(target, input))
                    throw std::runtime_error("保存路径与原始数据是同一个文件");
            export_table(mdb.get(), entry, target);
            ++run.tables_written;
        } catch (const std::exception& e) {
            run.failures.push_back(label + " 表 " + table + "：" + e.what());
        }
    }
}

} // namespace

std::string table_file_name(std::string_view table_name)
{
    std::string name = prepare::sanitize_result_name(table_name);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    // No hidden file, no "." or "..": a name never leaves the folder.
    while (!name.empty() && (name.front() == '.' || name.front() == ' '))
        name.erase(0, 1);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    if (name.empty()) name = "表";
    return name + ".csv";
}

void access2csv(const std::vector<std::string>& database_files, const std::string& folder)
{
    std::optional<feedback::MessageWindowWithoutButton> notice;
    try {
        notice.emplace();
        engine::fixed_pause(500);
        feedback::set_stage(*notice, "当前进度：检查数据");
        if (database_files.empty() || (database_files.size() == 1 && database_files[0].empty()))
            throw std::runtime_error("请选择Accdb数据库");
        if (folder.empty()) throw std::runtime_error("请选择保存路径");
        Run run;
        run.folder = prepare::path_from_utf8(folder);
        std::error_code ec;
        if (!fs::is_directory(run.folder, ec)) throw std::runtime_error("保存文件夹不存在: " + folder);
        for (const auto& f : database_files)
            run.inputs.push_back(prepare::path_from_utf8(f));
        for (size_t i = 0; i < database_files.size(); ++i) {
            if (database_files[i].empty()) {
                run.failures.push_back("文件列表的第" + std::to_string(i + 1) + "行为空");
                continue;
            }
            const std::string label = prepare::utf8_of(run.inputs[i].filename());
            feedback::set_stage(*notice, ("当前进度：转换数据   " + label).c_str());
            engine::run_beside_ui([&] { convert_database(run, run.inputs[i], database_files[i]); });
        }
        std::string text = (run.failures.empty() ? "数据转换完成！共导出" : "数据转换结束，共导出") +
                           std::to_string(run.tables_written) + "个表";
        if (!run.failures.empty()) {
            text += "\n以下数据未能转换：";
            for (const auto& f : run.failures)
                text += "\n" + f;
        }
        feedback::close_and_show(notice, text);
    } catch (const std::exception& e) {
        feedback::close_and_show(notice, e.what());
    }
}

} // namespace tally::tools
