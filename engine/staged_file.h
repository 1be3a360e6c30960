#pragma once
#include <filesystem>

namespace tally::engine {

// An output that is written under a temporary name in the target's own folder
// and renamed over the target only when complete; dropped without commit(),
// the temporary file is removed and an earlier target stays as it was. The
// temporary name can never be taken for a data set or result file.
class StagedFile {
public:
    explicit StagedFile(std::filesystem::path target);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    const std::filesystem::path& temp_path() const { return temp_; }
    const std::filesystem::path& target() const { return target_; }
    void commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    bool committed_ = false;
};

// True when both paths name one existing file (same device and inode).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace tally::engine
