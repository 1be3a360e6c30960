#pragma once
// The names the checks give their results: the folder of each check type and
// the file names, which the summary reads back.
#include <optional>
#include <string>
#include <string_view>

namespace tally::names {

enum class CheckType { HigherPrice, Duplicate, OverLimit, ConsumablesAnalysis, Extraction };

// vocabulary::kHigherPriceFolder ... kExtractionFolder.
std::string_view check_type_folder(CheckType type);

// Replaces each \ / : * ? " < > | by one blank; nothing else changes.
std::string sanitize_result_name(std::string_view name);
// The file name of a result: the assembled name sanitised, then ".csv".
std::string result_file_name(std::string_view assembled_name);
// item code + "_" + name part + "_" + description, sanitised, then ".csv".
// A check without an item name passes " " as the name part.
std::string result_file_name(std::string_view item_code, std::string_view name_part,
                             std::string_view description);

struct ResultNameParts {
    std::string item_code;
    std::string name_part;
    std::string description;
    bool operator==(const ResultNameParts&) const = default;
};

// Whether a file name has exactly two "_" (".csv" included), the condition
// for the summary to count it.
bool is_countable_result_name(std::string_view file_name);
// The three parts of a countable file name, after every ".csv" is removed;
// nullopt when it is not countable.
std::optional<ResultNameParts> parse_result_name(std::string_view file_name);
// The text before the first "_"; the whole name when it has none.
std::string item_code_of_result(std::string_view file_name);

} // namespace tally::names
