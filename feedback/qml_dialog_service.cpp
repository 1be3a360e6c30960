#include "feedback/qml_dialog_service.h"

#include "feedback/ok_window.h"
#include "feedback/qml_busy_notice.h"
#include "feedback/qml_progress_window.h"
#include "feedback/query_window.h"
#include "feedback/step_pump.h"

#include <QQuickWindow>

namespace tally::feedback {

void QmlDialogService::message(const QString& text)
{
    // Asked for while work further down the stack answers input (a list
    // slot's message during an operation): waiting here would hold that work.
    if (inside_event_pass()) {
        message_without_waiting(text);
        return;
    }
    OkWindow::message(text)->show();
}

QList<OkWindow*> QmlDialogService::open_unwaited() const
{
    QList<OkWindow*> open;
    for (const QPointer<OkWindow>& w : unwaited_)
        if (w && w->window()->isVisible()) open << w.data();
    return open;
}

void QmlDialogService::message_without_waiting(const QString& text)
{
    for (OkWindow* open : open_unwaited())
        if (open->window()->property("message") == text) {
            open->window()->raise();
            return;
        }
    unwaited_.removeAll(nullptr);
    std::unique_ptr<OkWindow> window = OkWindow::message(text);
    OkWindow* shown = window.get();
    // Released once it is closed, by its OK, by the window system or by
    // close_messages_without_waiting().
    QObject::connect(shown->window(), &QWindow::visibleChanged, shown, [shown](bool visible) {
        if (!visible) shown->deleteLater();
    });
    shown->show_without_waiting();
    unwaited_ << window.release();
}

void QmlDialogService::close_messages_without_waiting(const QString& text)
{
    for (OkWindow* open : open_unwaited())
        if (open->window()->property("message") == text) open->_close_window();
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
    run_event_pass();
}

} // namespace tally::feedback
