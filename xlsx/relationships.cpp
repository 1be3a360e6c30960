/*
 * Lists a part's relationships with their targets resolved to part names. The relationships part
 * named after the source part is read if present, and each Relationship child yields its id paired
 * with its type and target.
 */
#include "xlsx/relationships.h"

#include "xlsx/xml_part.h"
#include "xlsx/zip_package.h"

namespace tally::xlsx {

std::vector<std::pair<std::string, Relationship>>
read_relationships(const ZipPackage& package, const std::string& source_part, uint64_t max_bytes)
{
    std::vector<std::pair<std::string, Relationship>> out;
    const std::string rels_name = relationships_part_of(source_part);
    auto bytes = package.read_if_present(rels_name, max_bytes);
    // A part without a relationships part has no relationships, which is not an error.
    if (!bytes) return out;
    auto part = parse_xml_part(std::move(*bytes), rels_name);
    for (pugi::xml_node n = part->root().first_child(); n; n = n.next_sibling()) {
        if (!is_element(n, "Relationship")) continue;
        Relationship rel;
        rel.type = attribute(n, "Type").value();
        const std::string target = attribute(n, "Target").value();
        const bool external = std::string_view(attribute(n, "TargetMode").value()) == "External";
        // External and empty targets keep an empty target, which callers test before opening a
        // part.
        if (!external && !target.empty()) rel.target = resolve_part_name(source_part, target);
        out.emplace_back(attribute(n, "Id").value(), std::move(rel));
    }
    return out;
}

} // namespace tally::xlsx
