#pragma once
#include "feedback/dialog_service.h"

namespace tally::feedback {

// The real windows: every call builds its window from the resource tree.
class QmlDialogService : public DialogService {
  public:
    void message(const QString& text) override;
    bool question(const QString& text) override;
    std::unique_ptr<BusyNotice> busy_notice() override;
    std::unique_ptr<ProgressReporter> progress_window() override;
    void process_events() override;
};

} // namespace tally::feedback
