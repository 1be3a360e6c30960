#pragma once
#include <filesystem>
#include <string>

namespace tally::checks {

// The higher-price check (提高标准): charge rows whose unit price lies above
// the standard price of their item code, one result file per item code. An
// empty `code` checks every flagged item; otherwise that one item, or the
// nearest flagged one. Reports only through the dialogs and the files it writes.
void hpt_higher_price(const std::filesystem::path& data_file, const std::filesystem::path& std_file,
                      const std::string& code);

} // namespace tally::checks
