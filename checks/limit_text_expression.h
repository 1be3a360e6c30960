#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tally::checks {

// A limit text that cannot be read; what() is the text shown to the user.
class LimitTextError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The two stay-length columns a limit may name: 住院天数 (whole days,
// 64-bit integer) and 住院时数 (hours, 64-bit float).
enum class StayColumn { Days, Hours };
const char* stay_column_name(StayColumn column);

// The value of a limit: 64-bit integer or 64-bit float.
using LimitValue = std::variant<int64_t, double>;
double as_double(const LimitValue& value);

// One bucket's stay lengths; an empty value stays empty.
struct StayValues {
    std::optional<int64_t> days;
    std::optional<double> hours;
};

// A parsed arithmetic limit: numbers, stay names, a leading sign, + - * /
// and parentheses. The nodes refer to each other by index, so the tree is a
// plain copyable value.
struct LimitExpression {
    enum class Kind { Number, Stay, Negate, Add, Subtract, Multiply, Divide };
    struct Node {
        Kind kind = Kind::Number;
        // Number: its value; a number written without a point is integral.
        double value = 0;
        int64_t integer = 0;
        bool integral = false;
        StayColumn stay = StayColumn::Days;
        int left = -1; // Negate: its operand
        int right = -1;
    };
    std::vector<Node> nodes;
    int root = -1;

    const Node& node(int index) const { return nodes.at(size_t(index)); }
};

// Parses by the grammar
//   expression = term { ("+" | "-") term }
//   term       = factor { ("*" | "/") factor }
//   factor     = [ "+" | "-" ] ( number | stay name | "(" expression ")" )
//   number     = ASCII digits with at most one ".", at least one digit
// with blanks and tabs between the elements ignored. Stay names (住院天数,
// 住院时数) only when allowed. Throws LimitTextError for anything else, and
// for more than 100 nested parentheses or 200 operators (signs included).
LimitExpression parse_limit_expression(std::string_view text, bool allow_stay_names);

// Whether the value is a 64-bit integer: every operand is 住院天数 or a
// number without a point, and no division occurs.
bool is_integer_expression(const LimitExpression& expr);
bool uses_stay_column(const LimitExpression& expr, StayColumn column);

// Computes the expression: + - * on integers stay integer, / and any decimal
// operand give a 64-bit float. Empty (nullopt) when a stay value it uses is
// empty or a divisor is zero. Integer overflow throws LimitTextError.
std::optional<LimitValue> evaluate_limit_expression(const LimitExpression& expr, const StayValues& stay = {});

} // namespace tally::checks
