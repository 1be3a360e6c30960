#include "support/full_folder.h"

#include <cstdlib>

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace tally::test {

FullFolder::FullFolder(const std::filesystem::path& folder, size_t room) : folder_(folder)
{
    std::filesystem::create_directories(folder_);
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0755") != 0) return;
    mounted_ = true;
    const std::string filler = (folder_ / filler_name()).string();
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + filler);
    // Large pieces first, then single bytes until not one more fits.
    char block[4096] = {};
    off_t size = 0;
    for (size_t piece : {sizeof block, size_t(1)})
        for (;;) {
            const ssize_t n = ::write(fd, block, piece);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            size += n;
        }
    if (room > 0 && ::ftruncate(fd, size > off_t(room) ? size - off_t(room) : 0) != 0)
        throw std::runtime_error("cannot make room in " + folder_.string());
    ::close(fd);
}

FullFolder::~FullFolder()
{
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

TemporaryFolderAt::TemporaryFolderAt(const std::filesystem::path& folder)
{
    if (const char* old = std::getenv("TMPDIR")) {
        had_ = true;
        old_ = old;
    }
    setenv("TMPDIR", folder.c_str(), 1);
}

TemporaryFolderAt::~TemporaryFolderAt()
{
    if (had_)
        setenv("TMPDIR", old_.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

} // namespace tally::test
