/*
 * Parses a limit expression into a flat list of nodes and evaluates it. The parser descends
 * recursively from expression (+ and -) through term (* and /) and factor (one leading sign) down
 * to primary (a number, a stay name or parentheses). Each node is appended after its children and
 * referred to by index, so the root is the last node added. Evaluation starts at the root and
 * keeps integers as int64, raising an error on overflow. It switches to double once a decimal or a
 * division is involved, and gives an empty value for a missing stay value or a zero divisor.
 */
#include "checks/limit_text_expression.h"

#include "names/vocabulary.h"

#include <charconv>
#include <cmath>

namespace tally::checks {

namespace {

// Deeper nesting than any limit a person writes; keeps the recursion bounded.
constexpr int kMaxDepth = 100;
// More operators than any limit a person writes. It bounds the depth of the
// tree (walked recursively here and nested in the engine's statement, which
// refuses expressions nested about 1000 deep).
constexpr int kMaxOperators = 200;

// Only spaces and tabs count as blanks; any other whitespace is reported as an unknown character.
bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The whole UTF-8 character that starts at `pos`, for messages.
std::string character_at(std::string_view text, size_t pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    // The length comes from the lead byte, and a stray continuation byte counts as one byte.
    // substr clamps a sequence that is cut off at the end of the text.
    size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::string(text.substr(pos, len));
}

// Reads the text once, left to right, with pos_ as the cursor. Every error throws a LimitTextError
// that carries the whole text and a reason.
class Parser {
  public:
    Parser(std::string_view text, bool allow_stay_names) : text_(text), allow_stay_(allow_stay_names) {}

    LimitExpression parse()
    {
        expr_.root = expression(0);
        skip_blanks();
        // Anything left after the top-level expression is an error. A stray ')' is reported as
        // unbalanced, as in "2)"; anything else goes through fail_unexpected.
        if (pos_ < text_.size()) {
            if (text_[pos_] == ')') fail("括号不成对");
            fail_unexpected();
        }
        return std::move(expr_);
    }

  private:
    [[noreturn]] void fail(const std::string& reason) const
    {
        throw LimitTextError("无法识别的上限“" + std::string(text_) + "”：" + reason);
    }

    // Something stands where an operator or the end was expected, or a
    // character that belongs to no element.
    [[noreturn]] void fail_unexpected() const
    {
        const char c = text_[pos_];
        // A character that starts a value, right after a complete value, means an operator is
        // missing, as in "2 3" or "2(3)". Anything else counts as unknown, as in "2%".
        if (is_digit(c) || c == '.' || c == '(' || starts_name()) fail("两个数值之间缺少运算符");
        fail("不认识的字符“" + character_at(text_, pos_) + "”");
    }

    void skip_blanks()
    {
        while (pos_ < text_.size() && is_blank(text_[pos_]))
            ++pos_;
    }

    bool starts_name() const
    {
        const auto rest = text_.substr(pos_);
        return rest.starts_with(vocabulary::kStayDays) || rest.starts_with(vocabulary::kStayHours);
    }

    int add(LimitExpression::Node node)
    {
        // Only operator nodes, the binary kinds and Negate, count toward kMaxOperators; numbers
        // and stay names do not. Every level of the tree above a leaf is an operator, so this also
        // bounds the recursion of evaluation.
        if (node.kind != LimitExpression::Kind::Number && node.kind != LimitExpression::Kind::Stay &&
            ++operators_ > kMaxOperators)
            throw LimitTextError("上限过长：运算符不能超过" + std::to_string(kMaxOperators) + "个");
        expr_.nodes.push_back(node);
        // The returned index is the node's position in nodes. Children are always added before
        // their parent.
        return int(expr_.nodes.size() - 1);
    }

    int binary(LimitExpression::Kind kind, int left, int right)
    {
        LimitExpression::Node n;
        n.kind = kind;
        n.left = left;
        n.right = right;
        return add(n);
    }

    int expression(int depth)
    {
        // Loops instead of recursing on the right, so operators at this level group to the left:
        // 8-3-2 becomes (8-3)-2 = 3.
        int left = term(depth);
        for (;;) {
            skip_blanks();
            if (pos_ >= text_.size()) return left;
            const char c = text_[pos_];
            if (c != '+' && c != '-') return left;
            ++pos_;
            left = binary(c == '+' ? LimitExpression::Kind::Add : LimitExpression::Kind::Subtract, left,
                          term(depth));
        }
    }

