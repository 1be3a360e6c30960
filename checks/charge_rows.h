#pragma once
// Where a check reads the charge rows of its item codes from: the prepared
// table itself, or the files in which a batch gathered the rows of its codes.
#include "engine/connection.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tally::checks {

class ChargeRows {
  public:
    // The rows of a prepared table, as Connection::input_path gives it.
    static ChargeRows table(const std::string& table_input);
    // The rows of files written by a batch, each with the column `__key`
    // that orders the rows of one code as the table does.
    static ChargeRows gathered(const std::vector<std::string>& file_inputs);

    // The FROM item; its one parameter, when it has one, is written `param`
    // ("?" or "$1").
    std::string from(const std::string& param) const;
    // The bound values of from(), before the check's own.
    std::vector<engine::Value> params() const;
    // SQL of a row's place in the order of the rows: within one code, the
    // order of the table.
    const std::string& position() const { return position_; }

  private:
    std::string table_;              // a table's path, or empty
    std::vector<std::string> files_; // else the gathered files
    std::string position_;
};

} // namespace tally::checks
