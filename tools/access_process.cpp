/*
 * Runs the Access reader program as a child process and passes the records it streams back to a
 * sink, counting the file as damaged when the child hangs, crashes or sends too much.
 * read_access_file sizes the time, memory and stream bounds from the file's size, starts a Reader
 * and polls its records pipe, feeding each chunk to an AccessStreamParser until the pipe closes.
 * It then waits for the child's exit status and combines it with the parser's verdict into an
 * outcome. The program path and the limits are process-wide values that tests may replace before a
 * read.
 */
#include "tools/access_process.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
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

// Empty until set_access_reader_program stores a path, which then wins over the path beside the
// executable.
std::optional<fs::path>& program_override()
{
    static std::optional<fs::path> p;
    return p;
}

// Holds the defaults of AccessReaderLimits until set_access_reader_limits replaces them;
// read_access_file copies them once per call.
AccessReaderLimits& limits_store()
{
    static AccessReaderLimits l;
    return l;
}

using Clock = std::chrono::steady_clock;

constexpr int kRecordsFd = 3;

// The reader process: killed and reaped when it is dropped before its end.
// It is always reaped before the thread that started it returns, which
// matters because its death signal follows that thread, not the process.
class Reader {
  public:
    // Starts the program with standard input and output on /dev/null, standard error inherited and
    // the pipe's write end as descriptor 3; the parent keeps only the read end.
    Reader(const fs::path& program, const fs::path& file, uint64_t memory_limit)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        // The records go to the reader's descriptor 3; a write end that is 3
        // already would keep its close-on-exec flag through the dup2.
        if (fds[1] == kRecordsFd) {
            // The lowest free number from 4 up; the old descriptor 3 is closed even when this
            // fails.
            const int moved = ::fcntl(fds[1], F_DUPFD_CLOEXEC, kRecordsFd + 1);
            ::close(fds[1]);
            fds[1] = moved;
            if (moved < 0) {
                ::close(fds[0]);
                throw std::runtime_error(std::string("fcntl: ") + std::strerror(errno));
            }
        }
        read_fd_ = fds[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // The reader keeps what the parsing library prints to itself; its
        // own errors go to the program's standard error.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], kRecordsFd);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        // The child starts with no blocked signals and every signal at its default action,
        // whatever the parent has set.
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        // With a limit of 2147483648 the child gets: program --memory-limit 2147483648 -- file,
        // where "--" keeps a file name that starts with '-' from being taken as an option.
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
    // A child still running when the Reader goes is killed and waited for, so none is left behind.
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

    // Waits up to `wait` for the reader to end by itself; its exit status,
    // nullopt when it died of a signal or had to be stopped.
    std::optional<int> exit_status(std::chrono::milliseconds wait)
    {
        const auto until = Clock::now() + wait;
        int status = 0;
        for (;;) {
            // Checks without blocking every 5 ms, so that the deadline can be tested between
            // tries.
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) break;
            // Any error other than an interrupted call means the child cannot be waited for; pid_
            // is dropped so that the destructor sends no kill.
            if (r < 0 && errno != EINTR) {
                pid_ = -1;
                return std::nullopt;
            }
            if (Clock::now() >= until) {
                ::kill(pid_, SIGKILL);
                reap();
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid_ = -1;
        if (!WIFEXITED(status)) return std::nullopt;
        return WEXITSTATUS(status);
    }

  private:
    void reap()
    {
        int status = 0;
        // Retries only after an interrupted call; any other error ends the wait.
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
        // Without a Qt application the executable's path comes from /proc/self/exe; if that fails,
        // dir stays empty and the bare program name is returned.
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

AccessStreamBounds access_stream_bounds(uint64_t file_bytes, const AccessReaderLimits& limits)
{
    AccessStreamBounds bounds;
    bounds.bytes_value = std::min(bounds.bytes_value, file_bytes);
    // For a 10485760-byte file a row may take 3 × 10485760 + 1048576 = 32505856 bytes, and with
    // the default limits the whole stream may take 64 × 10485760 + 16777216 = 687865856 bytes.
    bounds.record = 3 * file_bytes + (1u << 20);
    bounds.total = limits.output_per_file_byte * file_bytes + limits.output_base_bytes;
    return bounds;
}

AccessReadResult read_access_file(const fs::path& file, const AccessTableSink& sink)
{
    const AccessReaderLimits limits = access_reader_limits();
    std::error_code ec;
    const uint64_t size = fs::file_size(file, ec);
    // A size that cannot be read counts as zero, so every bound falls to its base.
    const uint64_t file_bytes = ec ? 0 : size;
    const auto start = Clock::now();
    // With the defaults, a 300 MB file gets 120000 + 300 × 2000 = 720000 ms in all; a file under 1
    // MB adds nothing to the base.
    const auto total_limit =
        std::chrono::milliseconds(limits.total_base_ms + int64_t(file_bytes >> 20) * limits.total_ms_per_mb);
    const auto idle_limit = std::chrono::milliseconds(limits.idle_ms);
    const AccessReadResult damaged{AccessReadOutcome::Damaged, std::nullopt};

    AccessStreamParser parser(sink, access_stream_bounds(file_bytes, limits));
    // Declared after the parser, the Reader is destroyed first on every return, so the child is
    // stopped before the parser goes.
    Reader reader(access_reader_program(), file,
                  limits.memory_base_bytes + limits.memory_per_file_byte * file_bytes);
    auto last_output = start;
    std::vector<char> buffer(256u << 10);
    for (;;) {
        const auto now = Clock::now();
        // Whichever comes first: the idle limit counted from the last chunk, or the total counted
        // from the start.
        const auto until = std::min(last_output + idle_limit, start + total_limit);
        if (now >= until) return damaged; // the reader is stopped on return
        // The extra millisecond keeps a rounded-down wait from waking just short of the deadline;
        // a single poll waits at most one second.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
        pollfd p{reader.fd(), POLLIN, 0};
        const int r = ::poll(&p, 1, int(std::min<int64_t>(wait, 1000)));
        if (r < 0 && errno != EINTR) return damaged;
        // A timeout or an interrupted poll goes back to check the deadline again.
        if (r <= 0) continue;
        const ssize_t n = ::read(reader.fd(), buffer.data(), buffer.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // End of file (zero bytes) or a read error ends the stream.
        if (n <= 0) break;
        last_output = Clock::now();
        if (!parser.feed(buffer.data(), size_t(n))) return damaged;
    }
    // The stream has ended; the reader ends right after it.
    const std::optional<int> status = reader.exit_status(idle_limit);
    // A nullopt status never equals 0, so a child that was stopped or killed by a signal also
    // makes the file damaged.
    if (status != 0 || !parser.finish()) return {AccessReadOutcome::Damaged, status};
    // The file fault that the reader reported counts only after a clean exit and a finished
    // stream.
    if (parser.file_fault() == AccessFileFault::NotAccess) return {AccessReadOutcome::NotAccess, status};
    if (parser.file_fault() == AccessFileFault::NoCatalog) return {AccessReadOutcome::NoCatalog, status};
    if (parser.file_fault() == AccessFileFault::Damaged) return {AccessReadOutcome::Damaged, status};
    return {AccessReadOutcome::Read, status};
}

} // namespace tally::tools
