#pragma once
#include "feedback/dialogs.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tally::checks {

// One counted result file of the findings workbook.
struct FindingRow {
    std::string item_code;
    std::string name_part;
    std::string description;
    std::string check_type;
    double amount = 0;    // the sum of the file's 多收金额
    std::string data_set; // the folder that directly holds the file
};

// A file the summary could not count, with the reason.
struct UncountedEntry {
    std::string path;
    std::string reason;
};

struct SummaryLists {
    std::vector<FindingRow> findings;
    std::vector<UncountedEntry> uncounted;
};

// Walks one check type folder ("提高标准", "超限收费", "重复收费") top-down,
// files before sub-folders, and reads every result file's 多收金额.
// `shown_path` is how the folder is named in uncounted entries.
SummaryLists organize_result(const std::string& type, const std::filesystem::path& path,
                             const std::string& shown_path, feedback::MessageWindowWithoutButton& box);

// Writes the findings workbook and, when there are uncounted entries, the
// uncounted-files workbook.
void hpt_append_result(const std::vector<FindingRow>& all_list,
                       const std::vector<UncountedEntry>& unused_files,
                       const std::filesystem::path& out_res_path, const std::filesystem::path& out_file_path);

// The check summary of the page "检查总结": every result file of the project
// folder `path` into "医院结果清单.xlsx" there.
void hpt_sum(const std::filesystem::path& path);

} // namespace tally::checks
