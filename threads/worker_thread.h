#pragma once
#include <functional>

namespace tally::threads {

// Runs `work` on a worker thread and calls `tick` on this thread about every
// 20 ms until it is done; returns then and passes a failure of the work on.
// When `tick` fails, `stop` is called (it must make the work end soon), the
// worker is joined and the tick's failure passed on.
void run_with_ticks(const std::function<void()>& work, const std::function<void()>& tick,
                    const std::function<void()>& stop = {});

} // namespace tally::threads
