#pragma once
// The over-limit check of one rule of a batch rule workbook (批量超限收费),
// on the rows of a batch run.
#include "checks/batch_run.h"

#include <string>
#include <vector>

namespace tally::checks {

// As hpt_more_payment_multi, reading the run's rows: returns 1 when it wrote
// the result file into 检查结果/超限收费/<data set name>/ of the run's table
// (under a name of its own when an earlier rule of the run wrote the same
// one), 0 when no bucket lies above its cap; every failure is thrown.
int run_over_limit_batch_rule(BatchRun& run, const std::string& code,
                              const std::vector<std::string>& limit_list, const std::string& item_name);

} // namespace tally::checks
