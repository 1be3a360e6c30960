// Races on purpose. The ThreadSanitizer step runs it with the environment of
// its other programs, and its test passes only on the race's report: so a
// build, option or suppression that keeps races from being reported fails
// the step instead of passing it.
#include <atomic>
#include <thread>

namespace {
int shared_count = 0;
// Relaxed, so it orders nothing for ThreadSanitizer (nor for the language):
// the two increments still race. It only keeps them apart in time, because
// ThreadSanitizer may miss two accesses that run at the same moment (it
// gives up such races for speed), which left this without a report about
// once in a few hundred runs on a busy machine.
std::atomic<bool> other_done{false};
} // namespace

int main()
{
    std::thread other([] {
        ++shared_count;
        other_done.store(true, std::memory_order_relaxed);
    });
    while (!other_done.load(std::memory_order_relaxed))
        std::this_thread::yield();
    ++shared_count;
    other.join();
    return shared_count == 2 ? 0 : 1;
}
