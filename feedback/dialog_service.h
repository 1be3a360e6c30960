#pragma once
#include <QString>

#include <memory>

namespace tally::feedback {

// A busy notice on screen: shown with its first text when it is created,
// closed by close() or at destruction at the latest.
class BusyNotice {
  public:
    virtual ~BusyNotice() = default;
    virtual void update_message(const QString& message) = 0;
    virtual void close() = 0;
};

// A progress window: hidden when it is created, shown by show(); its stop
// button only raises a flag.
class ProgressReporter {
  public:
    virtual ~ProgressReporter() = default;
    virtual void show() = 0;
    virtual void update_progress(const QString& message, double percent, const QString& percent_string) = 0;
    virtual bool is_stop() const = 0;
    virtual void close() = 0;
};

// Everything processing code shows to the user goes through one service, so
// that the same code runs with real windows or headless in tests.
class DialogService {
  public:
    virtual ~DialogService() = default;
    // Blocks until the user has acknowledged the message.
    virtual void message(const QString& text) = 0;
    // Shows the message and returns at once: the caller goes on while it is
    // on screen, and its OK closes it.
    virtual void message_without_waiting(const QString& text) = 0;
    // Takes down every message shown without waiting that shows this text
    // and is still on screen (the refusals of an operation that has ended).
    virtual void close_messages_without_waiting(const QString& text) = 0;
    // Blocks until the user has answered; true for yes.
    virtual bool question(const QString& text) = 0;
    virtual std::unique_ptr<BusyNotice> busy_notice(const QString& first_text) = 0;
    virtual std::unique_ptr<ProgressReporter> progress_window() = 0;
    // Lets pending events run once (repaint, deliver clicks).
    virtual void process_events() = 0;
};

// The service in use: the one set last, else the real windows.
DialogService& dialog_service();
// nullptr restores the real windows. The caller keeps ownership.
void set_dialog_service(DialogService* service);

// Installs a service for the lifetime of a scope and restores the previous one.
class ScopedDialogService {
  public:
    explicit ScopedDialogService(DialogService& service);
    ~ScopedDialogService();
    ScopedDialogService(const ScopedDialogService&) = delete;
    ScopedDialogService& operator=(const ScopedDialogService&) = delete;

  private:
    DialogService* previous_;
};

} // namespace tally::feedback
