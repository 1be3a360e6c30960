#pragma once
#include "prepare/csv_source.h"
#include "prepare/dataset_paths.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tally::prepare {

// The standard names that a mapping assigns.
std::set<std::string> mapped_standard_names(const ColumnMapping& mapping);

// Fails with a message naming the first standard column of `needed` that the
// mapping leaves out.
void require_mapped(const ColumnMapping& mapping, std::initializer_list<std::string_view> needed);

// The source column mapped to a standard column, if any.
const std::string* source_of(const ColumnMapping& mapping, const std::string& standard);

// The refusal of a source column chosen for `standard` that the mapping
// already gives another standard column, naming the source column and both
// standard columns; nullopt when it is not chosen yet. Turned around, such a
// mapping would stand for only one of them, and the other would be missed
// under its own name.
std::optional<std::string> chosen_twice(const ColumnMapping& mapping, const std::string& source,
                                        const std::string& standard);

} // namespace tally::prepare
