/*
 * Implements the recording dialog service by adding one DialogEvent per call to a single ordered
 * list, which every query method later filters or formats. Busy notices and progress windows are
 * objects that hold a reference back to the service. They write their own open, text, update and
 * close events into that list and adjust its open-window count, so the service must outlive them.
 * Questions take answers from the front of the queue before falling back to the default. Messages
 * shown without waiting are also tracked on their own, so that closing them is recorded only when
 * one was open.
 */
#include "support/recording_dialog_service.h"

#include <algorithm>

namespace tally::feedback {

namespace {

// Sets only the fields every kind shares; percent, percent string and answer keep their defaults
// unless the caller fills them in.
DialogEvent event(DialogEvent::Kind kind, int window = 0, const QString& text = {})
{
    DialogEvent e;
    e.kind = kind;
    e.window = window;
    e.text = text;
    return e;
}

DialogEvent progress_event(int window, const QString& message, double percent, const QString& percent_string)
{
    DialogEvent e = event(DialogEvent::Kind::ProgressUpdate, window, message);
    e.percent = percent;
    e.percent_string = percent_string;
    return e;
}

} // namespace

class RecordedNotice : public BusyNotice {
  public:
    // The first text is recorded as an ordinary text event, so notice_texts() lists it together
    // with later updates.
    RecordedNotice(RecordingDialogService& s, int id, const QString& first_text) : s_(s), id_(id)
    {
        ++s_.open_windows_;
        s_.events_.push_back(event(DialogEvent::Kind::NoticeOpened, id_));
        s_.events_.push_back(event(DialogEvent::Kind::NoticeText, id_, first_text));
    }
    // Dropping the pointer without calling close() still records the close and lowers the
    // open-window count.
    ~RecordedNotice() override { close(); }
    void update_message(const QString& message) override
    {
        // Text sent after close is not recorded, so the log never shows updates on a window that
        // is gone.
        if (!closed_) s_.events_.push_back(event(DialogEvent::Kind::NoticeText, id_, message));
    }
    void close() override
    {
        // The flag makes closing happen once: an explicit close followed by the destructor lowers
        // open_windows_ once and records one closed event.
        if (closed_) return;
        closed_ = true;
        --s_.open_windows_;
        s_.events_.push_back(event(DialogEvent::Kind::NoticeClosed, id_));
    }

  private:
    RecordingDialogService& s_;
    int id_;
    bool closed_ = false;
};

class RecordedProgress : public ProgressReporter {
  public:
    RecordedProgress(RecordingDialogService& s, int id) : s_(s), id_(id)
    {
        ++s_.open_windows_;
        s_.events_.push_back(event(DialogEvent::Kind::ProgressOpened, id_));
    }
    ~RecordedProgress() override { close(); }
    void show() override { s_.events_.push_back(event(DialogEvent::Kind::ProgressShown, id_)); }
    void update_progress(const QString& message, double percent, const QString& percent_string) override
    {
        // Updates are counted per window, so each window reaches the stop threshold on its own.
        ++updates_;
        s_.events_.push_back(progress_event(id_, message, percent, percent_string));
    }
    // With stop_after_updates 2, is_stop() is false after one update and true from the second on;
    // with 0 it is true before any update; with -1 it is never true.
    bool is_stop() const override { return s_.stop_after_updates >= 0 && updates_ >= s_.stop_after_updates; }
    void close() override
    {
        if (closed_) return;
        closed_ = true;
        --s_.open_windows_;
        s_.events_.push_back(event(DialogEvent::Kind::ProgressClosed, id_));
    }

