#pragma once
#include "feedback/dialog_frame.h"

#include <QEventLoop>
#include <QObject>
#include <QString>

namespace tally::feedback {

// The yes/no question window. One object per question.
class QueryWindow : public QObject {
    Q_OBJECT
  public:
    QueryWindow();
    // Shows the question application-modal, raised and activated; returns
    // true for OK and false for Cancel or a close by the window system.
    bool show(const QString& message);
    QQuickWindow* window() const { return frame_.window(); }

  public slots:
    void on_yes_clicked();
    void on_no_clicked();

  private:
    DialogFrame frame_;
    QEventLoop loop_;
    bool res_ = false;
    QObject* btn_y_;
    QObject* btn_n_;
};

} // namespace tally::feedback
