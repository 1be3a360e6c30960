#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tally::tools {

// "Access转CSV": every user table of each listed Access database (.accdb or
// .mdb) becomes one CSV file in `folder`, named after the table; a table of a
// name that an earlier database already gave adds its database's name
// ("Table1_客户.csv"). Each database is read by the reader program beside the
// program, so a damaged file that crashes or hangs it is reported, not fatal.
// A file that is not an Access database, a damaged one, or a table that
// cannot be read, is named in the closing message and the other tables still
// convert. Values are written as text: dates as "YYYY-MM-DD HH:MM:SS", yes/no
// as 1/0, binary and OLE data as hexadecimal digits, an empty value as an
// empty field.
void access2csv(const std::vector<std::string>& database_files, const std::string& folder);

// The file name of a table's CSV: characters that a file name cannot hold
// become blanks, then ".csv".
std::string table_file_name(std::string_view table_name);

} // namespace tally::tools
