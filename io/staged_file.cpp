#include "io/staged_file.h"

#include "feedback/step_pump.h"
#include "io/stale_files.h"
#include "text/system_error_text.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tally::io {
namespace fs = std::filesystem;

namespace {

// A leading "." and the ".tmp" ending keep it apart from every name the
// program reads back (tables end in ".parquet", results in ".csv" or
// ".xlsx"); it holds no "_", which result file names are split at.
fs::path temp_name_beside(const fs::path& target)
{
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937 rng{std::random_device{}()};
    const std::string name = std::string(kStagedFilePrefix) + process_tag() + "-" +
                             std::to_string(counter++) + "-" + std::to_string(rng() % 1000000) + ".tmp";
    return target.parent_path() / name;
}

// The engine and the workbook library report a failed write with the
// system's text, or leave its errno.
bool tells_of_full_disk(const std::string& text, int error)
{
    return error == ENOSPC || error == EDQUOT || text.find(std::strerror(ENOSPC)) != std::string::npos ||
           text.find(std::strerror(EDQUOT)) != std::string::npos;
}

void replace_all(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

void sync_path(const fs::path& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category());
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    // Some file systems cannot sync a folder; the rename itself has happened.
    if (rc != 0 && err != EINVAL && err != ENOTSUP) throw std::system_error(err, std::generic_category());
}

} // namespace

StagedFile::StagedFile(fs::path target) : target_(std::move(target))
{
    remove_stale_staged_files(target_.parent_path());
    for (int attempt = 0; fd_ < 0; ++attempt) {
        temp_ = temp_name_beside(target_);
        // Created with the usual mode, so the renamed file gets the umask's permissions.
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && (errno != EEXIST || attempt >= 100)) fail("无法写入文件");
    }
}

StagedFile::~StagedFile()
{
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(temp_.c_str());
}

void StagedFile::fail(const char* what) const
{
    throw StagedFileError(std::string(what) + " " + target_.string() + ": " + text::system_error_text(errno));
}

void StagedFile::write(std::string_view bytes)
{
    if (fd_ < 0) throw std::logic_error("StagedFile written after commit");
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("写入文件失败");
        }
        bytes.remove_prefix(size_t(n));
        written_ += uint64_t(n);
    }
    // Large outputs start going to disk while they are written, so that the
    // sync in commit() has little left to do.
    constexpr uint64_t kWritebackStep = 64u << 20;
    if (written_ - written_back_ >= kWritebackStep) {
        ::sync_file_range(fd_, off_t(written_back_), off_t(written_ - written_back_), SYNC_FILE_RANGE_WRITE);
        written_back_ = written_;
    }
}

std::string StagedFile::cause_of_failure(std::string_view writer_text, int error) const
{
    std::string text(writer_text);
    if (tells_of_full_disk(text, error)) return text::system_error_text(ENOSPC);
    replace_all(text, temp_.string(), target_.string());
    return text;
}

void StagedFile::write_by_name(const std::function<void(const fs::path&)>& write)
{
    try {
        write(temp_);
    } catch (const std::exception& e) {
        const std::string text = e.what();
        if (text.find(temp_.string()) == std::string::npos) throw;
        if (tells_of_full_disk(text, 0))
            throw StagedFileError("写入文件失败 " + target_.string() + ": " +
                                  text::system_error_text(ENOSPC));
        throw StagedFileError(cause_of_failure(text));
    }
}

void StagedFile::commit()
{
    if (committed_) throw std::logic_error("StagedFile committed twice");
    // A sync can wait for the disk a long while when much else is being
    // written; on the GUI thread the window keeps repainting meanwhile.
    if (feedback::on_ui_thread())
        feedback::run_beside_ui([this] { sync_and_rename(); });
    else
        sync_and_rename();
}

void StagedFile::sync_and_rename()
{
    const int fd = fd_;
    fd_ = -1;
    struct stat own {};
    const bool known = ::fstat(fd, &own) == 0;
    if (::fsync(fd) != 0) {
        ::close(fd);
        fail("写入文件失败");
    }
    if (::close(fd) != 0) fail("写入文件失败");
    // Another writer may have written the name anew (its own file): sync what
    // the name holds, unless it is the file just synced (a sync costs a wait
    // for the disk even when nothing is left to write).
    struct stat named {};
    const bool same = known && ::stat(temp_.c_str(), &named) == 0 && named.st_dev == own.st_dev &&
                      named.st_ino == own.st_ino;
    if (!same) {
        try {
            sync_path(temp_, O_RDONLY);
        } catch (const std::system_error& e) {
            throw StagedFileError("写入文件失败 " + target_.string() + ": " +
                                  text::system_error_text(e.code().value()));
        }
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) fail("无法替换文件");
    committed_ = true;
    try {
        const fs::path folder = target_.parent_path().empty() ? fs::path(".") : target_.parent_path();
        sync_path(folder, O_RDONLY | O_DIRECTORY);
    } catch (const std::system_error& e) {
        throw StagedFileError("写入文件失败 " + target_.string() + ": " +
                              text::system_error_text(e.code().value()));
    }
}

bool same_file(const fs::path& a, const fs::path& b)
{
    struct stat sa {
    }, sb{};
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace tally::io
