#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace tally::tools {

// The position of a named column in a header; fails with a message when the
// header lacks it or has it twice.
size_t column_position(const std::vector<std::string>& header, const std::string& name);

// Refuses an output before anything is written: no path chosen, or the path
// of one of the inputs (the same file under any name).
void check_output_path(const std::filesystem::path& output, const std::vector<std::filesystem::path>& inputs);

} // namespace tally::tools
