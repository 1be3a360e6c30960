/*
 * Builds a StyleTable from the styles part in three passes: custom format codes by id, a strike
 * flag per font, then one Xf per cellXfs entry. The first two passes must come first, since each
 * Xf looks up its font's flag and its format's code. Cells then pick an Xf by their style index.
 */
#include "xlsx/styles.h"

#include "xlsx/number_format.h"
#include "xlsx/xml_part.h"
#include "xlsx/zip_package.h"

namespace tally::xlsx {

std::shared_ptr<StyleTable> read_styles(const ZipPackage& package, const std::string& part_name,
                                        uint64_t max_bytes)
{
    auto styles = std::make_shared<StyleTable>();
    auto part = parse_xml_part(package.read(part_name, max_bytes), part_name);
    const pugi::xml_node root = part->root();

    for (pugi::xml_node f : child_element(root, "numFmts").children()) {
        if (!is_element(f, "numFmt")) continue;
        uint64_t id = 0;
        // Ids that fail to parse or reach 100000 are left out.
        if (parse_uint(attribute(f, "numFmtId").value(), id) && id < 100000)
            styles->custom_codes[static_cast<int>(id)] = attribute(f, "formatCode").value();
    }

    std::vector<bool> font_strike;
    for (pugi::xml_node font : child_element(root, "fonts").children()) {
        if (!is_element(font, "font")) continue;
        bool strike = false;
        if (pugi::xml_node s = child_element(font, "strike")) {
            const pugi::xml_attribute val = attribute(s, "val");
            // A <strike> without val counts as struck.
            strike = !val || xml_true(val.value());
        }
        font_strike.push_back(strike);
    }

    for (pugi::xml_node x : child_element(root, "cellXfs").children()) {
        if (!is_element(x, "xf")) continue;
        StyleTable::Xf xf;
        uint64_t num = 0, font = 0;
        // A missing or bad numFmtId keeps 0, which is General; a fontId past the font list keeps
        // strike off.
        if (parse_uint(attribute(x, "numFmtId").value(), num) && num < 100000)
            xf.num_fmt_id = static_cast<int>(num);
        if (parse_uint(attribute(x, "fontId").value(), font) && font < font_strike.size())
            xf.strike = font_strike[font];
        // A custom code wins over the built-in meaning of the same id, so id 14 redefined as
        // "0.00" is no date.
        if (auto it = styles->custom_codes.find(xf.num_fmt_id); it != styles->custom_codes.end())
            xf.is_date = is_date_format_code(it->second);
        else
            xf.is_date = is_builtin_date_format(xf.num_fmt_id);
        styles->xfs.push_back(xf);
    }
    return styles;
}

} // namespace tally::xlsx
