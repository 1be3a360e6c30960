#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tally::prepare {

// The metadata kind of an extraction field: "项目编码" -> "code",
// "项目名称" -> "item", "患者姓名" -> "name"; nullopt for anything else.
std::optional<std::string> extraction_kind(std::string_view field);

// The file name of an extraction: the value with / : * ? < > | and the double
// quote replaced by "_" (a backslash stays), then ".csv".
std::string extraction_file_name(std::string_view item);

// The page "提取数据": writes every row of the prepared table whose `field`
// equals `item` (a value of the data set's list in the metadata) or, for any
// other text, contains a match of `item` read as a regular expression, into
// 检查结果/提取数据/<data set>/ of the project folder. Reports only through
// the busy notice and one closing message (the failure's text on failure).
void hpt_get(const std::filesystem::path& data_file, const std::string& field, const std::string& item);

} // namespace tally::prepare
