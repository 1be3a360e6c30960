#pragma once
#include <functional>

namespace tally::feedback {

// The step callback for long engine statements run on the GUI thread: lets the
// windows repaint (timers and paint events; user input waits, so nothing can be
// started in the middle of a statement).
std::function<void()> ui_step_callback();
// Runs one such repaint step now.
void repaint_step();

// Runs CPU-bound work (sorting, checking a large file) on a worker thread
// while this thread keeps repainting; returns when it is done and passes its
// failure on. The work must not touch the user interface.
void run_beside_ui(const std::function<void()>& work);
// True on the thread of the application object (the GUI thread), when there is one.
bool on_ui_thread();

// Observes every repaint step (the benchmarks measure the longest gap).
void set_repaint_observer(std::function<void()> observer);

// The fixed pauses of the operations (e.g. half a second before a conversion
// starts), spent repainting. Benchmarks switch them off.
void fixed_pause(int milliseconds);
void set_fixed_pauses_enabled(bool enabled);
bool fixed_pauses_enabled();

} // namespace tally::feedback
