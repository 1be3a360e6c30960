#pragma once
#include "feedback/dialog_frame.h"
#include "feedback/dialog_service.h"

#include <QObject>
#include <QString>

namespace tally::feedback {

// The progress window: a text, a percentage text and a bar, with a Cancel
// button that only raises the stop flag. Not modal.
class QmlProgressWindow : public QObject, public ProgressReporter {
    Q_OBJECT
  public:
    QmlProgressWindow();
    void show() override;
    void update_progress(const QString& message, double percent, const QString& percent_string) override;
    bool is_stop() const override { return is_stop_; }
    void close() override;
    QQuickWindow* window() const { return frame_.window(); }

  public slots:
    void stop();

  private:
    bool is_stop_ = false;
    DialogFrame frame_;
    QObject* btn_n_;
};

} // namespace tally::feedback
