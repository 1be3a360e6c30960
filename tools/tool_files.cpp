#include "tools/tool_files.h"

#include "engine/csv_header.h"
#include "engine/staged_file.h"
#include "prepare/dataset_paths.h"

#include <stdexcept>

namespace tally::tools {

size_t column_position(const std::vector<std::string>& header, const std::string& name)
{
    size_t found = header.size();
    for (size_t i = 0; i < header.size(); ++i) {
        if (header[i] != name) continue;
        if (found != header.size()) throw engine::CsvHeaderError("数据中有重复的列名: " + name);
        found = i;
    }
    if (found == header.size()) throw engine::CsvHeaderError("数据中没有列: " + name);
    return found;
}

void check_output_path(const std::filesystem::path& output, const std::vector<std::filesystem::path>& inputs)
{
    if (output.empty()) throw std::runtime_error("请选择保存路径");
    for (const auto& input : inputs)
        if (engine::same_file(output, input))
            throw std::runtime_error("保存路径与原始数据是同一个文件，请另选保存路径: " +
                                     prepare::utf8_of(output));
}

} // namespace tally::tools
