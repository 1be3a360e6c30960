#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tally::xlsx {

class ZipPackage;

// Cell formats of a workbook, reduced to what the callers ask for.
struct StyleTable {
    struct Xf {
        int num_fmt_id = 0;
        bool is_date = false;
        bool strike = false;
    };
    std::vector<Xf> xfs;
    std::unordered_map<int, std::string> custom_codes;

    const Xf& xf(uint32_t style) const
    {
        static const Xf none;
        return style < xfs.size() ? xfs[style] : none;
    }
};

// Reads the styles part: custom number formats, the fonts' strike-through
// flags and the cell formats that refer to them.
std::shared_ptr<StyleTable> read_styles(const ZipPackage& package, const std::string& part_name,
                                        uint64_t max_bytes);

} // namespace tally::xlsx
