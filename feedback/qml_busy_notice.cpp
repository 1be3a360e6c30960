#include "feedback/qml_busy_notice.h"

#include <QQuickWindow>

namespace tally::feedback {

QmlBusyNotice::QmlBusyNotice(const QString& first_text)
    : frame_(QUrl(QStringLiteral("qrc:/qml/Main/MessageBox.qml")), QStringLiteral("消息框"))
{
    frame_.button("btnYes")->setProperty("visible", false);
    // Set before the window is shown, so that its first frame shows the text.
    frame_.window()->setProperty("message", first_text);
    frame_.show_above_application_window();
}

void QmlBusyNotice::update_message(const QString& message)
{
    frame_.window()->setProperty("message", message);
}

void QmlBusyNotice::close()
{
    frame_.window()->close();
}

} // namespace tally::feedback
