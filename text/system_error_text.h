#pragma once
#include <string>

namespace tally::text {

// The program's own words for a system error (an errno value), as a message
// shows it: the C library's texts are English. An error without words of its
// own is named by its number.
std::string system_error_text(int error);

// "无法打开文件: <path> (<cause>)", the message of a file the user chose that
// cannot be opened; with no path at all, the request to choose one.
std::string open_failure_text(const std::string& path, int error);
// "读取文件失败: <path> (<cause>)".
std::string read_failure_text(const std::string& path, int error);

} // namespace tally::text
