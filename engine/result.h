#pragma once
#include "engine/value.h"

#include <optional>
#include <string>
#include <vector>

namespace tally::engine {

// A fully materialised result (for the small results of lists and lookups;
// large tables are written by the engine itself with COPY).
class Result {
  public:
    struct Column {
        std::string name;
        std::string type; // the engine's type name, e.g. VARCHAR, FLOAT
        std::vector<Value> cells;
    };

    size_t column_count() const { return columns_.size(); }
    size_t row_count() const { return columns_.empty() ? 0 : columns_[0].cells.size(); }
    const std::string& column_name(size_t c) const { return columns_.at(c).name; }
    const std::string& column_type(size_t c) const { return columns_.at(c).type; }
    const Value& at(size_t row, size_t col) const { return columns_.at(col).cells.at(row); }
    const Column& column(size_t c) const { return columns_.at(c); }
    std::vector<std::string> column_names() const;

    // Typed access; std::nullopt for null. A type mismatch throws EngineError.
    std::optional<std::string> text(size_t row, size_t col) const;
    std::optional<int64_t> int64(size_t row, size_t col) const;
    std::optional<double> real(size_t row, size_t col) const; // FLOAT widened exactly
    std::optional<float> real32(size_t row, size_t col) const;

    // The non-null texts of one column, in row order.
    std::vector<std::string> texts(size_t col) const;

    std::vector<Column>& mutable_columns() { return columns_; }

  private:
    std::vector<Column> columns_;
};

} // namespace tally::engine
