/*
 * Checks the reader for limit texts. Each case text is classified by limit_form and parsed by
 * read_limit_text into a CapRule. Its cap is then computed twice: in C++ by cap_for_bucket, and in
 * the engine from the SQL that cap_sql builds. Both results go through show and are compared with
 * one expected value. Further tests cover how tier pairs are ordered, integer typing and
 * stay-column use, the error messages for texts outside the grammar, and the limits on nesting,
 * length and operator count, including texts that sit just inside those limits.
 */
#include "checks/limit_text.h"
#include "checks/limit_text_sql.h"
#include "engine/connection.h"
#include "engine/sql_text.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tally::checks;

namespace {

using Cap = std::optional<LimitValue>;
// i puts an int64_t cap in a Cap and d puts a double cap in one, so expected values keep their
// kind. An integer 5 and a double 5 show as different strings and never compare equal.
Cap i(int64_t v)
{
    return LimitValue{v};
}
Cap d(double v)
{
    return LimitValue{v};
}
const Cap none = std::nullopt;

// Renders kind and value as one string so a single EXPECT_EQ checks both. %.17g prints enough
// significant digits that 0.1+0.2 and 0.3 give different text.
std::string show(const Cap& c)
{
    if (!c) return "none";
    // The int64_t alternative is tested first; any other value is read as a double.
    if (auto* v = std::get_if<int64_t>(&*c)) return "int " + std::to_string(*v);
    char buf[64];
    std::snprintf(buf, sizeof buf, "double %.17g", std::get<double>(*c));
    return buf;
}

// The cap the engine computes for one bucket from the rule's SQL form.
Cap engine_cap(const CapRule& rule, double quantity, const StayValues& stay)
{
    tally::engine::Connection con;
    // The quantity is referred to as column q, and each stay column as its quoted name from
    // stay_column_name. These names must match the aliases in the subquery below.
    auto cap =
        cap_sql(rule, "q", [](StayColumn c) { return tally::engine::quote_ident(stay_column_name(c)); });
    // Placeholders are bound in text order. The rule's own parameters sit in cap.sql inside the
    // SELECT list, so they come first, followed by quantity, days and hours in the order of the
    // CAST(?) columns.
    auto params = cap.params;
    params.emplace_back(quantity);
    // An empty stay value is bound as SQL NULL, so the engine sees the same gap that
    // cap_for_bucket gets as nullopt.
    if (stay.days)
        params.emplace_back(*stay.days);
    else
        params.emplace_back(tally::engine::Null{});
    if (stay.hours)
        params.emplace_back(*stay.hours);
    else
        params.emplace_back(tally::engine::Null{});
    auto r = con.query("SELECT " + cap.sql +
                           " AS cap FROM (SELECT CAST(? AS FLOAT) AS q, CAST(? AS BIGINT) AS \"住院天数\", "
                           "CAST(? AS DOUBLE) AS \"住院时数\")",
                       params);
    // The engine must agree with C++ on the type as well as the value: BIGINT exactly when
    // cap_is_integer holds, DOUBLE otherwise.
    EXPECT_EQ(r.column_type(0), cap_is_integer(rule) ? "BIGINT" : "DOUBLE");
    // A NULL result means no cap. This matches the C++ none for an empty stay value or a zero
    // divisor.
    if (tally::engine::is_null(r.at(0, 0))) return none;
    if (cap_is_integer(rule)) return i(*r.int64(0, 0));
    return d(*r.real(0, 0));
}

// One case: the text, the form it must be read as, the quantity and stay values of the bucket, and
// the cap both evaluators must return.
struct CapCase {
    const char* text;
    LimitForm form;
    double quantity;
    StayValues stay;
    Cap expected;
};

} // namespace

