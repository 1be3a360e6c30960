#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tally::xlsx {

class ZipPackage;

struct Relationship {
    std::string type;
    std::string target; // resolved part name; empty for external targets
};

// Relationship types are compared by their last segment, which the
// transitional and the strict namespaces share ("/worksheet").
inline bool type_is(const std::string& type, std::string_view suffix)
{
    return type.size() >= suffix.size() &&
           type.compare(type.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The relationships of a part (by id, in document order), their targets
// resolved to part names; empty when the part has no relationships part.
std::vector<std::pair<std::string, Relationship>>
read_relationships(const ZipPackage& package, const std::string& source_part, uint64_t max_bytes);

} // namespace tally::xlsx
