#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace tally::tools {

// Refuses an output before anything is written: no path chosen, or the path
// of one of the inputs (the same file under any name).
void check_output_path(const std::filesystem::path& output, const std::vector<std::filesystem::path>& inputs);

} // namespace tally::tools
