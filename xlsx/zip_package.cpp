/*
 * Opens a workbook's ZIP container read-only through libzip and reads named parts fully into
 * memory, refusing archives with too many entries and parts that are encrypted or inflate past a
 * byte cap. Every failure is raised as an exception carrying the program's own message text, built
 * by the local error-wording helpers. A ZipPackage owns the libzip handle from construction until
 * destruction, and each read opens, drains and closes its own entry handle. The free functions
 * turn relationship targets into package part names and find the relationships part that belongs
 * to a given part.
 */
#include "xlsx/zip_package.h"

#include "text/system_error_text.h"
#include "xlsx/xlsx_error.h"

#include <algorithm>
#include <cerrno>
#include <vector>
#include <zip.h>

namespace tally::xlsx {
namespace {

// The program's words for a libzip error (the library's own are English);
// `system` is the errno that goes with a read error.
std::string zip_error_words(int code, int system)
{
    // Codes that mean the same thing to a user share one message; any unlisted code falls to the
    // default, which includes the numeric code.
    switch (code) {
    case ZIP_ER_NOZIP:
        return "文件不是ZIP格式的文件包";
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF:
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
        return "文件包已损坏";
    case ZIP_ER_MULTIDISK:
        return "不支持分卷的文件包";
    case ZIP_ER_COMPNOTSUPP:
        return "文件包的压缩方式不受支持";
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        return "文件包已加密";
    case ZIP_ER_MEMORY:
        return "内存不足";
    case ZIP_ER_NOENT:
        return "文件不存在";
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
        // Open, read, seek and tell failures come from the file system, so the errno text is used
        // when one was recorded.
        return system != 0 ? text::system_error_text(system) : "读取文件出错";
    default:
        return "读取文件包出错（错误码 " + std::to_string(code) + "）";
    }
}

std::string zip_error_words(zip_error_t* error)
{
    return zip_error_words(zip_error_code_zip(error), zip_error_code_system(error));
}

// Whole MiB, truncated: a cap of 1572864 bytes prints as 1 MiB.
std::string mib(uint64_t bytes)
{
    return std::to_string(bytes / (1024 * 1024)) + " MiB";
}

std::string too_large(const std::string& part_name, uint64_t max_bytes)
{
    // Caps below 1 MiB are shown as a plain byte count, since mib() would print 0.
    return part_name + " 解压后超过 " +
           (max_bytes >= 1024 * 1024 ? mib(max_bytes) : std::to_string(max_bytes) + " 字节") + " 的上限";
}

std::string percent_decoded(const std::string& text)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a '%' followed by two hex digits is decoded ("a%20b" becomes "a b"); a malformed or
        // cut-off sequence such as "%2" or "%zz" is copied literally.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

ZipPackage::ZipPackage(const std::filesystem::path& file, uint64_t max_entries)
{
    int code = 0;
    // Cleared so that any errno read after a failed zip_open belongs to that call.
    errno = 0;
    archive_ = zip_open(file.c_str(), ZIP_RDONLY, &code);
    if (!archive_) {
        const int system = errno;
        if (code == ZIP_ER_NOENT) throw XlsxError("文件不存在: " + file.string());
        if (code == ZIP_ER_OPEN || code == ZIP_ER_READ)
            throw XlsxError("无法读取文件 " + file.string() + ": " + zip_error_words(code, system));
        throw invalid_workbook(zip_error_words(code, system));
    }
    const zip_int64_t entries = zip_get_num_entries(archive_, 0);
    // A negative count is a libzip failure. The handle is discarded here because the destructor
    // does not run when a constructor throws.
    if (entries < 0 || static_cast<uint64_t>(entries) > max_entries) {
        zip_discard(archive_);
        archive_ = nullptr;
        throw invalid_workbook("文件包条目数超过 " + std::to_string(max_entries) + " 的上限");
    }
}

ZipPackage::~ZipPackage()
{
    if (archive_) zip_discard(archive_);
}

bool ZipPackage::contains(const std::string& part_name) const
{
    // Looked up case-insensitively, the same way read() looks up parts.
    return zip_name_locate(archive_, part_name.c_str(), ZIP_FL_NOCASE) >= 0;
}

std::optional<std::string> ZipPackage::read_if_present(const std::string& part_name, uint64_t max_bytes) const
{
    if (!contains(part_name)) return std::nullopt;
    return read(part_name, max_bytes);
}

std::string ZipPackage::read(const std::string& part_name, uint64_t max_bytes) const
{
    // OPC part names compare case-insensitively.
    const zip_int64_t index = zip_name_locate(archive_, part_name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) throw invalid_workbook("缺少部件 " + part_name);

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) != 0)
        throw invalid_workbook("无法读取部件 " + part_name + ": " + zip_error_words(zip_get_error(archive_)));
    // Encrypted entries are refused before any data is opened.
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        throw invalid_workbook("部件 " + part_name + " 已加密");
    // Early refusal based on the declared size; the loop below still counts real bytes.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > max_bytes)
        throw invalid_workbook(too_large(part_name, max_bytes));

    zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
    if (!file)
        throw invalid_workbook("无法读取部件 " + part_name + ": " + zip_error_words(zip_get_error(archive_)));

    std::string bytes;
    // The reservation is capped at max_bytes, so an inflated declared size cannot force a huge
    // allocation.
    if (st.valid & ZIP_STAT_SIZE) bytes.reserve(static_cast<size_t>(std::min<uint64_t>(st.size, max_bytes)));
    std::vector<char> chunk(1 << 16);
    for (;;) {
        const zip_int64_t got = zip_fread(file, chunk.data(), chunk.size());
        if (got < 0) {
            // The error text is taken before zip_fclose because the error belongs to the file
            // handle.
            std::string why = zip_error_words(zip_file_get_error(file));
            zip_fclose(file);
            throw invalid_workbook("无法解压部件 " + part_name + ": " + why);
        }
        if (got == 0) break;
        // Counted while inflating: the declared size is not to be trusted.
        if (bytes.size() + static_cast<uint64_t>(got) > max_bytes) {
            zip_fclose(file);
            throw invalid_workbook(too_large(part_name, max_bytes));
        }
        bytes.append(chunk.data(), static_cast<size_t>(got));
    }
    zip_fclose(file);
    return bytes;
}

std::string resolve_part_name(const std::string& source_part, const std::string& raw_target)
{
    std::string target = percent_decoded(raw_target);
    std::replace(target.begin(), target.end(), '\\', '/');
    const auto colon = target.find(':');
    if (colon != std::string::npos && target.find('/') > colon)
        throw invalid_workbook("关系目标 " + raw_target + " 不在文件包内");

    std::vector<std::string> segments;
    if (target.empty() || target.front() != '/') {
        // Relative: start from the folder of the source part.
        const auto slash = source_part.rfind('/');
        // Source "xl/workbook.xml" with target "worksheets/s1.xml" gives "xl/worksheets/s1.xml". A
        // source with no folder leaves the target at the root.
        if (slash != std::string::npos) target = source_part.substr(0, slash + 1) + target;
    }
    size_t pos = 0;
    // The loop runs while pos <= size so the last segment is read. Empty segments from "//" or a
    // trailing slash are skipped.
    while (pos <= target.size()) {
        size_t next = target.find('/', pos);
        if (next == std::string::npos) next = target.size();
        const std::string seg = target.substr(pos, next - pos);
        pos = next + 1;
        if (seg.empty() || seg == ".") continue;
        // Source "xl/worksheets/s.xml" with target "../media/a.png" yields "xl/media/a.png". A
        // ".." with nothing left to pop, as in "xl/../../a", throws.
        if (seg == "..") {
            if (segments.empty()) throw invalid_workbook("关系目标 " + raw_target + " 超出文件包范围");
            segments.pop_back();
            continue;
        }
        segments.push_back(seg);
    }
    // A target that resolves to nothing, such as "/" or ".", is refused.
    if (segments.empty()) throw invalid_workbook("关系目标 " + raw_target + " 无效");
    std::string out;
    for (const auto& seg : segments) {
        if (!out.empty()) out += '/';
        out += seg;
    }
    return out;
}

std::string relationships_part_of(const std::string& part_name)
{
    const auto slash = part_name.rfind('/');
    // A part at the root, including the empty name for the package itself, gets its relationships
    // part under a top-level "_rels/" folder.
    if (slash == std::string::npos) return "_rels/" + part_name + ".rels";
    return part_name.substr(0, slash + 1) + "_rels/" + part_name.substr(slash + 1) + ".rels";
}

} // namespace tally::xlsx
