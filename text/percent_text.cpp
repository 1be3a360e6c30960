#include "text/percent_text.h"

#include <cmath>

namespace tally::text {

std::string percent_text(double fraction)
{
    // nearbyint rounds halves to even in the default rounding mode.
    return std::to_string(static_cast<long long>(std::nearbyint(fraction * 100.0))) + "%";
}

} // namespace tally::text
