#pragma once
// The duplicate-charge check of one rule of a batch rule workbook
// (批量重复收费): no dialog, no event processing, every failure thrown to the
// caller with a text for the user.
#include "checks/batch_run.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tally::checks {

struct DuplicateBatchRule {
    std::string main_code;
    std::vector<std::string> other_codes; // each once, in the rule's order
    std::string type;                     // "天", "时", "分" or "秒"
    std::string main_name;
    std::vector<std::string> other_names; // as the rule lists them
};

// Writes the buckets in which the main item was charged together with at
// least one secondary item into 检查结果/重复收费/<data set name>/ of the run's
// table and returns 1; returns 0 (and writes nothing) when there is none. The
// check folder is made on every call. Fails for a main code among the
// secondary codes, a secondary code listed twice, an unknown time unit, a
// missing column and a code without any charge row.
int run_duplicate_batch_rule(BatchRun& run, const DuplicateBatchRule& rule);

// The same on the table itself, as one rule on its own.
int hpt_duplicate_payment_multi(const std::string& main_code, const std::vector<std::string>& other_codes,
                                const std::string& type, const std::filesystem::path& data_file,
                                const std::string& main_name, const std::vector<std::string>& other_names);

// The name part of the result file name: with as many names as codes, the
// name of the first co-charged code; otherwise the names joined by blanks
// when that has at most 25 characters, else the first name.
std::string duplicate_batch_name_part(const std::vector<std::string>& other_codes,
                                      const std::vector<std::string>& other_names,
                                      const std::vector<std::string>& co_charged);

// main code + "_" + main name + "_同时收取" + name part, + "等" when more than
// one secondary code was co-charged; sanitised, with ".csv".
std::string duplicate_batch_file_name(const std::string& main_code, const std::string& main_name,
                                      const std::string& name_part, size_t co_charged_count);

} // namespace tally::checks