    int term(int depth)
    {
        // The same left grouping for * and /: 8/4/2 is (8/4)/2 = 1. These sit below expression, so
        // they bind tighter than + and -.
        int left = factor(depth);
        for (;;) {
            skip_blanks();
            if (pos_ >= text_.size()) return left;
            const char c = text_[pos_];
            if (c != '*' && c != '/') return left;
            ++pos_;
            left = binary(c == '*' ? LimitExpression::Kind::Multiply : LimitExpression::Kind::Divide, left,
                          factor(depth));
        }
    }

    int factor(int depth)
    {
        skip_blanks();
        // At most one sign is taken, so "2*-3" parses but "--3" fails as a missing value. A plus
        // sign makes no node; a minus wraps the operand in Negate, which binds tighter than *, so
        // -2*3 is (-2)*3.
        bool negate = false;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
            negate = text_[pos_] == '-';
            ++pos_;
            skip_blanks();
        }
        const int operand = primary(depth);
        if (!negate) return operand;
        LimitExpression::Node n;
        n.kind = LimitExpression::Kind::Negate;
        n.left = operand;
        return add(n);
    }

    int primary(int depth)
    {
        if (pos_ >= text_.size()) fail("缺少数值");
        const char c = text_[pos_];
        if (c == '(') {
            // depth counts only open parentheses; signs and operators do not raise it.
            if (depth >= kMaxDepth) fail("括号嵌套过深");
            ++pos_;
            skip_blanks();
            if (pos_ < text_.size() && text_[pos_] == ')') fail("括号中没有内容");
            const int inner = expression(depth + 1);
            skip_blanks();
            // A missing ')' at the end of the text is reported as unbalanced. Any other character
            // in its place, as in "(2 3)", is handled as unexpected.
            if (pos_ >= text_.size() || text_[pos_] != ')') {
                if (pos_ >= text_.size()) fail("括号不成对");
                fail_unexpected();
            }
            ++pos_;
            return inner;
        }
        if (is_digit(c) || c == '.') return number();
        if (starts_name()) {
            const bool days = text_.substr(pos_).starts_with(vocabulary::kStayDays);
            // Stay names are refused when the text is a plain number limit.
            if (!allow_stay_)
                fail(std::string(days ? vocabulary::kStayDays : vocabulary::kStayHours) + "不能用于数字上限");
            // Advances by the byte length of the matched name.
            pos_ += days ? vocabulary::kStayDays.size() : vocabulary::kStayHours.size();
            LimitExpression::Node n;
            n.kind = LimitExpression::Kind::Stay;
            n.stay = days ? StayColumn::Days : StayColumn::Hours;
            return add(n);
        }
        if (c == ')') fail("括号不成对");
        if (c == '+' || c == '-' || c == '*' || c == '/') fail("缺少数值");
        fail("不认识的字符“" + character_at(text_, pos_) + "”");
    }

    int number()
    {
        // Reads a run of digits and points. More than one point, or a lone point, fails, as in
        // "1.2.3". Without a point the value must fit in int64, so 9223372036854775808 fails; it
        // is kept exact in integer, with value as its double. With a point, the value must be a
        // finite double.
        const size_t start = pos_;
        int points = 0;
        while (pos_ < text_.size() && (is_digit(text_[pos_]) || text_[pos_] == '.')) {
            if (text_[pos_] == '.') ++points;
            ++pos_;
        }
        const std::string_view digits = text_.substr(start, pos_ - start);
        if (points > 1 || digits == ".") fail("数字“" + std::string(digits) + "”的写法不对");
        LimitExpression::Node n;
        n.kind = LimitExpression::Kind::Number;
        const char* first = digits.data();
        const char* last = digits.data() + digits.size();
        if (points == 0) {
            auto [end, ec] = std::from_chars(first, last, n.integer);
            if (ec != std::errc() || end != last) fail("数字“" + std::string(digits) + "”过大");
            n.integral = true;
            n.value = double(n.integer);
        } else {
            auto [end, ec] = std::from_chars(first, last, n.value, std::chars_format::fixed);
            if (ec != std::errc() || end != last || !std::isfinite(n.value))
                fail("数字“" + std::string(digits) + "”过大");
        }
        return add(n);
    }

