#pragma once
#include "prepare/csv_source.h"
#include "prepare/dataset_paths.h"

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

// The standard column a source column is mapped to, if any.
const std::string* standard_of(const ColumnMapping& mapping, const std::string& source);

} // namespace tally::prepare
