#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace tally::checks {

// The duplicate-charge check (重复收费): the time buckets (patient fields and
// the time unit's columns 日期, 时, 分, 秒) in which a patient was charged the
// main item together with at least one secondary item, written as one result
// file into the data set's folder under "检查结果/重复收费". `type` is the time
// unit "天", "时", "分" or "秒". Reports only through the dialogs and the file
// it writes; every failure is shown as a message.
void hpt_duplicate_payment(const std::string& main_code, const std::vector<std::string>& other_codes,
                           const std::string& type, const std::filesystem::path& data_file);

} // namespace tally::checks
