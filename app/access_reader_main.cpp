// tally_access_reader: reads one Access database for the program, which
// starts it beside itself (a damaged file may crash or hang the parsing
// library, and only this process goes down). Usage:
//   tally_access_reader --memory-limit BYTES -- DATABASE
// The tables go to descriptor 3 as an access stream. What the parsing library
// prints on standard output and error is kept apart from it and read as its
// complaints; the reader's own errors go to the standard error it was given.
// The program stops the reader when it falls silent or runs too long.
#include "tools/access_library_output.h"
#include "tools/access_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALLY_READER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TALLY_READER_ASAN 1
#endif

namespace {

constexpr int kRecordsFd = 3;

} // namespace

#ifdef TALLY_READER_ASAN
#include <dlfcn.h>
#include <execinfo.h>
#include <mdbtools.h>
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>

// AddressSanitizer reserves far more address space than any limit allows, so
// an instrumented reader is held to its resident size instead, and the
// library's leaks do not turn a sound read into a failure. The parsing
// library crashes on some damaged files: such a crash stays a plain signal,
// a damaged file as without the sanitizer, and so does a request for more
// memory than there is.
extern "C" const char* __asan_default_options()
{
    return "hard_rss_limit_mb=1024:detect_leaks=0:allocator_may_return_null=1:"
           "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
}

namespace {

const void* library_base = nullptr;

// Whether the parsing library is on the stack: a memory error that the
// sanitizer finds in a call it makes (to iconv, memcpy, free ...) is a
// damaged file too.
bool in_library()
{
    void* frames[256];
    const int n = backtrace(frames, 256);
    for (int i = 0; i < n; ++i) {
        Dl_info info;
        if (dladdr(frames[i], &info) && info.dli_fbase == library_base) return true;
    }
    return false;
}

// A memory error in the reader's own code ends it with a status of its own.
void on_sanitizer_death()
{
    if (__asan_report_present() && !in_library()) _exit(tally::tools::kAccessReaderMemoryErrorStatus);
}

void watch_memory_errors(int report_fd)
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&mdb_open), &info)) library_base = info.dli_fbase;
    // The first call loads the unwinder, which must not happen while dying.
    void* frame[1];
    backtrace(frame, 1);
    __sanitizer_set_report_fd(reinterpret_cast<void*>(intptr_t(report_fd)));
    __sanitizer_set_death_callback(on_sanitizer_death);
}

} // namespace
#endif

int main(int argc, char** argv)
{
    if (argc != 5 || std::strcmp(argv[1], "--memory-limit") != 0 || std::strcmp(argv[3], "--") != 0 ||
        ::fcntl(kRecordsFd, F_GETFD) < 0) {
        std::fputs("usage: tally_access_reader --memory-limit BYTES -- DATABASE (records on descriptor 3)\n",
                   stderr);
        return 2;
    }
    // Nothing of the program's but the stream: no file it has open.
    closefrom(kRecordsFd + 1);
    // Ends with the program that started it, even if that one is killed.
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) return 3;
#ifndef TALLY_READER_ASAN
    const unsigned long long limit = std::strtoull(argv[2], nullptr, 10);
    if (limit > 0) {
        const rlimit r{rlim_t(limit), rlim_t(limit)};
        if (setrlimit(RLIMIT_AS, &r) != 0) return 4;
    }
#endif
    // The reader's own errors keep the standard error it was given.
    FILE* errors = fdopen(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, kRecordsFd + 1), "w");
    if (!errors) return 1;
#ifdef TALLY_READER_ASAN
    watch_memory_errors(fileno(errors));
#endif
    try {
        tally::tools::LibraryOutput library;
        tally::tools::send_access_database(argv[4], kRecordsFd, library);
    } catch (const std::exception& e) {
        std::fprintf(errors, "tally_access_reader: %s\n", e.what());
        return 1;
    }
    return 0;
}
