#pragma once
#include <filesystem>

namespace tally::tools {

// The work of the Access reader program, which runs apart from the program
// because a damaged file can crash or hang the parsing library: reads every
// user table of one database and sends it to `fd` as an access stream. Values
// are text: dates as "YYYY-MM-DD HH:MM:SS", yes/no as 1/0, binary and OLE data
// as their bytes. A table that cannot be read is sent as failed with the
// reason; a file that is not an Access database, or whose tables cannot be
// listed, as a file fault.
void send_access_database(const std::filesystem::path& file, int fd);

} // namespace tally::tools
