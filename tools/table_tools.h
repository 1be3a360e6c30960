#pragma once
// The general table tools of the sub-menu "工具": they work on any CSV file
// with a header row, read it as the conversion does (UTF-8 checked, every
// column as text, an empty field as null) and stream the result into a new
// CSV file, so files larger than the memory can be cut, renamed or joined.
// Each shows a busy notice and ends with one message: the outcome, or what
// went wrong. An output is complete or absent, and never replaces an input.
#include <filesystem>
#include <string>
#include <vector>

namespace tally::tools {

// "截取字段": the columns `fields`, in the order of the list.
void select_csv(const std::filesystem::path& file, const std::vector<std::string>& fields,
                const std::filesystem::path& out_file);

// "截取数据": the rows whose text in column `field` equals `value`
// (`symbol` "等于") or contains a match of the regular expression `value`
// (`symbol` "包含"); all columns, in input order.
void select_csv_data(const std::filesystem::path& file_data, const std::filesystem::path& file_save,
                     const std::string& field, const std::string& symbol, const std::string& value);

// "修改字段名": the whole file with column `field` named `new_name`.
void rename_csv_field(const std::filesystem::path& file_data, const std::filesystem::path& file_save,
                      const std::string& field, const std::string& new_name);

// "数据纵向合并": the rows of every file, one file after the other, under the
// first file's header; columns are matched by name. Files whose column names
// differ are listed in the field report "字段统计表.xlsx" beside the output
// instead, and nothing is joined.
void concat_csv(const std::vector<std::string>& input_files, const std::string& output_file);

// The header signature of the concatenation: the names sorted by code point.
std::vector<std::string> header_signature(std::vector<std::string> names);

} // namespace tally::tools
