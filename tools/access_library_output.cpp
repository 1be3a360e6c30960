#include "tools/access_library_output.h"

#include "text/utf8_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string_view>
#include <unistd.h>

namespace tally::tools {

namespace {

constexpr size_t kKeptBytes = 4096; // of the text since the last look
constexpr size_t kLineBytes = 200;  // of the line that names the complaint

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The longest start of `s` that is valid UTF-8.
std::string valid_start(std::string s)
{
    if (const auto bad = text::find_invalid_utf8(s)) s.resize(size_t(*bad));
    return s;
}

// The first line that holds more than blanks, control characters as blanks.
std::string first_line(std::string_view text)
{
    while (!text.empty()) {
        const size_t end = text.find_first_of("\r\n");
        std::string line(trimmed(text.substr(0, end)));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        for (char& c : line)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
        line = valid_start(std::move(line));
        if (line.size() > kLineBytes) line = valid_start(line.substr(0, kLineBytes));
        line = std::string(trimmed(line));
        if (!line.empty()) return line;
    }
    return {};
}

} // namespace

LibraryOutput::LibraryOutput()
{
    int fds[2];
    // Non-blocking on both ends: a library that prints without end must not
    // stop the reader, and a look at the pipe must not wait.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    std::fflush(stdout);
    std::fflush(stderr);
    saved_stdout_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    saved_stderr_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (::dup2(fds[1], STDOUT_FILENO) < 0 || ::dup2(fds[1], STDERR_FILENO) < 0) {
        const int err = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::runtime_error(std::string("dup2: ") + std::strerror(err));
    }
    ::close(fds[1]);
    read_fd_ = fds[0];
    std::setvbuf(stdout, nullptr, _IONBF, 0);
}

LibraryOutput::~LibraryOutput()
{
    std::fflush(stdout);
    std::fflush(stderr);
    for (auto [saved, fd] :
         {std::pair{saved_stdout_, STDOUT_FILENO}, std::pair{saved_stderr_, STDERR_FILENO}}) {
        if (saved < 0) continue;
        ::dup2(saved, fd);
        ::close(saved);
    }
    ::close(read_fd_);
}

std::optional<std::string> LibraryOutput::take()
{
    std::string kept;
    bool any = false;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(read_fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        any = true;
        kept.append(buffer, std::min(size_t(n), kKeptBytes - std::min(kKeptBytes, kept.size())));
    }
    // A write that found the pipe full leaves the streams' error flags set.
    std::clearerr(stdout);
    std::clearerr(stderr);
    if (!any) return std::nullopt;
    return first_line(kept);
}

} // namespace tally::tools
