#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tally::engine {

// The parts with the separator between each two: {"a", "b"}, ", " -> "a, b".
inline std::string joined(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

} // namespace tally::engine
