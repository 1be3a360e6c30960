#include "engine/memory_limit.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <unistd.h>

namespace tally::engine {

namespace {

constexpr uint64_t kGiB = 1ull << 30;

// An auditor's machine of 8 to 16 GB runs the program beside a desktop and
// an office suite, and a year of a large hospital (about 100 M charge rows)
// must still run every check within 2 GB. So the engine holds at most 1 GiB
// and spills the rest of its work to its temporary folder; what it allocates
// outside its limit (file readers and writers, each thread's buffers) and the
// program itself take up to about as much again.
constexpr uint64_t kOperationBytes = kGiB;
constexpr uint64_t kFullShareMachine = 8 * kGiB;

std::atomic<uint64_t> chosen_limit{0};
std::atomic<int> thread_cap{0};

} // namespace

uint64_t machine_memory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page <= 0) return kFullShareMachine;
    return uint64_t(pages) * uint64_t(page);
}

uint64_t machine_share(uint64_t full, uint64_t machine_bytes)
{
    if (machine_bytes >= kFullShareMachine) return full;
    // full * machine / 8 GiB, without overflow for any full below 2^34.
    return full / 1024 * (machine_bytes / (kFullShareMachine / 1024));
}

uint64_t operation_memory_limit()
{
    const uint64_t chosen = chosen_limit.load();
    return chosen ? chosen : machine_share(kOperationBytes, machine_memory());
}

void set_operation_memory_limit(uint64_t bytes)
{
    chosen_limit = bytes;
}

int threads_within(uint64_t limit_bytes)
{
    // Each thread keeps hash tables and read and write buffers of its own;
    // with less room than this per thread the engine fails for want of
    // memory instead of spilling.
    constexpr uint64_t kPerThread = 128ull << 20;
    int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    if (const int cap = thread_cap.load(); cap > 0) cores = std::min(cores, cap);
    return int(std::clamp<uint64_t>(limit_bytes / kPerThread, 1, uint64_t(cores)));
}

void set_engine_thread_cap(int threads)
{
    thread_cap = std::max(0, threads);
}

} // namespace tally::engine
