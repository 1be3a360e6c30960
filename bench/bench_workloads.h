#pragma once
// The inputs the check benchmarks run on besides the charge export: a
// standard price list, batch rule workbooks, a consumables table, copies of
// a prepared table under other names and findings to match back; and counts
// of what a run wrote.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tally::bench {

// A standard price list for the generated items: one item in fifty is priced
// below what is charged, so the higher-price check finds it.
void write_standard_workbook(const std::filesystem::path& file);

// 200 duplicate rules of one main and two secondary items each, the time
// units in turn; the first is the rule the generated data always flags.
std::vector<std::vector<std::string>> duplicate_rules();
// 200 over-limit rules: every form of limit, the number and tier limits with
// every time unit, the stay expressions over the whole stay.
std::vector<std::vector<std::string>> over_limit_rules();
// A batch rule workbook: a header row, then the rules' cells as text.
void write_rule_workbook(const std::filesystem::path& file,
                         const std::vector<std::vector<std::string>>& rules);

// A prepared consumables table "<dir>/数据/<name>.parquet" of `rows` stock
// issues over the generated items, with its metadata entries.
void write_consumables_table(const std::filesystem::path& dir, const std::string& name, uint64_t rows);
// A copy of a prepared charge table under another data set name, with its
// metadata entries.
std::filesystem::path copy_charge_table(const std::filesystem::path& table, const std::string& name);

// 50 000 findings of X0001 by day for the match-back: the first of them
// repeat rows of the table, the rest name patients without charges.
void write_match_back_findings(const std::filesystem::path& table, const std::filesystem::path& file);

// Regular files below a folder.
size_t files_in(const std::filesystem::path& folder);
// Data rows of the CSV files below a folder (header lines not counted).
uint64_t rows_in(const std::filesystem::path& folder);

} // namespace tally::bench
