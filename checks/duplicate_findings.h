#pragma once
// The computation behind the duplicate-charge checks: the time buckets in which
// a patient was charged a main item together with one of its secondary items.
// The findings stay in the connection (a temporary table of the engine, never
// a file in the result tree) until they are exported.
#include "checks/charge_rows.h"
#include "checks/time_buckets.h"
#include "engine/connection.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tally::checks {

struct DuplicateRequest {
    ChargeRows rows;                        // the rows of the prepared charge table
    std::vector<std::string> table_columns; // the table's columns, in table order
    std::string main_code;
    std::vector<std::string> other_codes; // in the order of the item columns; repeats count once
    TimeUnit unit = TimeUnit::Day;
};

struct DuplicateFindings {
    // The result columns that hold a value in at least one row, in result order.
    std::vector<std::string> columns;
    // The secondary codes charged in at least one flagged bucket, in request order.
    std::vector<std::string> co_charged;
    uint64_t rows = 0;
};

// Finds the flagged buckets. Fails (EngineError or std::runtime_error, with a
// text for the user) when a needed column is missing or when the main code or
// a secondary code has no charge row at all. Only the rows of the requested
// codes are read from the table; `on_step` runs while the scan does.
DuplicateFindings find_duplicate_charges(engine::Connection& con, const DuplicateRequest& request,
                                         const engine::StepCallback& on_step = {});

// Writes the findings of the last find_duplicate_charges() on this connection
// as a result CSV (rows in the order of their first charge in the table); the
// target is replaced only once the file is complete.
void export_duplicate_charges(engine::Connection& con, const DuplicateFindings& findings,
                              const std::filesystem::path& target, const engine::StepCallback& on_step = {});

// main code + "_ _同时收取 " + the co-charged codes joined by blanks, sanitised,
// + ".csv".
std::string duplicate_result_file_name(const std::string& main_code,
                                       const std::vector<std::string>& co_charged);

} // namespace tally::checks
