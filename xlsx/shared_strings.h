#pragma once
#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace tally::xlsx {

class ZipPackage;

// Strings in the file escape characters that XML cannot hold as _xHHHH_
// (UTF-16 code units); "_x005F_" escapes the underscore itself.
std::string decode_xstring(std::string text);

// Text of a shared or inline string element (<si>, <is>): plain <t>, or the
// runs' <t> joined; phonetic runs (<rPh>) are readings, not part of the text.
std::string rich_text(const pugi::xml_node& si);

// All strings of the shared strings part, in order.
std::shared_ptr<std::vector<std::string>>
read_shared_strings(const ZipPackage& package, const std::string& part_name, uint64_t max_bytes);

} // namespace tally::xlsx
