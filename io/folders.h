#pragma once
#include <filesystem>

namespace tally::io {

// Creates the folder and every missing folder above it. A failure (a file
// standing in the way, no right to write) throws std::runtime_error naming the
// folder and the cause in the program's own words.
void create_folders(const std::filesystem::path& folder);

} // namespace tally::io
