#include "engine/input_failures.h"

#include "io/utf8_path.h"

#include <array>

namespace tally::engine {
namespace fs = std::filesystem;

namespace {

// The engine's texts (after the kind of the error) that name an input file
// between `before` and `after`.
struct FilePattern {
    std::string_view before, after;
    bool missing; // the file is not there, rather than not a table
};
constexpr std::array<FilePattern, 6> kPatterns = {{
    {"File '", "' too small to be a Parquet file", false},
    {"No magic bytes found at end of file '", "'", false},
    {"Footer length error in file '", "'", false},
    {"Failed to read file \"", "\": ", false},
    {"Could not read enough bytes from file \"", "\": ", false},
    {"No files found that match the pattern \"", "\"", true},
}};

// The kind the engine gives the failures of its table reader, the first
// with texts that name no file: the table's metadata cannot be decoded.
constexpr std::string_view kUndecodable = "Invalid Error: ";
constexpr std::array<std::string_view, 3> kKinds = {kUndecodable, "Invalid Input Error: ", "IO Error: "};

std::string shown_path(const std::string& name, const fs::path& scratch)
{
    const fs::path path(name);
    const std::string under = scratch.string() + "/";
    std::error_code ec;
    if (!scratch.empty() && name.rfind(under, 0) == 0 && fs::is_symlink(path, ec)) {
        const fs::path target = fs::read_symlink(path, ec);
        if (!ec) return io::utf8_of(target);
    }
    return name;
}

} // namespace

std::optional<std::string> input_failure_text(std::string_view engine_text, const fs::path& scratch)
{
    std::string_view text = engine_text.substr(0, engine_text.find('\n'));
    std::string_view kind;
    for (std::string_view k : kKinds)
        if (text.substr(0, k.size()) == k) kind = k;
    if (kind.empty()) return std::nullopt;
    text.remove_prefix(kind.size());
    for (const FilePattern& p : kPatterns) {
        if (text.substr(0, p.before.size()) != p.before) continue;
        const std::string_view rest = text.substr(p.before.size());
        const size_t end = rest.rfind(p.after);
        if (end == std::string_view::npos || end == 0) continue;
        // The name ends where the engine's closing text begins; a closing
        // text that ends the line ends it there.
        if (p.after.back() != ' ' && end + p.after.size() != rest.size()) continue;
        const std::string file = shown_path(std::string(rest.substr(0, end)), scratch);
        if (p.missing) return "文件不存在: " + file;
        return "无法读取数据表: " + file + "\n文件已损坏或不是转换得到的数据表，请重新转换数据";
    }
    // Damage that the engine's text names no file for.
    if (kind == kUndecodable || text.find("Parquet file") != std::string_view::npos)
        return std::string("数据表文件已损坏，无法读取，请重新转换数据");
    return std::nullopt;
}

} // namespace tally::engine
