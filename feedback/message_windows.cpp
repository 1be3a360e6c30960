#include "feedback/message_windows.h"

#include <QQuickWindow>

namespace tally::feedback {

namespace {
const QUrl message_box_file(QStringLiteral("qrc:/qml/Main/MessageBox.qml"));
const QString message_box_title = QStringLiteral("消息框");
} // namespace

BlockMessageWindow::BlockMessageWindow()
    : frame_(message_box_file, message_box_title), btn_y_(frame_.button("btnYes"))
{
    connect(btn_y_, SIGNAL(click()), this, SLOT(_close_window()));
}

void BlockMessageWindow::show(const QString& message)
{
    frame_.window()->setProperty("message", message);
    frame_.wait_modal(loop_, false);
}

void BlockMessageWindow::_close_window()
{
    frame_.window()->close();
    loop_.quit();
}

QmlBusyNotice::QmlBusyNotice() : frame_(message_box_file, message_box_title)
{
    frame_.button("btnYes")->setProperty("visible", false);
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
