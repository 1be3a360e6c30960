#include "feedback/query_window.h"

#include <QQuickWindow>

namespace tally::feedback {

// The question window imports the controls by their folder URL, so its
// engine needs no import path.
QueryWindow::QueryWindow()
    : frame_(QUrl(QStringLiteral("qrc:/qml/Main/QueryWindow.qml")), QStringLiteral("询问框"),
             DialogFrame::Imports::None),
      btn_y_(frame_.button("btnYes")), btn_n_(frame_.button("btnNo"))
{
    connect(btn_y_, SIGNAL(click()), this, SLOT(on_yes_clicked()));
    connect(btn_n_, SIGNAL(click()), this, SLOT(on_no_clicked()));
}

bool QueryWindow::show(const QString& message)
{
    res_ = false;
    frame_.window()->setProperty("message", message);
    frame_.wait_modal(loop_, true);
    return res_;
}

// The answer is stored before the window closes, because closing ends the wait.
void QueryWindow::on_yes_clicked()
{
    res_ = true;
    frame_.window()->close();
    loop_.quit();
}

void QueryWindow::on_no_clicked()
{
    res_ = false;
    frame_.window()->close();
    loop_.quit();
}

} // namespace tally::feedback
