/*
 * Runs the interactive duplicate-charge check on one prepared charge table. An engine connection
 * is opened and the table's rows and column names are read first. Then the main code is checked
 * against the secondary codes; either failure is shown as a message and ends the call. The rest
 * runs inside run_busy_operation: it makes the result folder, finds the flagged buckets, exports
 * them and returns the text of the final message.
 */
#include "checks/duplicate_charge.h"

#include "checks/duplicate_findings.h"
#include "feedback/busy_operation.h"
#include "feedback/stage_text.h"
#include "feedback/step_pump.h"
#include "prepare/dataset_paths.h"
#include "prepare/result_folders.h"
#include "prepare/table_lists.h"

#include <QString>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tally::checks {

namespace {

void show(const std::string& text)
{
    feedback::show_messagewindow(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

} // namespace

void hpt_duplicate_payment(const std::string& main_code, const std::vector<std::string>& other_codes,
                           const std::string& type, const std::filesystem::path& data_file)
{
    // The column names come first; a file that is no readable table is
    // reported before anything is shown or created.
    std::unique_ptr<engine::Connection> con;
    DuplicateRequest request;
    // Any exception here, such as a file that is no readable table, ends the call before a folder
    // or a busy notice exists.
    try {
        con = std::make_unique<engine::Connection>();
        const std::string input = con->input_path(data_file);
        request.rows = ChargeRows::table(input);
        request.table_columns = prepare::table_columns(*con, input);
    } catch (const std::exception& e) {
        show(e.what());
        return;
    }

    if (std::find(other_codes.begin(), other_codes.end(), main_code) != other_codes.end()) {
        show("请确保主项不在次项中出现");
        return;
    }

    feedback::run_busy_operation("当前进度：数据计算", [&](auto& notice) -> feedback::Outcome {
        // Held here, so that the engine's memory goes before the user is kept
        // at the message, whichever way the operation ends.
        const std::unique_ptr<engine::Connection> connection = std::move(con);
        feedback::fixed_pause(500);
        // The folder is made before the time unit is checked, so an unknown unit still leaves the
        // folder behind.
        const auto folder = prepare::make_check_folder(data_file, names::CheckType::Duplicate);
        const auto unit = time_unit_from_text(type);
        if (!unit) throw std::runtime_error("未知的时间单位：" + type);
        request.main_code = main_code;
        request.other_codes = other_codes;
        request.unit = *unit;
        const DuplicateFindings findings =
            find_duplicate_charges(*connection, request, feedback::ui_step_callback());
        // With no flagged bucket, no file is written and the message says so.
        if (findings.rows == 0) return "重复收费计算完成\n此项筛选不存在重复收费的情况";
        feedback::set_stage(notice, "当前进度：结果导出");
        const auto target =
            folder / prepare::path_from_utf8(duplicate_result_file_name(main_code, findings.co_charged));
        export_duplicate_charges(*connection, findings, target, feedback::ui_step_callback());
        return "重复收费计算完成！";
    });
}

} // namespace tally::checks
