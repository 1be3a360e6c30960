#pragma once
#include "tools/access_library_output.h"

#include <filesystem>

namespace tally::tools {

// The work of the Access reader program, which runs apart from the program
// because a damaged file can crash or hang the parsing library: reads every
// user table of one database and sends it to `fd` as an access stream. Values
// are text: dates as "YYYY-MM-DD HH:MM:SS", yes/no as 1/0, binary and OLE data
// as their bytes. A table that cannot be read is sent as failed with the
// reason; a file that is not an Access database, or whose tables cannot be
// listed, as a file fault. A database counts as read only to the extent that
// `library`, which holds what the parsing library prints, stays silent: a
// complaint while the tables are listed makes the file damaged, one while a
// table is read fails that table. A table also fails when it gives fewer or
// more rows than its definition declares, and when a part of the file that it
// depends on contradicts the rest (tools/access_layout.h): its catalog entry,
// its definition, a row or a long value. Only an entry whose row of the
// catalog fits a sound definition of the catalog is taken for a user table;
// with that definition damaged, or with flags that call a system table a user
// table, no table is sent, and the file is damaged.
void send_access_database(const std::filesystem::path& file, int fd, LibraryOutput& library);

// The exit status of a reader built with AddressSanitizer that found a memory
// error in its own code. The conversion counts it as a damaged file like any
// other failure; the fuzz target fails on it.
constexpr int kAccessReaderMemoryErrorStatus = 86;

} // namespace tally::tools
