#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tally::engine {

// "name" with inner double quotes doubled: any header or column name is safe.
std::string quote_ident(std::string_view name);
// 'text' with inner single quotes doubled, for the few places where the engine
// takes no bound parameter (COPY ... TO '...', SET ...).
std::string quote_literal(std::string_view text);
// "a", "b", "c"
std::string ident_list(const std::vector<std::string>& names);
// ?, ?, ? (n placeholders)
std::string placeholders(size_t n);

} // namespace tally::engine
