#include "feedback/qml_dialog_service.h"

#include "feedback/message_windows.h"
#include "feedback/qml_progress_window.h"
#include "feedback/query_window.h"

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
    QCoreApplication::processEvents();
}

} // namespace tally::feedback
