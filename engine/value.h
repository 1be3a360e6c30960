#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tally::engine {

struct Null {
    bool operator==(const Null&) const = default;
};

// One cell of a result or one bound parameter. Timestamps are microseconds
// since the epoch (no time zone) and travel as Timestamp.
struct Timestamp {
    int64_t micros = 0;
    bool operator==(const Timestamp&) const = default;
};

using Value = std::variant<Null, bool, int64_t, float, double, std::string, Timestamp>;

inline bool is_null(const Value& v)
{
    return std::holds_alternative<Null>(v);
}

} // namespace tally::engine
