#pragma once
#include "feedback/dialogs.h"

namespace tally::feedback {

// Replaces the busy notice's text with a stage text ("当前进度：...") and lets
// the windows repaint, as every operation does at each of its stages.
inline void set_stage(MessageWindowWithoutButton& notice, const char* text)
{
    notice.update_message(QString::fromUtf8(text));
    process_events();
}

} // namespace tally::feedback
