/*
 * Reads a tier list such as "1=10,2=15,更多=20" by a regex scan that ignores the text between pairs.
 * Each pair is checked for ASCII digits, the pairs are sorted by quantity text, and every number
 * is converted to int64, with the 更多 cap kept apart. tier_cap then looks up a summed quantity
 * among the pairs. Every error goes through fail, which puts the whole limit text into the
 * message.
 */
#include "checks/limit_text_tiers.h"

#include "checks/limit_text_expression.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <charconv>
#include <string>

namespace tally::checks {

namespace {

constexpr std::string_view kOther = "更多";

[[noreturn]] void fail(std::string_view text, const std::string& reason)
{
    throw LimitTextError("无法识别的阶梯上限“" + std::string(text) + "”：" + reason);
}

bool ascii_digits(const std::string& s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int64_t whole_number(std::string_view text, const std::string& digits)
{
    int64_t value = 0;
    // The digits are ASCII and at least one, because the regex needs \d+ and ascii_digits has
    // already checked them. So a failure of from_chars here can only mean the value does not fit
    // in int64.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) fail(text, "数字“" + digits + "”过大");
    return value;
}

} // namespace

TierList parse_tier_list(std::string_view text)
{
    // Unicode \d, so that a full-width digit is found and refused rather than
    // silently skipped.
    static const QRegularExpression pattern(QStringLiteral("(\\d+|更多)\\s*=\\s*(\\d+)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    struct Found {
        std::string quantity;
        std::string cap;
    };
    std::vector<Found> found;
    auto it = pattern.globalMatch(QString::fromUtf8(text.data(), qsizetype(text.size())));
    while (it.hasNext()) {
        const auto m = it.next();
        Found f{m.captured(1).toStdString(), m.captured(2).toStdString()};
        // A quantity may be 更多; the cap must always be digits. A full-width "１" matches \d and is
        // refused here.
        if ((f.quantity != kOther && !ascii_digits(f.quantity)) || !ascii_digits(f.cap))
            fail(text, "“" + m.captured(0).toStdString() + "”中的数字须是半角数字 0-9");
        found.push_back(std::move(f));
    }
    // Code-point order of UTF-8 texts is their byte order; digits sort
    // before 更多, and among numbers the order is textual (10 before 2).
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.quantity < b.quantity; });
    TierList tiers;
    int others = 0;
    for (const auto& f : found) {
        const int64_t cap = whole_number(text, f.cap);
        if (f.quantity == kOther) {
            // A second 更多 throws, even when both give the same cap.
            if (++others > 1) fail(text, "“更多”只能写一次");
            tiers.other_cap = cap;
        } else {
            // Duplicate quantities are all kept. Lookups take the first in sorted order, which,
            // because the sort is stable, is the one written first.
            tiers.pairs.push_back({whole_number(text, f.quantity), cap});
        }
    }
    // A list that has only a 更多 pair is refused.
    if (tiers.pairs.empty()) fail(text, "没有“数量=上限”的阶梯");
    return tiers;
}

std::optional<int64_t> tier_cap(const TierList& tiers, double quantity)
{
    for (const auto& p : tiers.pairs)
        if (double(p.quantity) == quantity) return p.cap;
    return tiers.other_cap;
}

} // namespace tally::checks
