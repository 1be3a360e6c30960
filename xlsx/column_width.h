#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

namespace tally::xlsx {

// Column widths are set within these bounds, in character cells of the
// default font: narrow columns keep room for the filter button, and a very
// long text does not push the next columns off the screen.
inline constexpr double kMinColumnWidth = 10;
inline constexpr double kMaxColumnWidth = 100;

// Width of a text in character cells: an East Asian wide or full-width
// character takes two, any other one. Of a text with line breaks the widest
// line counts.
double text_width(std::string_view utf8);

// The width of each column of a table: wide enough for its header with the
// filter button beside it and for its longest cell text, within the bounds.
class ColumnWidths {
  public:
    explicit ColumnWidths(size_t columns) : longest_(columns, 0) {}
    void header(size_t column, std::string_view text);
    void cell(size_t column, std::string_view text);
    double width(size_t column) const;

  private:
    std::vector<double> longest_;
};

} // namespace tally::xlsx
