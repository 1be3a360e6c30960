#pragma once
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace tally::prepare {

// The metadata file cannot be read (missing, damaged, not a metadata map) or
// written; what() names the file.
class MetaFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The "_view" entry: item codes and the highest unit price of each (null when
// every price of the code is null). Both columns have the same length.
struct ViewTable {
    std::vector<std::string> codes;
    std::vector<std::optional<float>> prices;
    bool operator==(const ViewTable&) const = default;
};

// The whole map of one metadata file. Entries hold a text ("name" -> "title"),
// a list of texts or a view table; the order of the entries means nothing.
class MetaMap {
  public:
    using Entry = std::variant<std::string, std::vector<std::string>, ViewTable>;

    // The map a new file starts with: only "name" = "title".
    static MetaMap fresh();

    bool contains(const std::string& key) const { return entries_.count(key) != 0; }
    const std::map<std::string, Entry>& entries() const { return entries_; }

    // nullopt when the key is missing; MetaFileError when it holds another kind of value.
    std::optional<std::string> text(const std::string& key) const;
    std::optional<std::vector<std::string>> text_list(const std::string& key) const;
    std::optional<ViewTable> view_table(const std::string& key) const;

    void set_entry(const std::string& key, Entry entry) { entries_[key] = std::move(entry); }
    void set_text(const std::string& key, std::string value);
    void set_text_list(const std::string& key, std::vector<std::string> values);
    // std::invalid_argument when the two columns differ in length.
    void set_view_table(const std::string& key, ViewTable table);

    bool operator==(const MetaMap&) const = default;

  private:
    std::map<std::string, Entry> entries_;
};

// The file is UTF-8 JSON: one object; a list is an array of strings; a view
// table is {"项目编码": [...], "单价_max": [...]} with numbers or null (a
// non-finite price or negative zero as "inf", "-inf", "nan" or "-0.0"), each number reading back as
// exactly the same 32-bit float.
MetaMap load_meta(const std::filesystem::path& file);
// Replaces the file atomically (a StagedFile), so a failed save leaves the
// old file as it was. It does not lock: a read-modify-write goes through
// save_meta_keys.
void save_meta(const std::filesystem::path& file, const MetaMap& map);
// The writers' read-modify-write: under the file's lock, loads the map as it
// is now, sets the keys of `changes` and saves it; every other key keeps the
// value the file holds, so that two writers of one file both keep their
// entries. Fails (MetaFileError) when the file cannot be read.
void save_meta_keys(const std::filesystem::path& file, const MetaMap& changes);
// Writes a fresh map when nothing exists at the path; returns whether it did.
// An existing file is left untouched. Under the file's lock as well.
bool create_meta_if_missing(const std::filesystem::path& file);

// The exclusive advisory lock of one metadata file, on the file "meta.ruq.lock"
// beside it (the metadata file itself is replaced on every save, so it cannot
// carry the lock). Held by every read-modify-write, across processes and
// hosts sharing the folder. Waits up to `timeout` for another writer (the
// windows keep repainting), then fails with MetaFileError.
inline constexpr std::chrono::milliseconds kMetaLockTimeout{30000};
class MetaLock {
  public:
    explicit MetaLock(const std::filesystem::path& file,
                      std::chrono::milliseconds timeout = kMetaLockTimeout);
    ~MetaLock();
    MetaLock(const MetaLock&) = delete;
    MetaLock& operator=(const MetaLock&) = delete;

  private:
    int fd_ = -1;
};
std::filesystem::path meta_lock_path(const std::filesystem::path& file);

// The two ways a reader finds the metadata file of a prepared table T:
// beside the table (T's folder + "meta.ruq"), and from the project folder
// (the parent of T's folder + "数据/meta.ruq").
std::filesystem::path meta_path_beside_table(const std::filesystem::path& table);
std::filesystem::path meta_path_from_project(const std::filesystem::path& table);

} // namespace tally::prepare
