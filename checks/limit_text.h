#pragma once
// The limit text of the over-limit check: the cap a user writes for one
// bucket, read into a cap rule. The text is data: it is parsed here and never
// run as program text.
#include "checks/limit_text_expression.h"
#include "checks/limit_text_tiers.h"

#include <optional>
#include <string_view>

namespace tally::checks {

enum class LimitForm {
    Number, // one cap for every bucket
    Stay,   // an expression over 住院天数 / 住院时数, computed per bucket
    Tiers,  // caps chosen by the bucket's summed quantity
};

// The form of a limit text, tested on the text as it stands: it contains 数
// (as the stay names do) -> Stay; otherwise an ASCII "=" -> Tiers; otherwise
// Number.
LimitForm limit_form(std::string_view limit_text);

struct CapRule {
    LimitForm form = LimitForm::Number;
    double number = 0;          // Number
    LimitExpression expression; // Stay
    TierList tiers;             // Tiers
};

// Reads a limit text; throws LimitTextError when it cannot be read. A number
// limit has blanks and tabs at both ends removed, is 0 when nothing is left,
// and fails when a divisor is zero. A text of more than 1000 characters, or
// an expression of more than 200 operators, fails as too long: whatever is
// read can be computed, in C++ and in the engine.
CapRule read_limit_text(std::string_view limit_text);

// Whether the caps are whole numbers (an integer column): tier lists, and
// stay expressions of integers over 住院天数 with + - * only.
bool cap_is_integer(const CapRule& rule);
// Whether the caps depend on that stay column.
bool cap_uses(const CapRule& rule, StayColumn column);

// The cap of one bucket, given its summed quantity and stay lengths; empty
// when the bucket has no cap (no tier covers it, an empty stay value, a zero
// divisor).
std::optional<LimitValue> cap_for_bucket(const CapRule& rule, double quantity, const StayValues& stay = {});

} // namespace tally::checks
