#include "tools/access_to_csv.h"

#include "feedback/busy_operation.h"
#include "feedback/stage_text.h"
#include "feedback/step_pump.h"
#include "io/csv_writer.h"
#include "io/staged_file.h"
#include "names/result_names.h"
#include "prepare/dataset_paths.h"
#include "text/joined.h"
#include "tools/access_process.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tally::tools {

namespace fs = std::filesystem;

namespace {

// The file name of a table: a name that an earlier database's table already
// took gets this database's name ("Table1_客户.csv"); any further clash, also
// one of two names that become one file name, " 2", " 3" ...
fs::path free_target(const fs::path& folder, const std::string& table, const std::string& database,
                     size_t database_index, std::map<std::string, size_t>& used)
{
    std::string base = table;
    std::string name = table_file_name(base);
    const auto earlier = used.find(name);
    if (earlier != used.end() && earlier->second != database_index) {
        base = table + "_" + database;
        name = table_file_name(base);
    }
    for (int k = 2; used.count(name); ++k)
        name = table_file_name(base + " " + std::to_string(k));
    used.emplace(name, database_index);
    return folder / prepare::path_from_utf8(name);
}

struct Run {
    fs::path folder;
    std::vector<fs::path> inputs;
    std::map<std::string, size_t> used_names; // file name -> the database it came from
    size_t tables_written = 0;
    std::vector<std::string> failures;
};

// One table on its way from the reader into its CSV file; the first failure
// of the table is the one reported.
struct TableOutput {
    std::string name;
    fs::path target;
    std::unique_ptr<io::CsvWriter> out;
    std::optional<std::string> failure;
};

void convert_database(Run& run, size_t index, const std::string& label)
{
    const fs::path& file = run.inputs[index];
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        run.failures.push_back(label + "：文件不存在");
        return;
    }
    const std::string database = prepare::utf8_of(file.stem());
    std::optional<TableOutput> table;
    size_t tables_begun = 0;
    std::vector<std::string> written;     // the tables whose files were committed
    std::vector<std::string> table_lines; // the tables that failed, with the reason
    bool read_fault = false;              // the reader failed a table or the file
    auto table_failed = [&](const std::string& reason) {
        table_lines.push_back(label + " 表 " + table->name + "：" + reason);
        table.reset();
    };
    auto guarded = [&](const std::function<void()>& step) {
        if (!table || table->failure) return;
        try {
            step();
        } catch (const std::exception& e) {
            table->failure = e.what();
            table->out.reset();
        }
    };
    AccessTableSink sink;
    sink.begin_table = [&](const std::string& name) {
        ++tables_begun;
        table.emplace();
        table->name = name;
        guarded([&] {
            table->target = free_target(run.folder, name, database, index, run.used_names);
            for (const auto& input : run.inputs)
                if (io::same_file(table->target, input))
                    throw std::runtime_error("保存路径与原始数据是同一个文件");
        });
    };
    sink.columns = [&](const std::vector<std::string>& names) {
        guarded([&] { table->out = std::make_unique<io::CsvWriter>(table->target, names); });
    };
    sink.row = [&](const std::vector<std::optional<std::string_view>>& fields) {
        guarded([&] {
            for (const auto& f : fields)
                f ? table->out->add_text(*f) : table->out->add_null();
            table->out->end_row();
        });
    };
    sink.end_table = [&] {
        guarded([&] {
            table->out->commit();
            ++run.tables_written;
            written.push_back(table->name);
        });
        if (table->failure)
            table_failed(*table->failure);
        else
            table.reset();
    };
    sink.fail_table = [&](const std::string& reason) {
        read_fault = true;
        table_failed(table->failure.value_or(reason));
    };
    const AccessReadOutcome outcome = read_access_file(file, sink).outcome;
    // A table that the damage cut off is not written.
    table.reset();
    if (outcome == AccessReadOutcome::NotAccess)
        run.failures.push_back(label + "：不是Access数据库文件");
    else if (outcome == AccessReadOutcome::NoCatalog)
        run.failures.push_back(label + "：无法读取数据库中的表");
    else if (outcome == AccessReadOutcome::Damaged)
        read_fault = true;
    else if (tables_begun == 0)
        run.failures.push_back(label + "：数据库中没有表");
    // A database is converted only when each of its tables was read whole;
    // the tables that were stay, and the message names them.
    if (read_fault)
        run.failures.push_back(
            label + (written.empty() ? std::string("：文件已损坏，无法读取")
                                     : "：文件已损坏，只导出了其中完整的表：" + text::joined(written, "、")));
    run.failures.insert(run.failures.end(), table_lines.begin(), table_lines.end());
}

} // namespace

std::string table_file_name(std::string_view table_name)
{
    std::string name = names::sanitize_result_name(table_name);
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
    feedback::run_busy_operation("当前进度：检查数据", [&](auto& notice) -> feedback::Outcome {
        feedback::fixed_pause(500);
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
            feedback::set_stage(notice, ("当前进度：转换数据   " + label).c_str());
            feedback::run_beside_ui([&] { convert_database(run, i, database_files[i]); });
        }
        std::string text = (run.failures.empty() ? "数据转换完成！共导出" : "数据转换结束，共导出") +
                           std::to_string(run.tables_written) + "个表";
        if (!run.failures.empty()) {
            text += "\n以下数据未能转换：";
            for (const auto& f : run.failures)
                text += "\n" + f;
        }
        return text;
    });
}

} // namespace tally::tools
