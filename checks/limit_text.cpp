#include "checks/limit_text.h"

#include <string>

namespace tally::checks {

namespace {

// Far longer than any limit a person writes; keeps parsing and the engine's
// statement small whatever is pasted into the field.
constexpr size_t kMaxCharacters = 1000;

size_t character_count(std::string_view text)
{
    size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::string_view trim_blanks(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

LimitForm limit_form(std::string_view limit_text)
{
    // UTF-8 never matches a character inside another one, so a byte search is exact.
    if (limit_text.find("数") != std::string_view::npos) return LimitForm::Stay;
    if (limit_text.find('=') != std::string_view::npos) return LimitForm::Tiers;
    return LimitForm::Number;
}

CapRule read_limit_text(std::string_view limit_text)
{
    if (character_count(limit_text) > kMaxCharacters)
        throw LimitTextError("上限过长：不能超过" + std::to_string(kMaxCharacters) + "个字符");
    CapRule rule;
    rule.form = limit_form(limit_text);
    switch (rule.form) {
    case LimitForm::Stay:
        rule.expression = parse_limit_expression(limit_text, true);
        break;
    case LimitForm::Tiers:
        rule.tiers = parse_tier_list(limit_text);
        break;
    case LimitForm::Number: {
        const auto body = trim_blanks(limit_text);
        if (body.empty()) break; // blanks only: the cap 0
        const auto value = evaluate_limit_expression(parse_limit_expression(body, false));
        // Without stay names the only way to an empty value is a zero divisor.
        if (!value) throw LimitTextError("上限“" + std::string(limit_text) + "”中的除数为0");
        rule.number = as_double(*value);
        break;
    }
    }
    return rule;
}

bool cap_is_integer(const CapRule& rule)
{
    switch (rule.form) {
    case LimitForm::Number:
        return false;
    case LimitForm::Stay:
        return is_integer_expression(rule.expression);
    case LimitForm::Tiers:
        return true;
    }
    return false;
}

bool cap_uses(const CapRule& rule, StayColumn column)
{
    return rule.form == LimitForm::Stay && uses_stay_column(rule.expression, column);
}

std::optional<LimitValue> cap_for_bucket(const CapRule& rule, double quantity, const StayValues& stay)
{
    switch (rule.form) {
    case LimitForm::Number:
        return LimitValue{rule.number};
    case LimitForm::Stay:
        return evaluate_limit_expression(rule.expression, stay);
    case LimitForm::Tiers:
        if (auto cap = tier_cap(rule.tiers, quantity)) return LimitValue{*cap};
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace tally::checks
