#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tally::engine {

// The program's words for the engine's failure to read an input table: a
// file that is not a Parquet table (a workbook or a CSV file chosen by
// mistake), a damaged table, one that does not exist. The message names the
// file where the engine's text does; a name under `scratch` is the link
// through which the engine reached a file (Connection::input_path) and stands
// for that file. nullopt for every other failure.
std::optional<std::string> input_failure_text(std::string_view engine_text,
                                              const std::filesystem::path& scratch);

} // namespace tally::engine
