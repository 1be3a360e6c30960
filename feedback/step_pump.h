#pragma once
#include <functional>

namespace tally::feedback {

// The step callback for long engine statements run on the GUI thread: lets the
// windows repaint and answer input, so that a press during a long step is
// answered at once (an action press is refused while an operation runs).
std::function<void()> ui_step_callback();
// Runs one such repaint step now.
void repaint_step();
// One pass of the event loop: repaints, timers and user input waiting in the
// platform's queue.
void run_event_pass();
// True while such a pass runs: whatever it calls answers input that came
// during work further down the call stack, which must go on meanwhile.
bool inside_event_pass();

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
