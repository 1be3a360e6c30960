#pragma once
#include <stdexcept>
#include <string>

namespace tally::xlsx {

// Every failure of the workbook reader and writer. The text is shown to the
// user as it stands, so it names the cause (and the part or file concerned).
class XlsxError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Prefix of every error about a file that cannot be read as a workbook.
inline XlsxError invalid_workbook(const std::string& reason)
{
    return XlsxError("不是有效的XLSX文件: " + reason);
}

} // namespace tally::xlsx
