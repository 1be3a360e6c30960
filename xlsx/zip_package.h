#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

struct zip;

namespace tally::xlsx {

// Read-only access to the parts of an OPC package (the ZIP container of a
// workbook). Parts are only ever read into memory by name; nothing is
// extracted to disk. Sizes are capped because the input comes from users.
class ZipPackage {
  public:
    // Throws XlsxError when the file cannot be opened as a ZIP archive or holds
    // more than max_entries entries.
    ZipPackage(const std::filesystem::path& file, uint64_t max_entries);
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    bool contains(const std::string& part_name) const;

    // The whole uncompressed part. Refused when the archive declares more than
    // max_bytes or when inflating yields more (a declared size can lie).
    std::string read(const std::string& part_name, uint64_t max_bytes) const;
    std::optional<std::string> read_if_present(const std::string& part_name, uint64_t max_bytes) const;

  private:
    zip* archive_ = nullptr;
};

// Part name (no leading "/") that a relationship target names, resolved
// against the folder of the part that holds the relationship; a target that
// starts with "/" is taken from the package root. Throws XlsxError for a
// target that leaves the package ("..") or names another scheme.
std::string resolve_part_name(const std::string& source_part, const std::string& target);

// "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels"; "" (the package) -> "_rels/.rels".
std::string relationships_part_of(const std::string& part_name);

} // namespace tally::xlsx
