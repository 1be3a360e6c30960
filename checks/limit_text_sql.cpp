/*
 * Turns a CapRule into an engine expression plus its bound values. A plain number becomes one
 * DOUBLE parameter. A stay expression is written out node by node by node_sql, with every literal
 * bound as a parameter and each stay column taken from the caller's callback. A tier list becomes
 * a CASE over the summed quantity. Text and parameters are built together, so the parameters
 * always follow the order of the "?" in the text.
 */
#include "checks/limit_text_sql.h"

namespace tally::checks {

namespace {

using K = LimitExpression::Kind;

std::string as_double_sql(const std::string& sql)
{
    return "CAST(" + sql + " AS DOUBLE)";
}

// Mirrors evaluate_limit_expression: integer nodes stay BIGINT (the engine
// fails on overflow), division is in DOUBLE and a zero divisor gives NULL.
std::string node_sql(const LimitExpression& expr, int index, std::vector<engine::Value>& params,
                     const std::function<std::string(StayColumn)>& stay_sql)
{
    const auto& n = expr.node(index);
    switch (n.kind) {
    case K::Number:
        // A number written without a point is bound as int64 and cast to BIGINT, so + - * between
        // integers stay integer, as in evaluate_limit_expression.
        if (n.integral) {
            params.emplace_back(n.integer);
            return "CAST(? AS BIGINT)";
        }
        params.emplace_back(n.value);
        return "CAST(? AS DOUBLE)";
    case K::Stay:
        return stay_sql(n.stay);
    case K::Negate:
        // The blank keeps "- -" from ever reading as a comment.
        return "(- " + node_sql(expr, n.left, params, stay_sql) + ")";
    case K::Add:
    case K::Subtract:
    case K::Multiply:
    case K::Divide:
        break;
    }
    // The left side must be built before the right: both append to params, and swapping them would
    // bind the right operand's values to the left operand's "?".
    const std::string l = node_sql(expr, n.left, params, stay_sql);
    const std::string r = node_sql(expr, n.right, params, stay_sql);
    switch (n.kind) {
    case K::Add:
        return "(" + l + " + " + r + ")";
    case K::Subtract:
        return "(" + l + " - " + r + ")";
    case K::Multiply:
        return "(" + l + " * " + r + ")";
    default:
        // Division casts both sides to DOUBLE, so 7/2 gives 3.5 and not 3. nullif turns a zero
        // divisor into NULL, which makes the cap NULL, and above_cap_sql then drops that bucket.
        return "(" + as_double_sql(l) + " / nullif(" + as_double_sql(r) + ", 0))";
    }
}

} // namespace

SqlExpression cap_sql(const CapRule& rule, std::string_view quantity_sql,
                      const std::function<std::string(StayColumn)>& stay_sql)
{
    SqlExpression out;
    switch (rule.form) {
    case LimitForm::Number:
        out.sql = "CAST(? AS DOUBLE)";
        out.params.emplace_back(rule.number);
        break;
    case LimitForm::Stay: {
        const std::string body = node_sql(rule.expression, rule.expression.root, out.params, stay_sql);
        // The outer cast fixes the column type by cap_is_integer, whatever types the inner nodes
        // have.
        out.sql = std::string("CAST(") + body + (cap_is_integer(rule) ? " AS BIGINT)" : " AS DOUBLE)");
        break;
    }
    case LimitForm::Tiers: {
        const std::string q = as_double_sql(std::string(quantity_sql));
        out.sql = "CASE";
        for (const auto& p : rule.tiers.pairs) {
            // CASE takes the first WHEN that matches, like tier_cap takes the first pair. With
            // pairs 1=10 and 2=15, a summed quantity of 2.0 gives the cap 15.
            out.sql += " WHEN " + q + " = CAST(? AS DOUBLE) THEN CAST(? AS BIGINT)";
            out.params.emplace_back(double(p.quantity));
            out.params.emplace_back(p.cap);
        }
        if (rule.tiers.other_cap) {
            out.sql += " ELSE CAST(? AS BIGINT)";
            out.params.emplace_back(*rule.tiers.other_cap);
        } else {
            // Without a 更多 cap, a quantity that matches no pair gets a NULL cap, so that bucket is
            // never flagged.
            out.sql += " ELSE CAST(NULL AS BIGINT)";
        }
        out.sql += " END";
        break;
    }
    }
    return out;
}

} // namespace tally::checks
