#include "feedback/qml_dialog_service.h"

#include "feedback/ok_window.h"
#include "feedback/qml_busy_notice.h"
#include "feedback/qml_progress_window.h"
#include "feedback/query_window.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QQuickWindow>

namespace tally::feedback {

void QmlDialogService::message(const QString& text)
{
    OkWindow::message(text)->show();
}

void QmlDialogService::message_without_waiting(const QString& text)
{
    if (unwaited_ && unwaited_->window()->isVisible() && unwaited_->window()->property("message") == text) {
        unwaited_->window()->raise();
        return;
    }
    std::unique_ptr<OkWindow> window = OkWindow::message(text);
    OkWindow* shown = window.get();
    // Released once it is closed, by its OK or by the window system.
    QObject::connect(shown->window(), &QWindow::visibleChanged, shown, [shown](bool visible) {
        if (!visible) shown->deleteLater();
    });
    shown->show_without_waiting();
    unwaited_ = window.release();
}

bool QmlDialogService::question(const QString& text)
{
    QueryWindow window;
    return window.show(text);
}

std::unique_ptr<BusyNotice> QmlDialogService::busy_notice(const QString& first_text)
{
    return std::make_unique<QmlBusyNotice>(first_text);
}

std::unique_ptr<ProgressReporter> QmlDialogService::progress_window()
{
    return std::make_unique<QmlProgressWindow>();
}

void QmlDialogService::process_events()
{
    // The repaint passes of a long step hold user input back in the platform's
    // queue. A pass that nothing woke up leaves it there (the X11 platform
    // hands it on only when the dispatcher was woken), so without the wake-up
    // a click made during a step is never delivered.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
    QCoreApplication::processEvents();
}

} // namespace tally::feedback
