#pragma once
#include "engine/connection.h"

#include <functional>

namespace tally::engine {

// The step callback for long engine statements run on the GUI thread: lets the
// windows repaint (timers and paint events; user input waits, so nothing can be
// started in the middle of a statement).
StepCallback ui_step_callback();
// Runs one such repaint step now.
void repaint_step();

// Observes every repaint step (the benchmarks measure the longest gap).
void set_repaint_observer(std::function<void()> observer);

// The fixed pauses of the operations (e.g. half a second before a conversion
// starts), spent repainting. Benchmarks switch them off.
void fixed_pause(int milliseconds);
void set_fixed_pauses_enabled(bool enabled);

} // namespace tally::engine