TEST(LimitText, CapsOfEveryFormInCppAndInTheEngine)
{
    // 5 days and 48 hours, shared by most of the stay cases.
    const StayValues s5h48{5, 48.0};
    // Worked examples with s5h48. (住院天数+住院时数)*2 is (5+48)*2 = 106, a double because hours are a
    // double. 住院天数/(住院天数-4) is 5/1 = 5, still a double because of the division. With hours -0.0
    // the divisor -0.0*0 is still zero, so there is no cap. In tier lists, 2=20, 2=30 gives 20.
    // 02=5 sorts before 2=9 by text, so quantity 2 gets 5. Quantity 2.5 matches neither 1 nor 2,
    // so it takes 更多=25.
    const CapCase cases[] = {
        // Number limits: one double cap, blanks around ignored, blanks only 0.
        {"10", LimitForm::Number, 3, {}, d(10)},
        {"   ", LimitForm::Number, 3, {}, d(0)},
        {"", LimitForm::Number, 3, {}, d(0)},
        {" \t5 \t", LimitForm::Number, 3, {}, d(5)},
        {"5*2", LimitForm::Number, 3, {}, d(10)},
        {"2.5", LimitForm::Number, 3, {}, d(2.5)},
        {".5", LimitForm::Number, 3, {}, d(0.5)},
        {"5.", LimitForm::Number, 3, {}, d(5)},
        {"1 + 2 * 3", LimitForm::Number, 3, {}, d(7)},
        {"(1+2)*3", LimitForm::Number, 3, {}, d(9)},
        {"8-2-1", LimitForm::Number, 3, {}, d(5)},
        {"8/2/2", LimitForm::Number, 3, {}, d(2)},
        {"-3+5", LimitForm::Number, 3, {}, d(2)},
        {"2*-3", LimitForm::Number, 3, {}, d(-6)},
        {"1--2", LimitForm::Number, 3, {}, d(3)},
        {"+5", LimitForm::Number, 3, {}, d(5)},
        {"-(2+3)", LimitForm::Number, 3, {}, d(-5)},
        {"7/2", LimitForm::Number, 3, {}, d(3.5)},
        {"0.1+0.2", LimitForm::Number, 3, {}, d(0.1 + 0.2)},
        // Stay expressions: integer while only 住院天数 and whole numbers meet + - *.
        {"住院天数", LimitForm::Stay, 3, s5h48, i(5)},
        {"住院天数 - 1", LimitForm::Stay, 3, s5h48, i(4)},
        {"住院天数*2+1", LimitForm::Stay, 3, s5h48, i(11)},
        {"-住院天数", LimitForm::Stay, 3, s5h48, i(-5)},
        {"住院天数/2", LimitForm::Stay, 3, s5h48, d(2.5)},
        {"住院天数+0.5", LimitForm::Stay, 3, s5h48, d(5.5)},
        {"住院时数/24", LimitForm::Stay, 3, s5h48, d(2)},
        {"住院时数", LimitForm::Stay, 3, s5h48, d(48)},
        {"(住院天数+住院时数)*2", LimitForm::Stay, 3, s5h48, d(106)},
        {"住院时数/36", LimitForm::Stay, 3, {5, 50.0}, d(50.0 / 36)},
        // An empty stay value or a zero divisor: no cap.
        {"住院天数 - 1", LimitForm::Stay, 3, {std::nullopt, 48.0}, none},
        {"住院时数/24", LimitForm::Stay, 3, {5, std::nullopt}, none},
        {"住院天数/0", LimitForm::Stay, 3, s5h48, none},
        {"住院天数/(住院天数-5)", LimitForm::Stay, 3, s5h48, none},
        {"住院天数/(住院天数-4)", LimitForm::Stay, 3, s5h48, d(5)},
        {"住院时数/(住院时数*0)", LimitForm::Stay, 3, {1, -0.0}, none},
        // Tier lists: the summed quantity picks the cap; 更多 for the rest.
        {"1=10, 2=18, 更多=25", LimitForm::Tiers, 1, {}, i(10)},
        {"1=10, 2=18, 更多=25", LimitForm::Tiers, 2, {}, i(18)},
        {"1=10, 2=18, 更多=25", LimitForm::Tiers, 3, {}, i(25)},
        {"1=10, 2=18, 更多=25", LimitForm::Tiers, 2.5, {}, i(25)},
        {"1=10 2=18", LimitForm::Tiers, 3, {}, none},
        {"1=10 2=18", LimitForm::Tiers, 0, {}, none},
        {"2=20, 2=30", LimitForm::Tiers, 2, {}, i(20)},
        {"更多=9;10=5,2=7", LimitForm::Tiers, 10, {}, i(5)},
        {"更多=9;10=5,2=7", LimitForm::Tiers, 2, {}, i(7)},
        {"更多=9;10=5,2=7", LimitForm::Tiers, 1, {}, i(9)},
        {"02=5, 2=9", LimitForm::Tiers, 2, {}, i(5)},
        {"1.5=3", LimitForm::Tiers, 5, {}, i(3)},
        {"1.5=3", LimitForm::Tiers, 1, {}, none},
        {"第1档 1 = 10，第2档 2=\t20", LimitForm::Tiers, 2, {}, i(20)},
        {"1\u3000=\u300010", LimitForm::Tiers, 1, {}, i(10)}, // ideographic blanks are \s
        {"3=0", LimitForm::Tiers, 3, {}, i(0)},
    };
    // Each case is checked four ways: the form guessed from the text alone, the form stored in the
    // rule, the C++ cap and the engine cap. The trace labels any failure with the text and the
    // quantity.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("limit text: [") + c.text + "] quantity " + std::to_string(c.quantity));
        EXPECT_EQ(limit_form(c.text), c.form);
        const CapRule rule = read_limit_text(c.text);
        EXPECT_EQ(rule.form, c.form);
        EXPECT_EQ(show(cap_for_bucket(rule, c.quantity, c.stay)), show(c.expected));
        EXPECT_EQ(show(engine_cap(rule, c.quantity, c.stay)), show(c.expected));
    }
}

