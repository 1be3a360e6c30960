/*
 * Builds an OverLimitRule from the three texts of a limit list. The time unit chooses the bucket
 * columns. For the whole stay these are the patient fields, admission and discharge times and the
 * stay columns the limit text mentions; otherwise the unit decides them. The limit text is then
 * parsed, and the category decides the compared column and the cap column. Last, the required
 * table columns and the stay caps are checked. The steps run in this order because each later step
 * reads what the earlier ones set: cap.form, bucket_columns and time_unit. The file name and the
 * result column list come from the finished rule.
 */
#include "checks/over_limit_rule.h"

#include "names/result_names.h"
#include "names/vocabulary.h"

#include <algorithm>

namespace tally::checks {

namespace {

constexpr std::string_view kQuantity = vocabulary::kQuantity;
constexpr std::string_view kAmount = vocabulary::kAmount;
constexpr std::string_view kTiered = vocabulary::kTieredCategory;
constexpr std::string_view kPrice = vocabulary::kUnitPrice;
constexpr std::string_view kDepartment = vocabulary::kDepartment;
constexpr std::string_view kCapSuffix = "_上限";

bool has(const std::vector<std::string>& list, std::string_view name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

std::string in_quotes(std::string_view s)
{
    return "“" + std::string(s) + "”";
}

// The stay columns the whole-stay buckets carry: chosen by what the limit
// text mentions, whatever its form.
std::vector<std::string> whole_stay_columns(std::string_view limit_text)
{
    const std::string days = stay_column_name(StayColumn::Days);
    const std::string hours = stay_column_name(StayColumn::Hours);
    // If days are named, only 住院天数 is carried. So "住院天数+住院时数" gets no hours column, and
    // check_stay_columns then refuses it. A text that names neither carries both columns.
    if (limit_text.find(days) != std::string_view::npos) return {days};
    if (limit_text.find(hours) != std::string_view::npos) return {hours};
    return {days, hours};
}

// A category beyond the three fixed ones names the numeric bucket-table
// column it caps.
void resolve_column_category(OverLimitRule& rule, CategoryScope scope)
{
    const std::string& cat = rule.category;
    if (scope == CategoryScope::Fixed)
        throw OverLimitRuleError("计算类别" + in_quotes(cat) + "无效，应为收费数量、收费金额或阶梯收费");
    // A stay column counts only for whole-stay buckets, and only when the column is carried. Unit
    // price counts for every unit.
    const bool numeric =
        cat == kPrice ||
        (!rule.time_unit &&
         (cat == stay_column_name(StayColumn::Days) || cat == stay_column_name(StayColumn::Hours)) &&
         has(rule.bucket_columns, cat));
    if (!numeric) {
        // A text bucket column, or the department column when the table has one, gets its own
        // message. Any other name is simply not found.
        if (has(rule.bucket_columns, cat) || (cat == kDepartment && rule.has_department))
            throw OverLimitRuleError("计算类别" + in_quotes(cat) + "是文本列，无法与上限比较");
        throw OverLimitRuleError("计算类别" + in_quotes(cat) + "不是分组结果中的数值列");
    }
    // Tier lists only apply to amounts, so a column category cannot use them.
    if (rule.cap.form == LimitForm::Tiers)
        throw OverLimitRuleError("计算类别" + in_quotes(cat) + "不能使用阶梯上限");
    rule.compared_column = cat;
    rule.cap_column = cat + std::string(kCapSuffix);
}

void resolve_category(OverLimitRule& rule, CategoryScope scope)
{
    const std::string& cat = rule.category;
    // The quantity category cannot use tiers. quantity_category adds the 多收数量 result column, and
    // the over-charged amount becomes the excess times the bucket price.
    if (cat == kQuantity) {
        if (rule.cap.form == LimitForm::Tiers) throw OverLimitRuleError("计算类别收费数量不能使用阶梯上限");
        rule.compared_column = kQuantity;
        rule.cap_column = std::string(kQuantity) + std::string(kCapSuffix);
        rule.quantity_category = true;
    } else if (cat == kAmount || cat == kTiered) {
        // 收费金额 accepts any limit form, but 阶梯收费 requires a tier list; both compare the summed
        // amount.
        if (cat == kTiered && rule.cap.form != LimitForm::Tiers)
            throw OverLimitRuleError("计算类别阶梯收费须使用阶梯上限，例如 1=10,更多=20");
        rule.compared_column = kAmount;
        rule.cap_column = std::string(kAmount) + std::string(kCapSuffix);
    } else {
        resolve_column_category(rule, scope);
    }
}

void require_columns(const OverLimitRule& rule, const std::vector<std::string>& table_columns)
{
    // These four columns are always needed, since rows_sql reads them for every bucket.
    std::vector<std::string> needed = {std::string(vocabulary::kItemCode), std::string(kPrice),
                                       std::string(kQuantity), std::string(kAmount)};
    if (rule.time_unit) {
        needed.emplace_back(vocabulary::kDate);
        // Day buckets need only the date; hour, minute and second buckets also cut the time
        // column.
        if (*rule.time_unit != TimeUnit::Day) needed.emplace_back(vocabulary::kTime);
    } else {
        // For the whole stay, each bucket column must exist, including the stay columns and the
        // admission and discharge times.
        for (const auto& c : rule.bucket_columns)
            if (!has(needed, c)) needed.push_back(c);
    }
    std::string missing;
    for (const auto& c : needed)
        if (!has(table_columns, c)) missing += (missing.empty() ? "" : "、") + in_quotes(c);
    if (!missing.empty()) throw OverLimitRuleError("数据中缺少列" + missing);
}

void check_stay_columns(const OverLimitRule& rule)
{
    if (rule.cap.form != LimitForm::Stay) return;
    // Stay values exist only in whole-stay buckets, so a stay cap with a time unit is refused.
    if (rule.time_unit) throw OverLimitRuleError("住院天数、住院时数的上限只能用于时间单位完整期间");
    for (StayColumn c : {StayColumn::Days, StayColumn::Hours}) {
        if (cap_uses(rule.cap, c) && !has(rule.bucket_columns, stay_column_name(c)))
            throw OverLimitRuleError(std::string("上限中的") + stay_column_name(c) +
                                     "不是分组列：上限写了住院天数时只按住院天数分组");
    }
}

} // namespace

OverLimitRule make_over_limit_rule(const std::vector<std::string>& table_columns,
                                   const std::vector<std::string>& limit_list, CategoryScope scope)
{
    // Any other count throws before an element is read.
    if (limit_list.size() != 3)
        throw OverLimitRuleError("超限规则须包含时间单位、计算类别和上限三项，收到 " +
                                 std::to_string(limit_list.size()) + " 项");
    OverLimitRule rule;
    rule.unit_text = limit_list[0];
    rule.category = limit_list[1];
    rule.limit_text = limit_list[2];
    // The department column is optional; when present, it is carried through the rows, the buckets
    // and the result.
    rule.has_department = has(table_columns, kDepartment);

    if (rule.unit_text == kWholeStayUnit) {
        rule.bucket_columns = patient_fields(table_columns);
        rule.bucket_columns.emplace_back(vocabulary::kAdmissionTime);
        rule.bucket_columns.emplace_back(vocabulary::kDischargeTime);
        for (auto& c : whole_stay_columns(rule.limit_text))
            rule.bucket_columns.push_back(c);
    } else if (auto unit = time_unit_from_text(rule.unit_text)) {
        rule.time_unit = unit;
        rule.bucket_columns = bucket_columns(table_columns, *unit);
    } else {
        throw OverLimitRuleError("时间单位" + in_quotes(rule.unit_text) +
                                 "无效，应为天、时、分、秒或完整期间");
    }

    rule.cap = read_limit_text(rule.limit_text);
    resolve_category(rule, scope);
    require_columns(rule, table_columns);
    check_stay_columns(rule);
    return rule;
}

std::string over_limit_file_name(std::string_view code, std::string_view name_part, const OverLimitRule& rule)
{
    // For unit "天", category "收费数量" and limit "10", the description reads "每 天 收费数量上限为10". A tier
    // list always reads "阶梯收费上限为", whatever the category.
    std::string description = "每 " + rule.unit_text;
    if (rule.cap.form == LimitForm::Tiers)
        description += " 阶梯收费上限为";
    else
        description += " " + rule.category + "上限为";
    description += rule.limit_text;
    return names::result_file_name(code, name_part, description);
}

std::vector<std::string> over_limit_result_columns(const OverLimitRule& rule)
{
    // This order must match result_sql's c0, c1, … exactly. write_over_limit_result selects as
    // many c columns as this list has names.
    std::vector<std::string> out = rule.bucket_columns;
    out.insert(out.end(), {std::string(kPrice), std::string(kQuantity), std::string(kAmount)});
    if (rule.has_department) out.emplace_back(kDepartment);
    out.push_back(rule.cap_column);
    if (rule.quantity_category) out.emplace_back("多收数量");
    out.emplace_back(vocabulary::kExcessAmount);
    return out;
}

} // namespace tally::checks
