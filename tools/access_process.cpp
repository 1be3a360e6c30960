#include "tools/access_process.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tally::tools {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path>& program_override()
{
    static std::optional<fs::path> p;
    return p;
}

AccessReaderLimits& limits_store()
{
    static AccessReaderLimits l;
    return l;
}

using Clock = std::chrono::steady_clock;

// The reader process: killed and reaped when it is dropped before its end.
// It is always reaped before the thread that started it returns, which
// matters because its death signal follows that thread, not the process.
class Reader {
  public:
    Reader(const fs::path& program, const fs::path& file, uint64_t memory_limit)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        read_fd_ = fds[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        // The parsing library's complaints about a file are not the program's.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        const std::string limit = std::to_string(memory_limit);
        std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("--memory-limit"),
                                   const_cast<char*>(limit.c_str()),   const_cast<char*>("--"),
                                   const_cast<char*>(file.c_str()),    nullptr};
        const int rc = posix_spawn(&pid_, program.c_str(), &actions, &attr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(read_fd_);
            pid_ = -1;
            throw std::runtime_error("无法启动Access读取程序 " + std::string(program.c_str()) + ": " +
                                     std::strerror(rc));
        }
    }
    ~Reader()
    {
        if (read_fd_ >= 0) ::close(read_fd_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            reap();
        }
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    int fd() const { return read_fd_; }

    // Waits up to `wait` for the reader to end by itself; true when it ended
    // with status 0.
    bool ended_well(std::chrono::milliseconds wait)
    {
        const auto until = Clock::now() + wait;
        int status = 0;
        for (;;) {
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) break;
            if (r < 0 && errno != EINTR) {
                pid_ = -1;
                return false;
            }
            if (Clock::now() >= until) {
                ::kill(pid_, SIGKILL);
                reap();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

  private:
    void reap()
    {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int read_fd_ = -1;
};

} // namespace

fs::path access_reader_program()
{
    if (program_override()) return *program_override();
    fs::path dir;
    if (QCoreApplication::instance()) {
        dir = fs::path(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());
    } else {
        std::error_code ec;
        dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    }
    return dir / "tally_access_reader";
}

void set_access_reader_program(const fs::path& program)
{
    program_override() = program;
}

const AccessReaderLimits& access_reader_limits()
{
    return limits_store();
}

void set_access_reader_limits(const AccessReaderLimits& limits)
{
    limits_store() = limits;
}

AccessReadOutcome read_access_file(const fs::path& file, const AccessTableSink& sink)
{
    const AccessReaderLimits limits = access_reader_limits();
    std::error_code ec;
    const uint64_t size = fs::file_size(file, ec);
    const uint64_t file_bytes = ec ? 0 : size;
    const auto start = Clock::now();
    const auto total_limit =
        std::chrono::milliseconds(limits.total_base_ms + int64_t(file_bytes >> 20) * limits.total_ms_per_mb);
    const auto idle_limit = std::chrono::milliseconds(limits.idle_ms);

    AccessStreamParser parser(sink);
    Reader reader(access_reader_program(), file,
                  limits.memory_base_bytes + limits.memory_per_file_byte * file_bytes);
    auto last_output = start;
    std::vector<char> buffer(256u << 10);
    for (;;) {
        const auto now = Clock::now();
        const auto until = std::min(last_output + idle_limit, start + total_limit);
        if (now >= until) return AccessReadOutcome::Damaged; // the reader is stopped on return
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
        pollfd p{reader.fd(), POLLIN, 0};
        const int r = ::poll(&p, 1, int(std::min<int64_t>(wait, 1000)));
        if (r < 0 && errno != EINTR) return AccessReadOutcome::Damaged;
        if (r <= 0) continue;
        const ssize_t n = ::read(reader.fd(), buffer.data(), buffer.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        last_output = Clock::now();
        if (!parser.feed(buffer.data(), size_t(n))) return AccessReadOutcome::Damaged;
    }
    // The stream has ended; the reader ends right after it.
    if (!reader.ended_well(idle_limit) || !parser.finish()) return AccessReadOutcome::Damaged;
    if (parser.file_fault() == AccessFileFault::NotAccess) return AccessReadOutcome::NotAccess;
    if (parser.file_fault() == AccessFileFault::NoCatalog) return AccessReadOutcome::NoCatalog;
    return AccessReadOutcome::Read;
}

} // namespace tally::tools
