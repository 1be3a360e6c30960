#pragma once
// What the rules of one batch share: one connection, the rows of the prepared
// table that the batch's item codes have (read from the table once, so that
// hundreds of rules do not each scan tens of millions of rows), and the result
// file names already written by earlier rules of the run.
#include "checks/charge_rows.h"
#include "engine/connection.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tally::checks {

class BatchRun {
  public:
    // Reads the table's column names. With `codes`, the rows of those item
    // codes (matched literally) are copied into private files of the
    // connection, each holding the rows of a run of consecutive codes (in no
    // order, each row with its place in the table), so that a rule reads
    // only the files of its own codes. Without codes the rules read the
    // table itself. `on_step` runs while the copy is made.
    BatchRun(const std::filesystem::path& table, const std::vector<std::string>& codes,
             const engine::StepCallback& on_step = {});
    BatchRun(const std::filesystem::path& table);
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    engine::Connection& connection() { return con_; }
    // The prepared table the run checks: its data set names the result folder.
    const std::filesystem::path& table() const { return table_; }
    // The rows the rules of `codes` read: the copies that hold those codes,
    // or the table itself.
    ChargeRows rows(const std::vector<std::string>& codes) const;
    // The table's column names, in table order (the copies have them too).
    const std::vector<std::string>& columns() const { return columns_; }

    // The name under which a rule of this run writes `file_name` ("x.csv"):
    // the name itself when no earlier rule of the run wrote it, else the
    // name with " 2", " 3" ... before ".csv". The name returned counts as
    // written from then on.
    std::string claim_file_name(const std::string& file_name);

  private:
    engine::Connection con_;
    std::filesystem::path table_;
    std::string input_;
    std::vector<std::string> columns_;
    // The files of each copy, and the copy of each code of the batch.
    std::vector<std::vector<std::string>> copy_files_;
    std::map<std::string, size_t> copy_of_code_;
    std::set<std::string> written_;
};

} // namespace tally::checks
