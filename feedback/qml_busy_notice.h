#pragma once
#include "feedback/dialog_frame.h"
#include "feedback/dialog_service.h"

#include <QString>

namespace tally::feedback {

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
