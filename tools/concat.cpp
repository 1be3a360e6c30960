/*
 * Concatenates CSV files into one output with columns matched by name. When the files' sets of
 * names differ, it writes a spreadsheet of each file's sorted names beside the output and returns
 * a message instead. Each input's header is read once and cached, and before any comparison its
 * header and leading rows are checked for UTF-8 and for names that appear twice. The comparison
 * stops at the first file that differs, while the report checks every file again over far more
 * rows. The copy runs through copy_csv_records with one list of column positions per file.
 */
#include "feedback/busy_operation.h"
#include "feedback/stage_text.h"
#include "feedback/step_pump.h"
#include "io/csv_header.h"
#include "io/staged_file.h"
#include "prepare/dataset_paths.h"
#include "text/joined.h"
#include "tools/csv_copy.h"
#include "tools/table_tools.h"
#include "tools/tool_files.h"
#include "xlsx/xlsx_writer.h"

#include <QString>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace tally::tools {

namespace fs = std::filesystem;

namespace {

const char* const kReportName = "字段统计表.xlsx";
// Data rows read besides the header: for the check, and for the report.
constexpr uint64_t kCheckRows = 10;
// The report checks up to 100000 leading rows of each file against the comparison's 10, so a file
// can pass the comparison and still fail while the report is built.
constexpr uint64_t kReportRows = 100000;

// Decoded through QString so that header_signature orders names by code point.
std::u32string code_points(const std::string& utf8)
{
    const QString q = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    return q.toStdU32String();
}

} // namespace

std::vector<std::string> header_signature(std::vector<std::string> names)
{
    // Sorting makes order irrelevant: headers "b,a" and "a,b" both give "a,b". Equal results mean
    // the same names, each the same number of times.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return code_points(a) < code_points(b);
    });
    return names;
}

void concat_csv(const std::vector<std::string>& input_files, const std::string& output_file)
{
    feedback::run_busy_operation("当前进度：检查字段", [&](auto& notice) -> feedback::Outcome {
        feedback::fixed_pause(500);
        feedback::fixed_pause(1000);

        std::vector<fs::path> inputs;
        for (size_t i = 0; i < input_files.size(); ++i) {
            if (input_files[i].empty())
                throw std::runtime_error("文件列表的第" + std::to_string(i + 1) +
                                         "行为空，请删除空行后再尝试");
            inputs.push_back(prepare::path_from_utf8(input_files[i]));
        }
        if (inputs.empty()) throw std::runtime_error("请选择需要合并的数据");
        const fs::path output = prepare::path_from_utf8(output_file);
        check_output_path(output, inputs);

        // The check stops at the first file whose names differ.
        std::vector<std::optional<std::vector<std::string>>> headers(inputs.size());
        auto header_of = [&](size_t i) -> const std::vector<std::string>& {
            // Cached, because the comparison, the report and the copy all ask for the same header;
            // it is read from disk once.
            if (!headers[i]) {
                headers[i] = io::read_csv_header_raw(inputs[i]);
                io::check_has_header(*headers[i], inputs[i]);
            }
            return *headers[i];
        };
        // The names are taken from a read of the header and the first rows,
        // which fails on text that is not UTF-8 there. Names that stand twice
        // cannot be matched: refused before anything is written.
        auto read_names = [&](size_t i, uint64_t rows) -> const std::vector<std::string>& {
            const auto& header = header_of(i);
            io::check_leading_records_utf8(inputs[i], header.size(), rows);
            io::check_header_names(header);
            return header;
        };
        // File 0's sorted names are the reference, and each later file is compared with it.
        const auto reference = header_signature(read_names(0, kCheckRows));
        bool uniform = true;
        for (size_t i = 1; i < inputs.size() && uniform; ++i)
            uniform = header_signature(read_names(i, kCheckRows)) == reference;

        if (!uniform) {
            // The report goes in the output's folder and is checked against the inputs just as the
            // output was.
            const fs::path report = output.parent_path() / prepare::path_from_utf8(kReportName);
            check_output_path(report, inputs);
            std::vector<std::vector<engine::Value>> rows;
            for (size_t i = 0; i < inputs.size(); ++i) {
                // An empty name sorts first and shows as a leading blank.
                rows.push_back(
                    {input_files[i], text::joined(header_signature(read_names(i, kReportRows)), " ")});
            }
            // One row per input: the file as it was listed, then its sorted names joined by a
            // space.
            xlsx::write_table_workbook(report, {{"文件名"}, {"字段名"}}, rows);
            return "数据字段不统一 统计表已导出到 \n" + prepare::utf8_of(report) + " \n请查看并统一后再尝试";
        }

        // Columns are matched by name, in the first file's order.
        CopyJob job;
        // The output header is the first file's own order, unsorted.
        job.header = header_of(0);
        for (size_t i = 0; i < inputs.size(); ++i) {
            feedback::set_stage(notice,
                                ("当前进度：导入处理   " + prepare::utf8_of(inputs[i].filename())).c_str());
            const auto& header = header_of(i);
            CopySource source{inputs[i], header.size(), {}};
            for (const auto& name : job.header)
                source.positions.push_back(io::column_position(header, name));
            job.sources.push_back(std::move(source));
            feedback::fixed_pause(200);
        }
        feedback::set_stage(notice, "当前进度：合并数据");
        feedback::fixed_pause(200);
        feedback::set_stage(notice, "当前进度：导出数据");
        feedback::run_beside_ui([&] { copy_csv_records(job, output); });
        return "数据合并处理完成!";
    });
}

} // namespace tally::tools
