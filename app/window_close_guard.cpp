/*
 * Installs an event filter on the main window that refuses a close while the backend is busy and
 * otherwise queues a quit of the application. The guard is the window's child, so it lives as long
 * as the window does.
 */
#include "app/window_close_guard.h"

#include "app/backend.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWindow>

namespace tally::app {

WindowCloseGuard::WindowCloseGuard(QWindow& window, const Backend& backend)
    : QObject(&window), backend_(backend)
{
    window.installEventFilter(this);
}

void WindowCloseGuard::install(QWindow& window, const Backend& backend)
{
    new WindowCloseGuard(window, backend);
}

bool WindowCloseGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Close || watched != parent()) return false;
    if (backend_.is_busy()) {
        event->ignore();
        Backend::refuse_while_busy();
        return true;
    }
    // The program ends as it always did, whatever other window is open.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    return false;
}

} // namespace tally::app