  private:
    RecordingDialogService& s_;
    int id_;
    int updates_ = 0;
    bool closed_ = false;
};

void RecordingDialogService::message(const QString& text)
{
    // The callback runs after the event is recorded, so whatever it causes appears after the
    // message in the log.
    events_.push_back(event(DialogEvent::Kind::Message, 0, text));
    if (on_message) on_message(text);
}

void RecordingDialogService::message_without_waiting(const QString& text)
{
    events_.push_back(event(DialogEvent::Kind::MessageWithoutWaiting, 0, text));
    unwaited_.push_back(text);
}

void RecordingDialogService::close_messages_without_waiting(const QString& text)
{
    // Every open entry with this text is removed, even several, but only one closed event is
    // recorded, and none when no entry matched.
    const auto before = unwaited_.size();
    unwaited_.erase(std::remove(unwaited_.begin(), unwaited_.end(), text), unwaited_.end());
    if (unwaited_.size() != before)
        events_.push_back(event(DialogEvent::Kind::MessagesWithoutWaitingClosed, 0, text));
}

bool RecordingDialogService::question(const QString& text)
{
    // Each question uses up one queued answer, in order; once the queue is empty every question
    // gets default_answer.
    bool answer = default_answer;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    DialogEvent e = event(DialogEvent::Kind::Question, 0, text);
    // The answer is stored so that log() can show "-> yes" or "-> no".
    e.answer = answer;
    events_.push_back(e);
    return answer;
}

std::unique_ptr<BusyNotice> RecordingDialogService::busy_notice(const QString& first_text)
{
    // The pre-increment numbers notices from 1; progress windows use their own counter, so "notice
    // 1" and "progress 1" can both exist.
    return std::make_unique<RecordedNotice>(*this, ++notices_, first_text);
}

std::unique_ptr<ProgressReporter> RecordingDialogService::progress_window()
{
    return std::make_unique<RecordedProgress>(*this, ++progress_windows_);
}

void RecordingDialogService::process_events()
{
    // Recorded before the callback runs, as in message().
    events_.push_back(event(DialogEvent::Kind::ProcessEvents));
    if (on_process_events) on_process_events();
}

namespace {

// toStdString() gives UTF-8, so Chinese texts compare equal to UTF-8 literals in tests.
std::vector<std::string> texts_of(const std::vector<DialogEvent>& events, DialogEvent::Kind kind)
{
    std::vector<std::string> out;
    for (const DialogEvent& e : events)
        if (e.kind == kind) out.push_back(e.text.toStdString());
    return out;
}

} // namespace

std::vector<std::string> RecordingDialogService::messages() const
{
    return texts_of(events_, DialogEvent::Kind::Message);
}

std::vector<std::string> RecordingDialogService::messages_without_waiting() const
{
    return texts_of(events_, DialogEvent::Kind::MessageWithoutWaiting);
}

std::vector<std::string> RecordingDialogService::questions() const
{
    return texts_of(events_, DialogEvent::Kind::Question);
}

std::vector<std::string> RecordingDialogService::notice_texts() const
{
    return texts_of(events_, DialogEvent::Kind::NoticeText);
}

std::vector<DialogEvent> RecordingDialogService::progress_updates() const
{
    std::vector<DialogEvent> out;
    for (const DialogEvent& e : events_)
        if (e.kind == DialogEvent::Kind::ProgressUpdate) out.push_back(e);
    return out;
}

namespace {

int count_of(const std::vector<DialogEvent>& events, DialogEvent::Kind kind)
{
    int n = 0;
    for (const DialogEvent& e : events)
        if (e.kind == kind) ++n;
    return n;
}

} // namespace

int RecordingDialogService::process_events_calls() const
{
    return count_of(events_, DialogEvent::Kind::ProcessEvents);
}

// ProcessEvents events are always stored and counted, but they appear in this log only when asked
// for.
std::vector<std::string> RecordingDialogService::log(bool with_process_events) const
{
    std::vector<std::string> out;
    for (const DialogEvent& e : events_) {
        const std::string id = std::to_string(e.window);
        const std::string text = e.text.toStdString();
        switch (e.kind) {
        case DialogEvent::Kind::Message:
            out.push_back("message: " + text);
            break;
        case DialogEvent::Kind::MessageWithoutWaiting:
            out.push_back("message without waiting: " + text);
            break;
        case DialogEvent::Kind::MessagesWithoutWaitingClosed:
            out.push_back("messages without waiting closed: " + text);
            break;
        case DialogEvent::Kind::Question:
            out.push_back("question: " + text + (e.answer ? " -> yes" : " -> no"));
            break;
        case DialogEvent::Kind::NoticeOpened:
            out.push_back("notice " + id + " open");
            break;
        case DialogEvent::Kind::NoticeText:
            out.push_back("notice " + id + ": " + text);
            break;
        case DialogEvent::Kind::NoticeClosed:
            out.push_back("notice " + id + " closed");
            break;
        case DialogEvent::Kind::ProgressOpened:
            out.push_back("progress " + id + " open");
            break;
        case DialogEvent::Kind::ProgressShown:
            out.push_back("progress " + id + " shown");
            break;
        case DialogEvent::Kind::ProgressUpdate:
            // Message "正在计算：A" with percent 0.5 and percent string "50%" gives "progress 1: 正在计算：A
            // 0.5 50%"; QString::number prints 0.5 as "0.5".
            out.push_back("progress " + id + ": " + text + " " + QString::number(e.percent).toStdString() +
                          " " + e.percent_string.toStdString());
            break;
        case DialogEvent::Kind::ProgressClosed:
            out.push_back("progress " + id + " closed");
            break;
        case DialogEvent::Kind::ProcessEvents:
            if (with_process_events) out.push_back("process events");
            break;
        }
    }
    return out;
}

// Resets numbering so the next windows are 1 again, and empties the answer queue. The open-window
// count, the default answer, the stop threshold and the callbacks are left as they are; windows
// still alive lower the count when they close.
void RecordingDialogService::clear()
{
    events_.clear();
    unwaited_.clear();
    answers.clear();
    notices_ = 0;
    progress_windows_ = 0;
}

} // namespace tally::feedback
