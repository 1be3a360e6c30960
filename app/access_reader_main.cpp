// tally_access_reader: reads one Access database for the program, which
// starts it beside itself (a damaged file may crash or hang the parsing
// library, and only this process goes down). Usage:
//   tally_access_reader --memory-limit BYTES -- DATABASE
// The tables go to standard output as an access stream; the program stops
// the reader when it falls silent or runs too long.
#include "tools/access_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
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

#ifdef TALLY_READER_ASAN
// AddressSanitizer reserves far more address space than any limit allows, so
// an instrumented reader is held to its resident size instead, and the
// library's leaks do not turn a sound read into a failure.
extern "C" const char* __asan_default_options()
{
    return "hard_rss_limit_mb=1024:detect_leaks=0";
}
#endif

int main(int argc, char** argv)
{
    if (argc != 5 || std::strcmp(argv[1], "--memory-limit") != 0 || std::strcmp(argv[3], "--") != 0) {
        std::fputs("usage: tally_access_reader --memory-limit BYTES -- DATABASE\n", stderr);
        return 2;
    }
    // Nothing of the program's but the stream: no file it has open.
    closefrom(3);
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
    try {
        tally::tools::send_access_database(argv[4], STDOUT_FILENO);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tally_access_reader: %s\n", e.what());
        return 1;
    }
    return 0;
}
