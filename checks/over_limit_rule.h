#pragma once
#include "checks/limit_text.h"
#include "checks/time_buckets.h"
#include "names/vocabulary.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tally::checks {

// The over-limit rule cannot be applied to the table; what() is the text
// shown to the user.
class OverLimitRuleError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The unit of the whole stay, beside the four time units.
inline constexpr std::string_view kWholeStayUnit = vocabulary::kUnitWholeStay;

// One over-limit rule made ready for one prepared table: the buckets, the
// value compared with the cap and the result columns.
struct OverLimitRule {
    std::string unit_text;
    std::string category;
    std::string limit_text;
    std::optional<TimeUnit> time_unit; // empty for the whole stay
    CapRule cap;

    std::vector<std::string> bucket_columns;
    // The value compared with the cap: 收费数量, 收费金额, or (batch rules
    // only) another numeric column of the bucket table.
    std::string compared_column;
    std::string cap_column;
    // Category 收费数量: 多收数量 is produced and 多收金额 is 32-bit.
    bool quantity_category = false;
    bool has_department = false;
};

// How the category may be written: the interactive check knows only 收费数量,
// 收费金额 and 阶梯收费; a batch rule may also name another numeric column of
// the bucket table.
enum class CategoryScope { Fixed, AnyNumericColumn };

// Builds the rule from [time unit, category, limit text] and the table's
// column names, testing in this order: three elements, the time unit, the
// limit text and its fit with the category, the columns the table needs,
// and the stay columns a stay expression uses. Throws OverLimitRuleError or
// LimitTextError.
OverLimitRule make_over_limit_rule(const std::vector<std::string>& table_columns,
                                   const std::vector<std::string>& limit_list, CategoryScope scope);

// The result file name: code, "_", the name part, "_每 ", the unit, then
// " " + category + "上限为" + limit text, or for a tier list " 阶梯收费上限为" +
// limit text; sanitised, with ".csv". The interactive check passes " " as
// the name part.
std::string over_limit_file_name(std::string_view code, std::string_view name_part,
                                 const OverLimitRule& rule);

// The header of the result file.
std::vector<std::string> over_limit_result_columns(const OverLimitRule& rule);

} // namespace tally::checks
