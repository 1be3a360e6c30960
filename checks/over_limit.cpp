/*
 * Holds the two single-item entry points of the over-limit check, which share open_table. Both
 * read the table's columns and make the folder, build the rule, find the flagged buckets and, if
 * there are any, write the result file. The order is fixed: write_over_limit_result reads the
 * temporary table that find_over_limit_buckets leaves on the same connection. hpt_more_payment
 * runs inside run_busy_operation, where the returned text becomes the final message.
 * hpt_more_payment_multi runs directly and lets every exception reach its caller.
 */
#include "checks/over_limit.h"

#include "checks/over_limit_query.h"
#include "checks/over_limit_rule.h"
#include "engine/connection.h"
#include "feedback/busy_operation.h"
#include "feedback/stage_text.h"
#include "feedback/step_pump.h"
#include "prepare/dataset_paths.h"
#include "prepare/result_folders.h"
#include "prepare/table_lists.h"

#include <QString>

#include <exception>
#include <optional>

namespace tally::checks {

namespace fs = std::filesystem;

namespace {

// What both entry points do before the rule is read.
struct CheckSetup {
    std::string input;
    std::vector<std::string> columns;
    fs::path folder;
};

// Reads the table's column names, then makes the check folder.
CheckSetup open_table(engine::Connection& con, const fs::path& data_file)
{
    CheckSetup setup;
    // Both the column list and the ChargeRows built later read this same input path.
    setup.input = con.input_path(data_file);
    setup.columns = prepare::table_columns(con, setup.input);
    setup.folder = prepare::make_check_folder(data_file, names::CheckType::OverLimit);
    return setup;
}

} // namespace

void hpt_more_payment(const std::string& code, const fs::path& data_file,
                      const std::vector<std::string>& limit_list)
{
    feedback::run_busy_operation(
        "当前进度：数据筛选",
        [&](feedback::MessageWindowWithoutButton& notice) -> feedback::Outcome {
            // The connection is opened inside the operation, so reading the table already runs
            // under the busy notice.
            engine::Connection con;
            const CheckSetup setup = open_table(con, data_file);
            // Fixed scope accepts only the three fixed categories; any other category throws here,
            // and the message shows that failure.
            const OverLimitRule rule = make_over_limit_rule(setup.columns, limit_list, CategoryScope::Fixed);
            const auto step = feedback::ui_step_callback();
            // When no bucket is flagged, the text is returned without writing any file.
            if (find_over_limit_buckets(con, ChargeRows::table(setup.input), code, rule, step) == 0)
                return QStringLiteral("此项目不存在超限收费情况");
            feedback::set_stage(notice, "当前进度：导出数据");
            // A single blank stands in for the item name in the file name.
            const auto name = over_limit_file_name(code, " ", rule);
            write_over_limit_result(con, rule, setup.folder / prepare::path_from_utf8(name), step);
            return QStringLiteral("超限收费计算完成!");
        },
        "超限收费计算失败");
}

int hpt_more_payment_multi(const std::string& code, const fs::path& data_file,
                           const std::vector<std::string>& limit_list, const std::string& item_name)
{
    engine::Connection con;
    const CheckSetup setup = open_table(con, data_file);
    const OverLimitRule rule =
        make_over_limit_rule(setup.columns, limit_list, CategoryScope::AnyNumericColumn);
    const auto step = feedback::ui_step_callback();
    // Returning 0 here leaves no result file.
    if (find_over_limit_buckets(con, ChargeRows::table(setup.input), code, rule, step) == 0) return 0;
    const auto name = over_limit_file_name(code, item_name, rule);
    write_over_limit_result(con, rule, setup.folder / prepare::path_from_utf8(name), step);
    return 1;
}

} // namespace tally::checks
