#pragma once
#include "io/utf8_path.h"
#include "names/vocabulary.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tally::prepare {

using io::path_from_utf8;
using io::utf8_of;

inline constexpr std::string_view kMetaFileName = "meta.ruq";
inline constexpr std::string_view kTableExtension = ".parquet";
inline constexpr std::string_view kOverviewSuffix = "_收费总览表.csv";

// A file name without its last extension: "2024住院.csv" -> "2024住院",
// "a.b.csv" -> "a.b"; dots at the start of the name begin no extension
// (".hidden" stays ".hidden").
std::string name_without_extension(std::string_view file_name);

// The last extension of a file name with its dot (".csv"), empty when none.
std::string extension_of(std::string_view file_name);

// The absolute, normalised form of a path the user chose; std::runtime_error
// in the program's words for an empty path or one that has none.
std::filesystem::path absolute_clean(const std::filesystem::path& path);

// The data set name of a source file, or of a prepared table.
std::string dataset_name(const std::filesystem::path& file);

// Where the conversion of a source file puts its outputs.
std::filesystem::path data_store_dir(const std::filesystem::path& source);
std::filesystem::path table_path(const std::filesystem::path& source);
std::filesystem::path overview_path(const std::filesystem::path& source);
std::filesystem::path meta_path(const std::filesystem::path& source);

// The project folder of a prepared table: the parent of the table's folder.
// (The metadata file of a table: meta_file.h.)
std::filesystem::path project_folder_of_table(const std::filesystem::path& table);

enum class DataType { Charge, Consumables, Standard };

// vocabulary::kChargeData, kConsumablesData, kStandardData.
std::string_view data_type_text(DataType type);
std::optional<DataType> data_type_from_text(std::string_view text);
// The conversion page's tab index: 0, 1, 2.
std::optional<DataType> data_type_from_tab_index(int index);

// The standard columns of a data type in the order of the conversion page.
const std::vector<std::string>& standard_columns(DataType type);
// Those that may stay unmapped.
const std::vector<std::string>& optional_columns(DataType type);
bool is_optional_column(DataType type, std::string_view name);

// (source column, standard column) pairs, put into mapping order by the
// standard name; that order becomes the column order of the charge table.
using ColumnMapping = std::vector<std::pair<std::string, std::string>>;
void sort_mapping(ColumnMapping& mapping);

} // namespace tally::prepare
