#pragma once
#include <charconv>
#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace tally::xlsx {

// One parsed XML part. The document is parsed in place, so it keeps the bytes.
struct XmlPart {
    std::string bytes;
    pugi::xml_document doc;

    pugi::xml_node root() const { return doc.document_element(); }
};

// Parses a part. Refuses a part that holds a DTD or an entity declaration and
// a UTF-8 part whose bytes are not valid UTF-8; a part that is not well-formed
// XML is refused too. part_name only goes into the error texts.
std::unique_ptr<XmlPart> parse_xml_part(std::string bytes, const std::string& part_name);

// Element names are compared by their local name, so that prefixed documents
// (<x:row>) read like unprefixed ones.
inline std::string_view local_name(const char* name)
{
    std::string_view s = name;
    const auto colon = s.rfind(':');
    return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

inline bool is_element(const pugi::xml_node& node, std::string_view local)
{
    return node.type() == pugi::node_element && local_name(node.name()) == local;
}

// First element child with this local name, or an empty node.
pugi::xml_node child_element(const pugi::xml_node& node, std::string_view local);

// Attribute by local name (an unprefixed name matches itself), or an empty attribute.
pugi::xml_attribute attribute(const pugi::xml_node& node, std::string_view local);

// The text directly inside an element: its character data and CDATA children joined.
std::string element_text(const pugi::xml_node& node);

// Helpers for attribute and element values.
inline bool parse_uint(std::string_view s, uint64_t& out)
{
    if (s.empty()) return false;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), out);
    return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

inline std::string_view trim_ascii(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

inline bool xml_true(std::string_view v)
{
    return v == "1" || v == "true" || v == "on";
}

} // namespace tally::xlsx
