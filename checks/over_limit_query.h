#pragma once
#include "checks/charge_rows.h"
#include "checks/over_limit_rule.h"
#include "engine/connection.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tally::checks {

// The shared computation of the over-limit checks: the item's rows (the code
// filter is the scan's first operation) grouped into buckets, the cap of each
// bucket, and the buckets above their cap with what was charged too much.
// The flagged buckets stay in a temporary table of the connection, in table
// order of their first row; returns how many there are.
uint64_t find_over_limit_buckets(engine::Connection& con, const ChargeRows& rows, const std::string& code,
                                 const OverLimitRule& rule, const engine::StepCallback& on_step);

// Writes the buckets found by find_over_limit_buckets as the result CSV,
// replacing a file of that name only once it is complete.
void write_over_limit_result(engine::Connection& con, const OverLimitRule& rule,
                             const std::filesystem::path& file, const engine::StepCallback& on_step);

// Drops the buckets of the last find_over_limit_buckets, so that the
// connection can check another rule (the batches share one connection).
void clear_over_limit_buckets(engine::Connection& con);

} // namespace tally::checks
