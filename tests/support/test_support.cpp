/*
 * Implements the shared test helpers: file reading and writing, fixture lookup, folder listing,
 * waiting while the event loop runs, and running python in a child process whose output and errors
 * are captured.
 */
#include "support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace tally::test {

// dir_ is declared before root_, so the temporary folder exists when its path is taken here.
TempDir::TempDir() : root_(std::filesystem::path(dir_.path().toStdString())) {}

std::string read_file(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    // A missing file throws, so a test cannot mistake it for an empty one.
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::filesystem::path& p, const std::string& bytes)
{
    // Parent folders are created first, so nested paths need no setup; the stream is checked after
    // writing, so both a failed open and a failed write throw.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::filesystem::path fixture(const std::string& rel)
{
    const char* root = std::getenv("TALLY_TEST_FIXTURES");
    // TALLY_TEST_FIXTURES overrides the root; otherwise the path is relative to the working
    // directory.
    return std::filesystem::path(root ? root : "tests/fixtures") / std::filesystem::u8path(rel);
}

std::vector<std::string> file_names(const std::filesystem::path& folder)
{
    std::vector<std::string> out;
    // Without this check directory_iterator would throw on a missing folder.
    if (!std::filesystem::exists(folder)) return out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

bool wait_until(const std::function<bool()>& cond, int timeout_ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!cond()) {
        // The condition is checked before the clock, so a condition that already holds returns
        // true even with a timeout of 0.
        if (clock.elapsed() > timeout_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // What is awaited may come from another process, without an event.
        QThread::msleep(1);
    }
    return true;
}

// Started with fork and exec, which ThreadSanitizer follows: QProcess
// starts its child with vfork semantics, after which the sanitizer reports
// races between accesses that the start of a later thread orders.
PythonRun run_python(const std::string& script, const std::vector<std::string>& args)
{
    std::vector<std::string> argv_text{"/usr/bin/python3", "-c", script};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2], err[2];
    PythonRun run;
    // On a pipe or fork failure the run comes back with status -1 and no output. O_CLOEXEC keeps
    // stray descriptors out of python; dup2 clears that flag on 1 and 2.
    if (::pipe2(out, O_CLOEXEC) != 0) return run;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return run;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent closed its write ends first, so each read sees end of file once the child exits.
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        return run;
    }
    // Both pipes are read as they fill, so that neither blocks the child.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&run.output, &run.errors};
    QElapsedTimer clock;
    clock.start();
    int open_pipes = 2;
    bool timed_out = false;
    while (open_pipes > 0) {
        // After 120 seconds the child is killed and the status stays -1.
        if (clock.elapsed() > 120000) {
            timed_out = true;
            break;
        }
        if (::poll(fds, 2, 1000) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            // A closed pipe's fd is -1, which poll skips; a hang-up makes read return 0, which
            // closes the pipe.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[65536];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    for (const pollfd& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    if (timed_out) ::kill(pid, SIGKILL);
    int status = 0;
    // Reaps the child, retrying when a signal interrupts the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal leaves the status at -1.
    if (!timed_out && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

bool python_has_module(const std::string& module)
{
    return run_python("import " + module).status == 0;
}

} // namespace tally::test
