#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tally::prepare {

// Raw column name -> standard name, in the order the page's map gives them.
using RenameList = std::vector<std::pair<std::string, std::string>>;

// The time units of the match key: 天, 时, 分, 秒, 原始 and 期间.
struct MatchUnit {
    // The result columns that form the key, joined by `separators` (one fewer).
    std::vector<std::string> result_columns;
    std::vector<std::string> separators;
    // How many leading characters of the result side's single column count
    // (期间 keys on the admission date); 0 for the whole text.
    size_t result_prefix = 0;
    // How many leading characters of the raw 收费时间 form the key.
    size_t raw_prefix = 0;
};
std::optional<MatchUnit> match_unit(std::string_view time_type);

// The first `count` characters (code points) of UTF-8 text; shorter text whole.
std::string_view leading_chars(std::string_view text, size_t count);

// The time unit of a result file from its columns: the first of 秒, 分, 时, 天
// that is a column, else 天 for 日期, 原始 for 收费时间, 期间 for 入院时间.
std::optional<std::string> time_unit_of_columns(const std::vector<std::string>& columns);

// The page "匹配原始数据": joins the findings of a result file with the first
// raw charge record (in raw file order) of the same patient, the item code of
// the result file's name and the same time key, and writes them to file_out.
// The raw export is streamed. Reports through the busy notice and one closing
// message (the failure's text on failure).
void hpt_merge(const std::filesystem::path& file_data, const std::filesystem::path& file_origin,
               const RenameList& rename_dict, const std::string& time_type,
               const std::filesystem::path& file_out);

} // namespace tally::prepare
