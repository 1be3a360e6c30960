#pragma once
#include "tools/csv_copy.h"

#include <string>

namespace tally::tools {

// The row cut's two tests. A missing value (an empty field) passes neither.
// "等于": the whole text equals `value`, byte for byte.
RowTestFactory equals_test(std::string value);
// "包含": `pattern`, a regular expression (ICU syntax: anchors, classes,
// alternation, repetition ...), matches somewhere in the text. An invalid
// pattern fails here, with a message naming it; a match that runs away fails
// the copy instead of taking forever.
RowTestFactory contains_test(const std::string& pattern);

} // namespace tally::tools
