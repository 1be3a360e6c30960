/*
 * Keeps the Qt windows repainting while engine work or a fixed pause runs. Each repaint step first
 * calls the observer that is set, if any, and then processes pending events. Both the observer and
 * the pause switch are program-wide state read on every call.
 */
#include "engine/step_pump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace tally::engine {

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
    // With no QCoreApplication only the observer runs, so these helpers also work without a GUI.
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

StepCallback ui_step_callback()
{
    return [] { repaint_step(); };
}

void run_beside_ui(const std::function<void()>& work)
{
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr failure;
    // The worker captures these locals by reference, and the join below keeps them alive until it
    // ends.
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(m);
        done = true;
        cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(m);
    while (!done) {
        // The wait wakes on notify or after 20 ms, so repaints come about every 20 ms; done is
        // checked again after each wake.
        cv.wait_for(lock, std::chrono::milliseconds(20));
        if (done) break;
        // The lock is released during the repaint so the worker can set done without waiting for
        // it.
        lock.unlock();
        repaint_step();
        lock.lock();
    }
    lock.unlock();
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

void set_repaint_observer(std::function<void()> o) { observer() = std::move(o); }

void set_fixed_pauses_enabled(bool enabled) { pauses_enabled = enabled; }

void fixed_pause(int milliseconds)
{
    if (!pauses_enabled || milliseconds <= 0) return;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, int(milliseconds - timer.elapsed()));
        // The 10 ms sleep keeps the loop from spinning, so a 500 ms pause runs at most about 50
        // rounds.
        QThread::msleep(10);
    }
}

} // namespace tally::engine
