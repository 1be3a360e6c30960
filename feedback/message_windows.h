#pragma once
#include "feedback/dialog_frame.h"
#include "feedback/dialog_service.h"

#include <QEventLoop>
#include <QObject>
#include <QString>

namespace tally::feedback {

// The blocking message window: one text and an OK button. One object per
// message.
class BlockMessageWindow : public QObject {
    Q_OBJECT
  public:
    BlockMessageWindow();
    // Shows the text application-modal and returns once OK was pressed (or the
    // window system closed the window).
    void show(const QString& message);
    // Shows the text without modality, off the windows of a running
    // operation, and returns at once; OK closes it.
    void show_without_waiting(const QString& message);
    QQuickWindow* window() const { return frame_.window(); }

  public slots:
    void _close_window();

  private:
    DialogFrame frame_;
    QEventLoop loop_;
    QObject* btn_y_;
};

// The busy notice: the message window without its button, shown with its
// first text at construction and not modal. The caller processes events after
// each change.
class QmlBusyNotice : public BusyNotice {
  public:
    explicit QmlBusyNotice(const QString& first_text);
    void update_message(const QString& message) override;
    void close() override;
    QQuickWindow* window() const { return frame_.window(); }

  private:
    DialogFrame frame_;
};

} // namespace tally::feedback
