/*
 * Builds pieces of SQL text: quote_with doubles each quote character inside the text, so O'Brien
 * becomes 'O''Brien' and a"b becomes "a""b".
 */
#include "engine/sql_text.h"

namespace tally::engine {

namespace {
std::string quote_with(std::string_view s, char q)
{
    std::string out;
    out.reserve(s.size() + 2);
    out += q;
    for (char c : s) {
        out += c;
        if (c == q) out += q;
    }
    out += q;
    return out;
}
} // namespace

std::string quote_ident(std::string_view name)
{
    return quote_with(name, '"');
}
std::string quote_literal(std::string_view text)
{
    return quote_with(text, '\'');
}

// Joined with ", " and empty for an empty list, like placeholders(0).
std::string ident_list(const std::vector<std::string>& names)
{
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += quote_ident(names[i]);
    }
    return out;
}

std::string placeholders(size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += i ? ", ?" : "?";
    return out;
}

} // namespace tally::engine
