#pragma once
#include <string>

namespace tally::text {

// The percentage text of a progress fraction: fraction x 100 (in double
// precision) rounded to a whole number, an exact half to the even neighbour,
// then "%": 1/8 -> "12%", 3/8 -> "38%", 1/3 -> "33%".
std::string percent_text(double fraction);

} // namespace tally::text
