#pragma once
#include "checks/limit_text.h"
#include "engine/value.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tally::checks {

// An engine expression with its bound values, in the order of its "?".
struct SqlExpression {
    std::string sql;
    std::vector<engine::Value> params;
};

// The cap of each bucket as an engine expression, typed BIGINT when
// cap_is_integer(rule), else DOUBLE; NULL where the bucket has no cap. Only
// operators, parentheses, casts and the given column expressions appear in
// the text; every number of the limit is a bound value. `quantity_sql` is the
// bucket's summed quantity (tier lists), `stay_sql` gives the expression of a
// stay column (stay expressions).
SqlExpression cap_sql(const CapRule& rule, std::string_view quantity_sql,
                      const std::function<std::string(StayColumn)>& stay_sql);

} // namespace tally::checks
