/*
 * Creates a folder and its missing parents, turning a failure's error code into a runtime_error
 * naming the folder and cause.
 */
#include "io/folders.h"

#include "io/utf8_path.h"
#include "text/system_error_text.h"

#include <stdexcept>
#include <system_error>

namespace tally::io {

void create_folders(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        throw std::runtime_error("无法创建文件夹 " + utf8_of(folder) + ": " +
                                 text::system_error_text(ec.value()));
}

} // namespace tally::io