    std::string_view text_;
    bool allow_stay_;
    size_t pos_ = 0;
    int operators_ = 0;
    LimitExpression expr_;
};

bool integer_node(const LimitExpression& expr, int index)
{
    // Decides from the tree alone, without any values. Any division makes the result non-integer,
    // as do decimal literals (even 2.0) and the Hours stay column; Days counts as whole.
    const auto& n = expr.node(index);
    switch (n.kind) {
    case LimitExpression::Kind::Number:
        return n.integral;
    case LimitExpression::Kind::Stay:
        return n.stay == StayColumn::Days;
    case LimitExpression::Kind::Negate:
        return integer_node(expr, n.left);
    case LimitExpression::Kind::Divide:
        return false;
    case LimitExpression::Kind::Add:
    case LimitExpression::Kind::Subtract:
    case LimitExpression::Kind::Multiply:
        return integer_node(expr, n.left) && integer_node(expr, n.right);
    }
    return false;
}

[[noreturn]] void integer_overflow()
{
    throw LimitTextError("上限的计算结果超出整数范围");
}

std::optional<LimitValue> evaluate_node(const LimitExpression& expr, int index, const StayValues& stay)
{
    using K = LimitExpression::Kind;
    const auto& n = expr.node(index);
    switch (n.kind) {
    case K::Number:
        if (n.integral) return LimitValue{n.integer};
        return LimitValue{n.value};
    case K::Stay:
        if (n.stay == StayColumn::Days) {
            // An empty stay value makes the cap empty, and every operator above passes that empty
            // value up.
            if (!stay.days) return std::nullopt;
            return LimitValue{*stay.days};
        }
        if (!stay.hours) return std::nullopt;
        return LimitValue{*stay.hours};
    case K::Negate: {
        auto v = evaluate_node(expr, n.left, stay);
        if (!v) return std::nullopt;
        if (auto* i = std::get_if<int64_t>(&*v)) {
            int64_t out = 0;
            // Negating the smallest int64 overflows, and that raises the error rather than
            // wrapping around.
            if (__builtin_sub_overflow(int64_t{0}, *i, &out)) integer_overflow();
            return LimitValue{out};
        }
        return LimitValue{-std::get<double>(*v)};
    }
    case K::Add:
    case K::Subtract:
    case K::Multiply:
    case K::Divide:
        break;
    }
    const auto l = evaluate_node(expr, n.left, stay);
    const auto r = evaluate_node(expr, n.right, stay);
    if (!l || !r) return std::nullopt;
    // Division is always done in double, even on two integers: 7/2 gives 3.5. A zero divisor gives
    // an empty value, not an error.
    if (n.kind == K::Divide) {
        const double d = as_double(*r);
        if (d == 0) return std::nullopt;
        return LimitValue{as_double(*l) / d};
    }
    const auto* li = std::get_if<int64_t>(&*l);
    const auto* ri = std::get_if<int64_t>(&*r);
    // Two integers stay integer under checked arithmetic, so 2*3 gives int64 6; an overflow
    // throws.
    if (li && ri) {
        int64_t out = 0;
        bool overflow = false;
        if (n.kind == K::Add)
            overflow = __builtin_add_overflow(*li, *ri, &out);
        else if (n.kind == K::Subtract)
            overflow = __builtin_sub_overflow(*li, *ri, &out);
        else
            overflow = __builtin_mul_overflow(*li, *ri, &out);
        if (overflow) integer_overflow();
        return LimitValue{out};
    }
    // When either side is a double, the result is a double: 2*1.5 gives 3.0.
    const double a = as_double(*l);
    const double b = as_double(*r);
    if (n.kind == K::Add) return LimitValue{a + b};
    if (n.kind == K::Subtract) return LimitValue{a - b};
    return LimitValue{a * b};
}

} // namespace

const char* stay_column_name(StayColumn column)
{
    // The names come from literals, so data() ends in a NUL.
    return (column == StayColumn::Days ? vocabulary::kStayDays : vocabulary::kStayHours).data();
}

double as_double(const LimitValue& value)
{
    if (const auto* i = std::get_if<int64_t>(&value)) return double(*i);
    return std::get<double>(value);
}

LimitExpression parse_limit_expression(std::string_view text, bool allow_stay_names)
{
    // Each call uses a fresh parser, so no cursor or operator count carries over between texts.
    return Parser(text, allow_stay_names).parse();
}

bool is_integer_expression(const LimitExpression& expr)
{
    return integer_node(expr, expr.root);
}

bool uses_stay_column(const LimitExpression& expr, StayColumn column)
{
    // Scans the flat node list instead of walking the tree. On success, every node the parser adds
    // is part of the tree.
    for (const auto& n : expr.nodes)
        if (n.kind == LimitExpression::Kind::Stay && n.stay == column) return true;
    return false;
}

std::optional<LimitValue> evaluate_limit_expression(const LimitExpression& expr, const StayValues& stay)
{
    return evaluate_node(expr, expr.root, stay);
}

} // namespace tally::checks
