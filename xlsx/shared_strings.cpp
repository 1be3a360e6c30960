/*
 * Turns a workbook's string elements into plain UTF-8 text. read_shared_strings reads the shared
 * strings part and applies rich_text to each <si> in order, so a cell's string index picks the
 * same position in the vector. rich_text joins the <t> texts, and decode_xstring then replaces the
 * _xHHHH_ escapes in the joined text.
 */
#include "xlsx/shared_strings.h"

#include "xlsx/xml_part.h"
#include "xlsx/zip_package.h"

namespace tally::xlsx {

std::string decode_xstring(std::string text)
{
    // Text without "_x" holds no escape and is returned as it came.
    if (text.find("_x") == std::string::npos) return text;
    auto hex4 = [&](size_t pos, unsigned& unit) {
        // An escape takes exactly seven characters: "_x", four hex digits in either case, and "_",
        // as in _x000D_.
        if (pos + 7 > text.size() || text[pos] != '_' || text[pos + 1] != 'x' || text[pos + 6] != '_')
            return false;
        unit = 0;
        for (size_t k = pos + 2; k < pos + 6; ++k) {
            const char c = text[k];
            unit <<= 4;
            if (c >= '0' && c <= '9')
                unit |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                unit |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                unit |= static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    };
    // Encodes one code point in one to four bytes; é (0xE9) gives 0xC3 0xA9.
    auto append_utf8 = [](std::string& out, char32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    };
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned unit = 0;
        if (text[i] == '_' && hex4(i, unit)) {
            i += 7;
            char32_t cp = unit;
            // A high surrogate followed by a low one joins them: _xD83D__xDE00_ gives 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600.
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                unsigned low = 0;
                if (hex4(i, low) && low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    i += 7;
                } else {
                    // A high surrogate without its low half, or a low one alone, becomes U+FFFD,
                    // and the text after it is kept.
                    cp = 0xFFFD;
                }
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                cp = 0xFFFD;
            }
            append_utf8(out, cp);
        } else {
            // Anything that is not a full escape, like _x12_, is copied byte for byte.
            out += text[i++];
        }
    }
    return out;
}

std::string rich_text(const pugi::xml_node& si)
{
    std::string out;
    // Only direct <t> children and the <t> of <r> runs count; every other child is skipped.
    for (pugi::xml_node n = si.first_child(); n; n = n.next_sibling()) {
        if (is_element(n, "t")) {
            out += element_text(n);
        } else if (is_element(n, "r")) {
            for (pugi::xml_node t = n.first_child(); t; t = t.next_sibling())
                if (is_element(t, "t")) out += element_text(t);
        }
    }
    // Decoded once, after all runs are joined.
    return decode_xstring(std::move(out));
}

std::shared_ptr<std::vector<std::string>>
read_shared_strings(const ZipPackage& package, const std::string& part_name, uint64_t max_bytes)
{
    auto strings = std::make_shared<std::vector<std::string>>();
    auto part = parse_xml_part(package.read(part_name, max_bytes), part_name);
    // Children other than <si> are skipped and take no index.
    for (pugi::xml_node si = part->root().first_child(); si; si = si.next_sibling())
        if (is_element(si, "si")) strings->push_back(rich_text(si));
    return strings;
}

} // namespace tally::xlsx
