#pragma once
#include "feedback/dialog_service.h"

#include <QList>
#include <QPointer>

namespace tally::feedback {

class OkWindow;

// The real windows: every call builds its window from the resource tree.
class QmlDialogService : public DialogService {
  public:
    void message(const QString& text) override;
    // One such message is on screen at a time: the same text again brings
    // the open one to the front.
    void message_without_waiting(const QString& text) override;
    void close_messages_without_waiting(const QString& text) override;
    bool question(const QString& text) override;
    std::unique_ptr<BusyNotice> busy_notice(const QString& first_text) override;
    std::unique_ptr<ProgressReporter> progress_window() override;
    void process_events() override;

  private:
    // The messages shown without waiting that are still on screen.
    QList<OkWindow*> open_unwaited() const;

    // Every message shown without waiting; each is released once closed.
    QList<QPointer<OkWindow>> unwaited_;
};

} // namespace tally::feedback
