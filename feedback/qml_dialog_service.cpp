#include "feedback/qml_dialog_service.h"

#include "feedback/message_windows.h"
#include "feedback/qml_progress_window.h"
#include "feedback/query_window.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

namespace tally::feedback {

void QmlDialogService::message(const QString& text)
{
    BlockMessageWindow window;
    window.show(text);
}

bool QmlDialogService::question(const QString& text)
{
    QueryWindow window;
    return window.show(text);
}

std::unique_ptr<BusyNotice> QmlDialogService::busy_notice()
{
    return std::make_unique<QmlBusyNotice>();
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
