/*
 * Runs one rule of a batch duplicate-charge check on a BatchRun's table and names its result file.
 * run_duplicate_batch_rule validates the rule and builds a DuplicateRequest from the run's rows of
 * the main and secondary codes. It hands that request to find_duplicate_charges and, when buckets
 * are flagged, exports them under a name built here and passed through the run's claim_file_name.
 * hpt_duplicate_payment_multi wraps a single rule in a BatchRun of its own, and every failure
 * leaves as an exception.
 */
#include "checks/duplicate_batch.h"

#include "checks/duplicate_findings.h"
#include "feedback/step_pump.h"
#include "names/result_names.h"
#include "prepare/dataset_paths.h"
#include "prepare/result_folders.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace tally::checks {

namespace {

// Characters as the user counts them (Unicode code points).
size_t code_points(const std::string& text)
{
    // The UTF-8 bytes are decoded and the UCS-4 units counted, so "血常规" counts 3 although it is 9
    // bytes; the 25-character limit below is measured this way.
    return size_t(QString::fromUtf8(text.data(), qsizetype(text.size())).toUcs4().size());
}

} // namespace

std::string duplicate_batch_name_part(const std::vector<std::string>& other_codes,
                                      const std::vector<std::string>& other_names,
                                      const std::vector<std::string>& co_charged)
{
    // When the names pair one to one with the codes, the first co-charged code picks its own name:
    // codes {A, B}, names {甲, 乙} and co-charged {B} give "乙". A front code absent from other_codes
    // falls through to the joined names.
    if (other_codes.size() == other_names.size() && !co_charged.empty()) {
        const auto at = std::find(other_codes.begin(), other_codes.end(), co_charged.front());
        if (at != other_codes.end()) return other_names[size_t(at - other_codes.begin())];
    }
    std::string joined;
    for (size_t i = 0; i < other_names.size(); ++i)
        joined += (i ? " " : "") + other_names[i];
    // Names {甲, 乙} join to "甲 乙", which is 3 code points and is kept; past 25 code points only the
    // first name is used, and no names give an empty part.
    if (code_points(joined) > 25 && !other_names.empty()) return other_names.front();
    return joined;
}

std::string duplicate_batch_file_name(const std::string& main_code, const std::string& main_name,
                                      const std::string& name_part, size_t co_charged_count)
{
    return names::result_file_name(main_code + "_" + main_name + "_同时收取" + name_part +
                                   (co_charged_count == 1 ? "" : "等"));
}

int run_duplicate_batch_rule(BatchRun& run, const DuplicateBatchRule& rule)
{
    // The check folder is made before the rule is validated, so a rejected rule still leaves the
    // folder behind.
    const auto folder = prepare::make_check_folder(run.table(), names::CheckType::Duplicate);
    const auto unit = time_unit_from_text(rule.type);
    if (!unit) throw std::runtime_error("未知的时间单位：" + rule.type);
    if (rule.other_codes.empty()) throw std::runtime_error("没有次项编码");
    std::set<std::string> seen;
    for (const auto& code : rule.other_codes) {
        if (code == rule.main_code) throw std::runtime_error("请确保主项不在次项中出现");
        if (!seen.insert(code).second) throw std::runtime_error("次项编码重复：" + code);
    }

    DuplicateRequest request;
    std::vector<std::string> codes = {rule.main_code};
    codes.insert(codes.end(), rule.other_codes.begin(), rule.other_codes.end());
    request.rows = run.rows(codes);
    request.table_columns = run.columns();
    request.main_code = rule.main_code;
    request.other_codes = rule.other_codes;
    request.unit = *unit;
    auto& con = run.connection();
    const auto step = feedback::ui_step_callback();
    const DuplicateFindings findings = find_duplicate_charges(con, request, step);
    // With nothing flagged, no file name is claimed, no file is written and the rule counts 0.
    if (findings.rows == 0) return 0;
    const std::string name_part =
        duplicate_batch_name_part(rule.other_codes, rule.other_names, findings.co_charged);
    const std::string name = run.claim_file_name(
        duplicate_batch_file_name(rule.main_code, rule.main_name, name_part, findings.co_charged.size()));
    export_duplicate_charges(con, findings, folder / prepare::path_from_utf8(name), step);
    return 1;
}

int hpt_duplicate_payment_multi(const std::string& main_code, const std::vector<std::string>& other_codes,
                                const std::string& type, const std::filesystem::path& data_file,
                                const std::string& main_name, const std::vector<std::string>& other_names)
{
    BatchRun run(data_file);
    return run_duplicate_batch_rule(run, {main_code, other_codes, type, main_name, other_names});
}

} // namespace tally::checks
