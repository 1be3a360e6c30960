#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace tally::io {

// UTF-8 text <-> path, so that Chinese names survive whatever the locale.
std::filesystem::path path_from_utf8(std::string_view utf8);
std::string utf8_of(const std::filesystem::path& path);

} // namespace tally::io
