#pragma once
#include "feedback/dialog_service.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tally::feedback {

// One thing the code under test showed or did through the dialog service.
struct DialogEvent {
    enum class Kind {
        Message,
        MessageWithoutWaiting,
        MessagesWithoutWaitingClosed,
        Question,
        NoticeOpened,
        NoticeText,
        NoticeClosed,
        ProgressOpened,
        ProgressShown,
        ProgressUpdate,
        ProgressClosed,
        ProcessEvents,
    };
    Kind kind = Kind::Message;
    int window = 0; // the notice or progress window, numbered from 1 per kind
    QString text;   // message, question, notice text or progress message
    double percent = 0;
    QString percent_string;
    bool answer = false; // the answer given to a question
};

// A headless dialog service for tests: records every message, answers every
// question from a queue and follows every busy notice and progress window.
class RecordingDialogService : public DialogService {
  public:
    // Answers for the coming questions, in order; once used up, questions get
    // default_answer.
    std::deque<bool> answers;
    bool default_answer = false;
    // A progress window reports is_stop() once this many updates were made on
    // it; -1 never.
    int stop_after_updates = -1;
    // Called inside message() while the caller waits, as a user acting during
    // a blocking message would.
    std::function<void(const QString&)> on_message;
    // Called inside process_events(), as a user pressing while the windows
    // answer input would.
    std::function<void()> on_process_events;

    void message(const QString& text) override;
    void message_without_waiting(const QString& text) override;
    // Recorded only when it takes down a message that is open: one shown
    // without waiting, with that text, and not closed yet.
    void close_messages_without_waiting(const QString& text) override;
    bool question(const QString& text) override;
    // The first text is recorded as the notice's first text event.
    std::unique_ptr<BusyNotice> busy_notice(const QString& first_text) override;
    std::unique_ptr<ProgressReporter> progress_window() override;
    void process_events() override;

    const std::vector<DialogEvent>& events() const { return events_; }
    std::vector<std::string> messages() const;
    std::vector<std::string> messages_without_waiting() const;
    std::vector<std::string> questions() const;
    // Every text set on any busy notice, in order.
    std::vector<std::string> notice_texts() const;
    std::vector<DialogEvent> progress_updates() const;
    // Busy notices and progress windows not closed yet.
    int open_windows() const { return open_windows_; }
    // The texts of the messages shown without waiting and not closed yet.
    const std::vector<QString>& open_messages_without_waiting() const { return unwaited_; }
    int process_events_calls() const;
    // One line per event, such as "message: 完成", "message without waiting:
    // 请稍候", "notice 1: 当前进度：读取",
    // "progress 1: 正在计算：A 0.5 50%", "messages without waiting closed:
    // 请稍候"; "process events" lines only on
    // request.
    std::vector<std::string> log(bool with_process_events = false) const;
    void clear();

  private:
    friend class RecordedNotice;
    friend class RecordedProgress;
    std::vector<DialogEvent> events_;
    int notices_ = 0;
    int progress_windows_ = 0;
    int open_windows_ = 0;
    std::vector<QString> unwaited_;
};

} // namespace tally::feedback
