#pragma once
// The dialogs every operation reports through. All of them go through the
// current DialogService (feedback/dialog_service.h), so processing code runs
// headless in tests.
#include "feedback/dialog_service.h"

#include <QString>

#include <memory>

namespace tally::feedback {

// Blocking message with an OK button; returns once it was acknowledged.
void show_messagewindow(const QString& message);
// The same operation under its second name.
void show_blockmessagewindow(const QString& message);
// The message with an OK button, returning at once; OK closes it later.
void show_messagewindow_without_waiting(const QString& message);
// Takes down the messages of that text shown without waiting that are still open.
void close_messagewindows_without_waiting(const QString& message);
// Blocking yes/no question; true for "确 定".
bool show_querywindow(const QString& message);
// Lets pending events run once; call it after every notice or progress update.
void process_events();

// The busy notice, on screen with its first text from construction until
// _close_window() or the end of its scope, whichever comes first: an
// operation that leaves by an exception still takes its notice down.
class MessageWindowWithoutButton {
  public:
    explicit MessageWindowWithoutButton(const QString& first_text);
    ~MessageWindowWithoutButton();
    MessageWindowWithoutButton(MessageWindowWithoutButton&&) noexcept;
    MessageWindowWithoutButton& operator=(MessageWindowWithoutButton&&) noexcept;

    // Replaces the text; does not process events.
    void update_message(const QString& message);
    // Closes the notice; later calls do nothing.
    void _close_window();

  private:
    std::unique_ptr<BusyNotice> notice_;
};

// The progress window, hidden until show() and closed at the end of its scope
// at the latest. The stop button only raises is_stop().
class ProgressWindow {
  public:
    ProgressWindow();
    ~ProgressWindow();
    ProgressWindow(ProgressWindow&&) noexcept;
    ProgressWindow& operator=(ProgressWindow&&) noexcept;

    void show();
    // percent is the fraction done (0 to 1); percent_string is shown as given.
    void update_progress(const QString& message, double percent, const QString& percent_string);
    void close();
    bool is_stop() const;

  private:
    std::unique_ptr<ProgressReporter> window_;
};

} // namespace tally::feedback