TEST(LimitText, TierPairsAreOrderedByTheirQuantityText)
{
    // Pairs are sorted as quantity strings, so "10" comes before "2". The two 10 pairs keep their
    // input order, with cap 1 before cap 5. 更多 goes to other_cap and is kept out of pairs.
    const auto rule = read_limit_text("10=1, 2=2, 更多=3, 1=4, 10=5");
    EXPECT_EQ(rule.tiers.pairs, (std::vector<TierPair>{{1, 4}, {10, 1}, {10, 5}, {2, 2}}));
    EXPECT_EQ(rule.tiers.other_cap, 3);
}

TEST(LimitText, IntegerCapsAndStayColumnsUsed)
{
    // integer is what cap_is_integer must report; days and hours say whether the rule reads 住院天数
    // or 住院时数.
    struct Case {
        const char* text;
        bool integer;
        bool days;
        bool hours;
    } cases[] = {
        {"10", false, false, false},
        {"5*2", false, false, false},
        {"住院天数", true, true, false},
        {"住院天数-1", true, true, false},
        {"(住院天数+2)*3", true, true, false},
        {"住院天数/1", false, true, false},
        {"住院天数*1.0", false, true, false},
        {"住院时数", false, false, true},
        {"住院天数+住院时数", false, true, true},
        {"1=2", true, false, false},
    };
    // Whole-number Number texts such as "10" still give double caps. 住院天数/1 becomes a double
    // because of the division, and 住院天数*1.0 because of the decimal literal. A tier list such as
    // 1=2 gives an integer cap.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto rule = read_limit_text(c.text);
        EXPECT_EQ(cap_is_integer(rule), c.integer);
        EXPECT_EQ(cap_uses(rule, StayColumn::Days), c.days);
        EXPECT_EQ(cap_uses(rule, StayColumn::Hours), c.hours);
    }
}

TEST(LimitText, TextsOutsideTheGrammarFailWithAMessage)
{
    // Each text must throw LimitTextError, and the message must contain the given piece. Many
    // pieces are the rejected character in quotes, for example 元 in 10元, or a full-width digit
    // such as １.
    struct Case {
        const char* text;
        const char* in_message; // a piece the message must hold
    } cases[] = {
        // Number limits.
        {"abc", "“a”"},
        {"10元", "“元”"},
        {"1 2", "缺少运算符"},
        {"1(2)", "缺少运算符"},
        {"1.2.3", "1.2.3"},
        {".", "“.”"},
        {"()", "括号"},
        {"(1", "括号不成对"},
        {"1)", "括号不成对"},
        {"((1)", "括号不成对"},
        {"5*", "缺少数值"},
        {"*5", "缺少数值"},
        {"--5", "缺少数值"},
        {"1e5", "“e”"},
        {"１０", "“１”"},
        {"5×2", "“×”"},
        {"5÷2", "“÷”"},
        {"5\n", "不认识的字符"},
        {"1＝10", "“＝”"}, // a full-width equals sign makes no tier list
        {"1/0", "除数为0"},
        {"1/(2-2)", "除数为0"},
        {"99999999999999999999", "过大"},
        {"9223372036854775807+1", "超出整数范围"},
        // Stay expressions.
        {"天数*2", "“天”"},
        {"住院天数=3", "“=”"},
        {"住院天数 住院天数", "缺少运算符"},
        {"住院 天数", "“住”"},
        {"住院天数（1）", "“（”"},
        {"住院天数*", "缺少数值"},
        // Tier lists.
        {"更多=25", "没有"},
        {"=5", "没有"},
        {"a=b", "没有"},
        {"1=10, 更多=20, 更多=30", "更多"},
        {"１=10", "半角"},
        {"1=１０", "半角"},
        {"1=10, ２=20", "半角"},
        {"99999999999999999999=1", "过大"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A text that reads without an exception records a failure. An exception of any other type
        // escapes the catch and fails the test through gtest.
        try {
            read_limit_text(c.text);
            ADD_FAILURE() << "read without failure";
        } catch (const LimitTextError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.in_message), std::string::npos) << what;
        }
    }
}

