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
// A database is converted only when every table of it was read to its end
// with the row count its definition declares and the parsing library did not
// complain; otherwise it is named as damaged in the closing message, with the
// tables that were read whole and stay, and each table that failed with the
// reason. A file that is not an Access database, or one without tables, is
// named too, and the other files still convert. Values are written as text:
// dates as "YYYY-MM-DD HH:MM:SS", yes/no as 1/0, binary and OLE data as
// hexadecimal digits, an empty value as an empty field.
void access2csv(const std::vector<std::string>& database_files, const std::string& folder);

// The file name of a table's CSV: characters that a file name cannot hold
// become blanks, then ".csv".
std::string table_file_name(std::string_view table_name);

} // namespace tally::tools
