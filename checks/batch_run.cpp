#include "checks/batch_run.h"

#include "engine/sql_text.h"
#include "names/vocabulary.h"
#include "prepare/table_lists.h"
#include "text/joined.h"

#include <algorithm>
#include <map>

namespace tally::checks {

namespace fs = std::filesystem;

namespace {

// The copies are about this many files of about equal rows: a rule reads
// the files of its codes' runs only, and the engine writes this many at once
// within its memory limit.
constexpr size_t kCopies = 32;

// A row's `__key`: its code's place among the batch's codes, then its place
// in the table. Within a code it keeps the table order, and across codes it
// orders the rows as if they were sorted by code first.
constexpr const char* kCodePlaceFactor = "1099511627776"; // 2^40 rows

// The copy each code's rows go to: the codes in order, cut into runs of
// about the same number of rows; a code with more rows than a run is a run
// of its own.
std::vector<size_t> copies_of(const std::vector<uint64_t>& rows_per_code)
{
    uint64_t total = 0;
    for (uint64_t n : rows_per_code)
        total += n;
    const uint64_t per_copy = std::max<uint64_t>(total / kCopies, 1);
    std::vector<size_t> copy(rows_per_code.size());
    size_t current = 0;
    uint64_t in_current = 0;
    for (size_t i = 0; i < rows_per_code.size(); ++i) {
        if (in_current > 0 && in_current + rows_per_code[i] > per_copy) {
            ++current;
            in_current = 0;
        }
        copy[i] = current;
        in_current += rows_per_code[i];
    }
    return copy;
}

} // namespace

BatchRun::BatchRun(const fs::path& table) : BatchRun(table, {}) {}

BatchRun::BatchRun(const fs::path& table, const std::vector<std::string>& codes,
                   const engine::StepCallback& on_step)
    : table_(table)
{
    input_ = con_.input_path(table);
    columns_ = prepare::table_columns(con_, input_);
    if (codes.empty()) return;

    // The codes in byte order, as the engine compares them, each once; they go
    // in as bound values only.
    std::vector<std::string> unique = codes;
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    const std::string code = engine::quote_ident(vocabulary::kItemCode);
    std::vector<engine::Value> params = {input_};
    std::vector<std::string> slots;
    for (size_t i = 0; i < unique.size(); ++i) {
        params.emplace_back(unique[i]);
        slots.push_back("$" + std::to_string(i + 2));
    }
    const std::string code_list = text::joined(slots, ", ");

    // Each code's rows, counted on the code column alone.
    std::map<std::string, uint64_t> counted;
    const auto counts = con_.query("SELECT " + code + ", count(*) FROM read_parquet($1) WHERE " + code +
                                       " IN (" + code_list + ") GROUP BY " + code,
                                   params, on_step);
    for (size_t r = 0; r < counts.row_count(); ++r)
        counted[*counts.text(r, 0)] = uint64_t(counts.int64(r, 1).value_or(0));
    std::vector<uint64_t> rows_per_code;
    for (const auto& c : unique)
        rows_per_code.push_back(counted[c]);
    const std::vector<size_t> copy = copies_of(rows_per_code);

    // The code's place (1, 2, ...) and its copy by a small table joined on the
    // code; the copies are written at once, without sorting the rows, which
    // on tens of millions of rows would take several times the memory and
    // the time.
    con_.execute("CREATE OR REPLACE TEMP TABLE batch_codes (code VARCHAR, place BIGINT, copy BIGINT)");
    // One statement for all the codes: hundreds of them one by one keep the
    // windows from answering for a second.
    std::vector<engine::Value> rows;
    std::vector<std::string> tuples;
    for (size_t i = 0; i < unique.size(); ++i) {
        rows.insert(rows.end(), {unique[i], int64_t(i + 1), int64_t(copy[i])});
        tuples.push_back("(?, ?, ?)");
    }
    con_.execute("INSERT INTO batch_codes VALUES " + text::joined(tuples, ", "), rows, on_step);
    const fs::path folder = con_.scratch_dir() / "batch_rows";
    std::string select;
    for (const auto& c : columns_)
        select += "t." + engine::quote_ident(c) + ", ";
    con_.execute(
        "COPY (SELECT " + select + "c.place * " + kCodePlaceFactor +
            " + t.file_row_number AS __key, c.copy AS __copy FROM read_parquet($1, file_row_number = "
            "true) AS t JOIN batch_codes AS c ON t." +
            code + " = c.code WHERE t." + code + " IN (" + code_list + ")) TO " +
            engine::quote_literal(folder.string()) +
            " (FORMAT parquet, PARTITION_BY (__copy), ROW_GROUP_SIZE 16384)",
        params, on_step);
    con_.execute("DROP TABLE batch_codes");

    copy_files_.resize(copy.empty() ? 0 : copy.back() + 1);
    for (size_t k = 0; k < copy_files_.size(); ++k) {
        std::error_code ec;
        for (auto& e : fs::recursive_directory_iterator(folder / ("__copy=" + std::to_string(k)), ec))
            if (e.is_regular_file(ec)) copy_files_[k].push_back(con_.input_path(e.path()));
        std::sort(copy_files_[k].begin(), copy_files_[k].end());
    }
    for (size_t i = 0; i < unique.size(); ++i)
        copy_of_code_[unique[i]] = copy[i];
}

ChargeRows BatchRun::rows(const std::vector<std::string>& codes) const
{
    // A rule reads the files of its codes' copies only: opening every copy
    // for each of hundreds of rules costs more than its rows.
    std::set<size_t> copies;
    for (const auto& c : codes) {
        const auto it = copy_of_code_.find(c);
        if (it == copy_of_code_.end()) return ChargeRows::table(input_);
        copies.insert(it->second);
    }
    std::vector<std::string> files;
    for (size_t k : copies)
        files.insert(files.end(), copy_files_[k].begin(), copy_files_[k].end());
    // Codes without rows have no file: the rules find none in the table either.
    if (files.empty()) return ChargeRows::table(input_);
    return ChargeRows::gathered(files);
}

std::string BatchRun::claim_file_name(const std::string& file_name)
{
    std::string name = file_name;
    const std::string ext = ".csv";
    const bool has_ext =
        name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
    const std::string stem = has_ext ? name.substr(0, name.size() - ext.size()) : name;
    for (int n = 2; written_.count(name); ++n)
        name = stem + " " + std::to_string(n) + (has_ext ? ext : "");
    written_.insert(name);
    return name;
}

} // namespace tally::checks
