#pragma once
#include <string>
#include <vector>

namespace tally::checks {

// The consumables and drug analysis (耗材/药品分析): what left the stock (the
// prepared consumables table `data_mtl`) beside what each prepared charge
// table of `data_files` charged, item code by item code. Writes one analysis
// table per data set and "分析总表.csv" into 检查结果/耗材药品分析/<consumables
// set name>/ and reports through a busy notice and one final message, every
// failure included (an empty entry of `data_files` or a data set that the
// metadata file beside the consumables table does not know is named).
void hpt_mtl(const std::vector<std::string>& data_files, const std::string& data_mtl);

} // namespace tally::checks
