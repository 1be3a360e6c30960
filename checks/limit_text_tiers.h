#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tally::checks {

// One "quantity=cap" pair of a tier list.
struct TierPair {
    int64_t quantity = 0;
    int64_t cap = 0;
    bool operator==(const TierPair&) const = default;
};

// A tier list: the numeric pairs in the order in which they are tried, and
// the cap written for any other quantity ("更多=...").
struct TierList {
    std::vector<TierPair> pairs;
    std::optional<int64_t> other_cap;
};

// Finds every "(\d+|更多)\s*=\s*(\d+)" left to right (\d and \s in their
// Unicode sense); whatever stands between the pairs is ignored. The pairs are
// ordered by their quantity text in code-point order, equal texts in written
// order. Throws LimitTextError for a pair written with digits other than 0-9,
// a number too large for 64 bits, no numeric pair, or more than one 更多.
TierList parse_tier_list(std::string_view text);

// The cap of the first pair whose quantity equals the summed quantity, else
// the 更多 cap, else none.
std::optional<int64_t> tier_cap(const TierList& tiers, double quantity);

} // namespace tally::checks
