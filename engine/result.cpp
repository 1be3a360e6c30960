/*
 * Typed reads of a materialised Result. Each accessor fetches its cell through at(), which throws
 * std::out_of_range for a bad row or column, and returns nullopt for a Null cell. It returns the
 * value when the variant holds the wanted alternative, and otherwise throws EngineError naming the
 * column, its engine type and the wanted kind.
 */
#include "engine/result.h"

#include "engine/engine_error.h"

namespace tally::engine {

std::vector<std::string> Result::column_names() const
{
    std::vector<std::string> names;
    for (const auto& c : columns_)
        names.push_back(c.name);
    return names;
}

namespace {
// Never returns, so the accessors that end with it need no return statement after the call.
[[noreturn]] void mismatch(const Result& r, size_t col, const char* want)
{
    throw EngineError("column " + r.column_name(col) + " is " + r.column_type(col) + ", not " + want);
}
} // namespace

std::optional<std::string> Result::text(size_t row, size_t col) const
{
    const Value& v = at(row, col);
    if (is_null(v)) return std::nullopt;
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    mismatch(*this, col, "text");
}

std::optional<int64_t> Result::int64(size_t row, size_t col) const
{
    const Value& v = at(row, col);
    if (is_null(v)) return std::nullopt;
    if (auto* i = std::get_if<int64_t>(&v)) return *i;
    mismatch(*this, col, "an integer");
}

std::optional<double> Result::real(size_t row, size_t col) const
{
    const Value& v = at(row, col);
    if (is_null(v)) return std::nullopt;
    if (auto* d = std::get_if<double>(&v)) return *d;
    // A FLOAT cell is accepted here and widened, and every float converts exactly to double;
    // real32 accepts only float.
    if (auto* f = std::get_if<float>(&v)) return double(*f);
    mismatch(*this, col, "a number");
}

std::optional<float> Result::real32(size_t row, size_t col) const
{
    const Value& v = at(row, col);
    if (is_null(v)) return std::nullopt;
    if (auto* f = std::get_if<float>(&v)) return *f;
    mismatch(*this, col, "FLOAT");
}

std::vector<std::string> Result::texts(size_t col) const
{
    std::vector<std::string> out;
    const auto& cells = column(col).cells;
    out.reserve(cells.size());
    for (size_t r = 0; r < cells.size(); ++r)
        if (auto t = text(r, col)) out.push_back(std::move(*t));
    return out;
}

} // namespace tally::engine
