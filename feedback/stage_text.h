#pragma once
#include "feedback/dialogs.h"

#include <optional>
#include <string_view>

namespace tally::feedback {

// Replaces the busy notice's text with a stage text ("当前进度：...") and lets
// the windows repaint, as every operation does at each of its stages.
inline void set_stage(MessageWindowWithoutButton& notice, const char* text)
{
    notice.update_message(QString::fromUtf8(text));
    process_events();
}

// How every operation ends: its busy notice (if it was opened) closes, the
// windows repaint, and the outcome or the failure's text is shown.
inline void close_and_show(std::optional<MessageWindowWithoutButton>& notice, const QString& text)
{
    if (notice) notice->_close_window();
    process_events();
    show_messagewindow(text);
}

inline void close_and_show(std::optional<MessageWindowWithoutButton>& notice, std::string_view text)
{
    close_and_show(notice, QString::fromUtf8(text.data(), qsizetype(text.size())));
}

inline void close_and_show(std::optional<MessageWindowWithoutButton>& notice, const char* text)
{
    close_and_show(notice, std::string_view(text));
}

} // namespace tally::feedback
