#include "feedback/step_pump.h"

#include "threads/worker_thread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace tally::feedback {

namespace {
std::function<void()>& observer()
{
    static std::function<void()> o;
    return o;
}
bool pauses_enabled = true;
// Passes on the GUI thread's call stack.
int pass_depth = 0;

struct PassScope {
    PassScope() { ++pass_depth; }
    ~PassScope() { --pass_depth; }
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;
};
} // namespace

void run_event_pass()
{
    if (!QCoreApplication::instance()) return;
    // A pass that nothing woke up leaves the input that waits in the
    // platform's queue there (the X11 platform hands it on only when the
    // dispatcher was woken), so without the wake-up a click made during a
    // step would be answered only after it.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
    const PassScope scope;
    QCoreApplication::processEvents();
}

bool inside_event_pass()
{
    return pass_depth > 0;
}

void repaint_step()
{
    if (observer()) observer()();
    run_event_pass();
}

std::function<void()> ui_step_callback()
{
    return [] { repaint_step(); };
}

void run_beside_ui(const std::function<void()>& work)
{
    threads::run_with_ticks(work, repaint_step);
}

bool on_ui_thread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void set_repaint_observer(std::function<void()> o)
{
    observer() = std::move(o);
}

void set_fixed_pauses_enabled(bool enabled)
{
    pauses_enabled = enabled;
}

bool fixed_pauses_enabled()
{
    return pauses_enabled;
}

void fixed_pause(int milliseconds)
{
    if (!pauses_enabled || milliseconds <= 0) return;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        run_event_pass();
        QThread::msleep(10);
    }
}

} // namespace tally::feedback
