#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tally::io {

// Writing or replacing an output failed; what() names the file and the cause.
class StagedFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The one way an output is written: under a temporary name in the target's
// own folder, created exclusively, and renamed over the target only when
// complete. commit() flushes the file to disk before the rename and the
// folder after it, so that a crash or a power loss leaves the old file or the
// new one under the target's name, never a part of one. Dropped without
// commit(), the temporary file is removed and an earlier target stays as it
// was. The temporary name can never be taken for a data set or result file,
// and carries the process's tag, so that a later process removes it when the
// writer no longer runs (which the constructor does for the folder).
//
// The content is written either through write()/fd(), or by another writer
// (the engine, the workbook library) to temp_path().
class StagedFile {
  public:
    explicit StagedFile(std::filesystem::path target);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    const std::filesystem::path& temp_path() const { return temp_; }
    const std::filesystem::path& target() const { return target_; }
    // Open for writing at the temporary file's end; -1 after commit().
    int fd() const { return fd_; }
    void write(std::string_view bytes);
    void commit();

    // What made another writer of temp_path() (the engine, the workbook
    // library) fail, in words for the user: a full disk as such, else the
    // writer's own text with the target's name where it names the temporary
    // file. `error` is the errno the writer left, 0 when none is known.
    std::string cause_of_failure(std::string_view writer_text, int error = 0) const;

    // Runs `write`, which writes the content to the file named temp_path().
    // A failure whose text names the temporary file is thrown again as a
    // StagedFileError naming the target instead; any other passes unchanged.
    void write_by_name(const std::function<void(const std::filesystem::path&)>& write);

  private:
    void sync_and_rename();
    [[noreturn]] void fail(const char* what) const;

    std::filesystem::path target_;
    std::filesystem::path temp_;
    int fd_ = -1;
    uint64_t written_ = 0;      // bytes passed to write()
    uint64_t written_back_ = 0; // of those, handed to the disk so far
    bool committed_ = false;
};

// True when both paths name one existing file (same device and inode).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace tally::io
