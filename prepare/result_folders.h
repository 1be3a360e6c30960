#pragma once
// The folders a project's check results go to.
#include "names/result_names.h"

#include <filesystem>
#include <string_view>

namespace tally::prepare {

// project folder + "检查结果"
std::filesystem::path result_root(const std::filesystem::path& project_folder);
// project folder + "检查结果/" + check type folder + data set name
std::filesystem::path check_folder(const std::filesystem::path& project_folder, names::CheckType type,
                                   std::string_view dataset_name);
// The check folder for a prepared table (its project folder and data set
// name), created with every missing parent.
std::filesystem::path make_check_folder(const std::filesystem::path& table, names::CheckType type);

} // namespace tally::prepare
