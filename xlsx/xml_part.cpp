#include "xlsx/xml_part.h"

#include "text/utf8_check.h"
#include "xlsx/xlsx_error.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace tally::xlsx {
namespace {

bool contains_bytes(std::string_view haystack, std::string_view needle)
{
    return haystack.find(needle) != std::string_view::npos;
}

// Only UTF-16/32 (by byte order mark or by the zero bytes around "<") and
// Latin-1 named in the declaration are converted by the parser; everything
// else is read as UTF-8 and must be valid UTF-8.
bool read_as_utf8(std::string_view bytes)
{
    if (bytes.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(bytes[0]);
        const auto b1 = static_cast<unsigned char>(bytes[1]);
        if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0xFF && b1 == 0xFE) || b0 == 0 || b1 == 0) return false;
    }
    if (bytes.substr(0, 5) != "<?xml") return true;
    const auto end = bytes.find("?>");
    std::string decl(
        bytes.substr(0, end == std::string_view::npos ? std::min<size_t>(bytes.size(), 200) : end));
    std::transform(decl.begin(), decl.end(), decl.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto pos = decl.find("encoding");
    if (pos == std::string::npos) return true;
    const std::string rest = decl.substr(pos);
    return !(contains_bytes(rest, "latin1") || contains_bytes(rest, "iso-8859-1"));
}

// What the parser found wrong, in the program's words (its own are English).
std::string parse_failure_words(pugi::xml_parse_status status)
{
    switch (status) {
    case pugi::status_out_of_memory:
        return "内存不足";
    case pugi::status_unrecognized_tag:
        return "无法识别的标签";
    case pugi::status_bad_pi:
        return "声明或处理指令有误";
    case pugi::status_bad_comment:
        return "注释有误";
    case pugi::status_bad_cdata:
        return "CDATA段有误";
    case pugi::status_bad_doctype:
        return "文档类型声明有误";
    case pugi::status_bad_pcdata:
        return "文本有误";
    case pugi::status_bad_start_element:
        return "开始标签有误";
    case pugi::status_bad_attribute:
        return "属性有误";
    case pugi::status_bad_end_element:
        return "结束标签有误";
    case pugi::status_end_element_mismatch:
        return "开始标签与结束标签不配对";
    case pugi::status_no_document_element:
        return "没有根元素";
    default:
        return "结构有误";
    }
}

} // namespace

std::unique_ptr<XmlPart> parse_xml_part(std::string bytes, const std::string& part_name)
{
    // A DTD could declare entities that expand without bound; well-formed
    // workbook parts never carry one.
    if (contains_bytes(bytes, "<!DOCTYPE") || contains_bytes(bytes, "<!ENTITY"))
        throw invalid_workbook("部件 " + part_name + " 含有DTD或实体声明，已拒绝读取");
    if (read_as_utf8(bytes)) {
        if (auto bad = text::find_invalid_utf8(bytes))
            throw invalid_workbook("部件 " + part_name + " 不是有效的UTF-8文本（位置 " +
                                   std::to_string(*bad) + "）");
    }

    auto part = std::make_unique<XmlPart>();
    part->bytes = std::move(bytes);
    // Whitespace-only text is kept where it is an element's only content
    // (<t xml:space="preserve"> </t>). The DOCTYPE is parsed so that one in
    // another encoding is still seen below.
    // Text is embedded in its element where possible, which halves the nodes
    // of a sheet.
    const unsigned options =
        pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_doctype | pugi::parse_embed_pcdata;
    const pugi::xml_parse_result result =
        part->doc.load_buffer_inplace(part->bytes.data(), part->bytes.size(), options, pugi::encoding_auto);
    if (!result)
        throw invalid_workbook("部件 " + part_name + " 不是合法的XML（" + parse_failure_words(result.status) +
                               "，位置 " + std::to_string(result.offset) + "）");
    for (pugi::xml_node node : part->doc.children())
        if (node.type() == pugi::node_doctype)
            throw invalid_workbook("部件 " + part_name + " 含有DTD或实体声明，已拒绝读取");
    if (!part->doc.document_element()) throw invalid_workbook("部件 " + part_name + " 没有根元素");
    return part;
}

pugi::xml_node child_element(const pugi::xml_node& node, std::string_view local)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (is_element(c, local)) return c;
    return {};
}

pugi::xml_attribute attribute(const pugi::xml_node& node, std::string_view local)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (local_name(a.name()) == local) return a;
    return {};
}

std::string element_text(const pugi::xml_node& node)
{
    std::string out = node.value(); // text embedded by the parser
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
    return out;
}

} // namespace tally::xlsx
