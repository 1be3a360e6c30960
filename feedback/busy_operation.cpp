/*
 * Runs an operation body inside a busy notice; what() of any std::exception becomes the outcome
 * text.
 */
#include "feedback/busy_operation.h"

#include "feedback/stage_text.h"

#include <exception>

namespace tally::feedback {

void run_busy_operation(const char* first_stage, const OperationBody& body, const char* unknown_failure)
{
    std::optional<MessageWindowWithoutButton> notice;
    std::optional<Outcome> outcome;
    try {
        notice.emplace(QString::fromUtf8(first_stage));
        process_events();
        outcome = body(*notice);
    } catch (const std::exception& e) {
        outcome = Outcome(e.what());
    } catch (...) {
        if (!unknown_failure) throw;
        outcome = Outcome(unknown_failure);
    }
    // Outcome is always set here; already_shown() carries no text, so nothing more is shown.
    if (outcome->text()) close_and_show(notice, *outcome->text());
}

} // namespace tally::feedback
