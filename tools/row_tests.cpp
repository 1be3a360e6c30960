#include "tools/row_tests.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>
#include <stdexcept>

namespace tally::tools {

namespace {

// Steps of about a millisecond each: a field whose match takes longer than
// this is given up on, and the cut fails with a message.
constexpr int32_t kMatchTimeLimit = 5000;

std::string icu_error(UErrorCode status)
{
    return u_errorName(status);
}

} // namespace

RowTestFactory equals_test(std::string value)
{
    return [value = std::move(value)] {
        return RowTest([value](std::optional<std::string_view> text) { return text && *text == value; });
    };
}

RowTestFactory contains_test(const std::string& pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    std::shared_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, where, status));
    if (U_FAILURE(status) || !compiled)
        throw std::runtime_error("“包含”的值不是有效的正则表达式: " + pattern + " (第" +
                                 std::to_string(where.offset + 1) + "个字符附近, " + icu_error(status) + ")");
    return [compiled, pattern] {
        UErrorCode st = U_ZERO_ERROR;
        std::shared_ptr<icu::RegexMatcher> matcher(compiled->matcher(st));
        if (U_FAILURE(st)) throw std::runtime_error("无法使用正则表达式 " + pattern + ": " + icu_error(st));
        matcher->setTimeLimit(kMatchTimeLimit, st);
        auto subject = std::make_shared<icu::UnicodeString>();
        return RowTest([matcher, subject, pattern](std::optional<std::string_view> text) {
            if (!text) return false;
            *subject = icu::UnicodeString::fromUTF8(icu::StringPiece(text->data(), int32_t(text->size())));
            matcher->reset(*subject);
            UErrorCode s = U_ZERO_ERROR;
            const bool found = matcher->find(0, s);
            if (U_FAILURE(s)) {
                if (s == U_REGEX_TIME_OUT)
                    throw std::runtime_error("正则表达式 " + pattern + " 的匹配用时过长，请简化后再尝试");
                throw std::runtime_error("正则表达式 " + pattern + " 匹配出错: " + icu_error(s));
            }
            return found;
        });
    };
}

} // namespace tally::tools
