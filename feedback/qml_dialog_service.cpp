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
    run_event_pass();
}

} // namespace tally::feedback
