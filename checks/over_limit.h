#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace tally::checks {

// The over-limit check (超限收费) of one item: the item's charges grouped into
// buckets (patient and time unit, or the whole stay), every bucket above the
// cap of the limit text written as one result file into
// 检查结果/超限收费/<data set name>/. `limit_list` is [time unit ("天", "时",
// "分", "秒", "完整期间"), category ("收费数量", "收费金额", "阶梯收费"), limit
// text]. Reports through the busy notice and one final message, also for
// every failure (with the failure's own text); returns once the message was
// acknowledged.
void hpt_more_payment(const std::string& code, const std::filesystem::path& data_file,
                      const std::vector<std::string>& limit_list);

// The same check for one rule of a batch rule workbook: no dialog; the item
// name becomes the name part of the result file name, and the category may
// also name another numeric column of the buckets (such as 收费单价). Returns
// 1 when it wrote a result file and 0 when no bucket lies above its cap;
// every failure is thrown to the caller and leaves no result file.
int hpt_more_payment_multi(const std::string& code, const std::filesystem::path& data_file,
                           const std::vector<std::string>& limit_list, const std::string& item_name);

} // namespace tally::checks
