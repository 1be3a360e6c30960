/*
 * Runs one rule of a batch workbook on the run's shared connection and rows. It drops the previous
 * rule's temporary table, finds this rule's buckets and writes them under a file name the run has
 * not handed out yet.
 */
#include "checks/over_limit_batch.h"

#include "checks/over_limit_query.h"
#include "checks/over_limit_rule.h"
#include "feedback/step_pump.h"
#include "prepare/dataset_paths.h"
#include "prepare/result_folders.h"

namespace tally::checks {

int run_over_limit_batch_rule(BatchRun& run, const std::string& code,
                              const std::vector<std::string>& limit_list, const std::string& item_name)
{
    const auto folder = prepare::make_check_folder(run.table(), names::CheckType::OverLimit);
    const OverLimitRule rule =
        make_over_limit_rule(run.columns(), limit_list, CategoryScope::AnyNumericColumn);
    // The rules of a run share its connection; each leaves its buckets for
    // the next to drop.
    auto& con = run.connection();
    // CREATE TEMP TABLE in find_over_limit_buckets needs the table name free, and the previous
    // rule of the run left its table behind.
    clear_over_limit_buckets(con);
    const auto step = feedback::ui_step_callback();
    // The run's rows are filtered to this one code.
    if (find_over_limit_buckets(con, run.rows({code}), code, rule, step) == 0) return 0;
    // claim_file_name keeps a second rule with the same description from overwriting an earlier
    // rule's file.
    const auto name = run.claim_file_name(over_limit_file_name(code, item_name, rule));
    write_over_limit_result(con, rule, folder / prepare::path_from_utf8(name), step);
    return 1;
}

} // namespace tally::checks
