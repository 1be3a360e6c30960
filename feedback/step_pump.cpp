#include "feedback/step_pump.h"

#include "threads/worker_thread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

namespace tally::feedback {

namespace {
std::function<void()>& observer()
{
    static std::function<void()> o;
    return o;
}
bool pauses_enabled = true;
} // namespace

void repaint_step()
{
    if (observer()) observer()();
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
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
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, int(milliseconds - timer.elapsed()));
        QThread::msleep(10);
    }
}

} // namespace tally::feedback
