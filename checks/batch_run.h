#pragma once
// What the rules of one batch share: one connection, the rows of the prepared
// table that the batch's item codes have (read from the table once, so that
// hundreds of rules do not each scan tens of millions of rows), and the result
// file names already written by earlier rules of the run.
#include "engine/connection.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace tally::checks {

class BatchRun {
  public:
    // Reads the table's column names. With `codes`, the rows of those item
    // codes (matched literally) are copied into a private file of the
    // connection, ordered by code and, within a code, in table order; the
    // rules then read that file. Without codes the rules read the table
    // itself. `on_step` runs while the copy is made.
    BatchRun(const std::filesystem::path& table, const std::vector<std::string>& codes,
             const engine::StepCallback& on_step = {});
    BatchRun(const std::filesystem::path& table);
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    engine::Connection& connection() { return con_; }
    // The prepared table the run checks: its data set names the result folder.
    const std::filesystem::path& table() const { return table_; }
    // The file the rules read (the narrowed copy, or the table itself).
    const std::filesystem::path& rows_file() const { return rows_file_; }
    // The same for the engine of this connection.
    const std::string& rows_input() const { return rows_input_; }
    // The table's column names, in table order (the copy has the same).
    const std::vector<std::string>& columns() const { return columns_; }

    // The name under which a rule of this run writes `file_name` ("x.csv"):
    // the name itself when no earlier rule of the run wrote it, else the
    // name with " 2", " 3" ... before ".csv". The name returned counts as
    // written from then on.
    std::string claim_file_name(const std::string& file_name);

  private:
    engine::Connection con_;
    std::filesystem::path table_;
    std::filesystem::path rows_file_;
    std::string rows_input_;
    std::vector<std::string> columns_;
    std::set<std::string> written_;
};

} // namespace tally::checks
