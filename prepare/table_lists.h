#pragma once
#include "engine/connection.h"

#include <string>
#include <vector>

namespace tally::prepare {

// The distinct non-null values of a text column of a prepared table, sorted
// by code point.
std::vector<std::string> distinct_codes(engine::Connection& con, const std::string& table_param,
                                        const std::string& column);
// The same, sorted by pinyin.
std::vector<std::string> distinct_names(engine::Connection& con, const std::string& table_param,
                                        const std::string& column);
// The column names of a prepared table in table order.
std::vector<std::string> table_columns(engine::Connection& con, const std::string& table_param);

} // namespace tally::prepare