TEST(LimitText, DeepNestingFailsInsteadOfExhaustingTheStack)
{
    // 100000 nested parentheses must end in LimitTextError, not deep recursion. At 200001
    // characters this text is also past the 1000-character limit tested below, and only the
    // exception type is checked. The 50-level text still reads, and with 7 stay days its cap is
    // the integer 7.
    const std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
    EXPECT_THROW(read_limit_text(deep), LimitTextError);
    const std::string fine = std::string(50, '(') + "住院天数" + std::string(50, ')');
    EXPECT_EQ(show(cap_for_bucket(read_limit_text(fine), 0, {7, 1.0})), show(i(7)));
}

namespace {
// Appends op_operand to first repeats times. For example, joined("1", "+1", 3) is "1+1+1+1", with
// three operators.
std::string joined(const std::string& first, const std::string& op_operand, int repeats)
{
    std::string out = first;
    for (int k = 0; k < repeats; ++k)
        out += op_operand;
    return out;
}
} // namespace

TEST(LimitText, LongTextsEndInAMessage)
{
    struct Case {
        std::string text;
        const char* in_message;
    } cases[] = {
        {joined("1", "+1", 50000), "不能超过1000个字符"},
        {joined("住院天数", "*住院天数", 25000) + "*1", "不能超过1000个字符"},
        {joined("1", "=1,", 20000), "不能超过1000个字符"},
        {std::string(5000, '9'), "不能超过1000个字符"},
        {joined("1", "+1", 300), "运算符不能超过200个"},
        {joined("住院天数", "*2", 201), "运算符不能超过200个"},
        {joined("-1", "*-1", 100), "运算符不能超过200个"},
    };
    for (const auto& c : cases) {
        // Only the first 40 bytes go into the trace, because these texts run to thousands of
        // characters.
        SCOPED_TRACE(c.text.substr(0, 40));
        try {
            read_limit_text(c.text);
            ADD_FAILURE() << "read without failure";
        } catch (const LimitTextError& e) {
            EXPECT_NE(std::string(e.what()).find(c.in_message), std::string::npos) << e.what();
        }
    }
}

TEST(LimitText, TheLongestTextsReadAreComputedInCppAndInTheEngine)
{
    // 3 days and 2 hours. Each text has at most 200 operators. 1 plus 200 ones gives 201, a double
    // in Number form. 3+200 gives 203 and 3-200 gives -197, both integers. joined("-住院天数", "*-1",
    // 99) has 99 multiplications and 100 minuses, 199 operators, and (-3)·(-1)^99 = 3.
    const StayValues stay{3, 2.0};
    struct Case {
        std::string text;
        Cap expected;
    } cases[] = {
        {joined("1", "+1", 200), d(201)},
        {joined("住院天数", "+1", 200), i(203)},
        {joined("住院天数", "-1", 200), i(-197)},
        {joined("住院天数", "*1", 200), i(3)},
        {joined("住院时数", "/1", 200), d(2)},
        {joined("-住院天数", "*-1", 99), i(3)},
        {std::string(100, '(') + joined("住院时数", "/1", 200) + std::string(100, ')'), d(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const CapRule rule = read_limit_text(c.text);
        EXPECT_EQ(show(cap_for_bucket(rule, 1, stay)), show(c.expected));
        // The engine comparison runs only for Stay texts, so the long Number text is checked in
        // C++ alone.
        if (rule.form == LimitForm::Stay) {
            EXPECT_EQ(show(engine_cap(rule, 1, stay)), show(c.expected));
        }
    }
    // The list starts at 1=7 and adds q=q pairs until it holds at least 990 characters. Each
    // appended pair adds at most eight characters here, so the text stays under 1000. It ends
    // around q = 151, so quantity 50 finds its own pair.
    std::string tiers = "1=7";
    for (int q = 2; tiers.size() < 990; ++q)
        tiers += "," + std::to_string(q) + "=" + std::to_string(q);
    const CapRule rule = read_limit_text(tiers);
    // Quantity 1 picks the leading 1=7. engine_cap also checks that the tier cap comes back as a
    // BIGINT.
    EXPECT_EQ(show(engine_cap(rule, 1, {})), show(i(7)));
    EXPECT_EQ(show(engine_cap(rule, 50, {})), show(i(50)));
}
