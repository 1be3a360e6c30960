#include "prepare/column_mapping.h"

#include <stdexcept>

namespace tally::prepare {

std::set<std::string> mapped_standard_names(const ColumnMapping& mapping)
{
    std::set<std::string> out;
    for (const auto& [src, std_name] : mapping)
        out.insert(std_name);
    return out;
}

void require_mapped(const ColumnMapping& mapping, std::initializer_list<std::string_view> needed)
{
    const auto names = mapped_standard_names(mapping);
    for (std::string_view n : needed)
        if (!names.count(std::string(n)))
            throw std::runtime_error("没有为标准列 " + std::string(n) + " 选择数据列");
}

const std::string* source_of(const ColumnMapping& mapping, const std::string& standard)
{
    for (const auto& [src, std_name] : mapping)
        if (std_name == standard) return &src;
    return nullptr;
}

const std::string* standard_of(const ColumnMapping& mapping, const std::string& source)
{
    for (const auto& [src, std_name] : mapping)
        if (src == source) return &std_name;
    return nullptr;
}

} // namespace tally::prepare
