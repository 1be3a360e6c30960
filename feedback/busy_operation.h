#pragma once
// The frame every operation runs in: a busy notice for its stages, then the
// outcome or the failure shown once the notice has closed.
#include "feedback/dialogs.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tally::feedback {

// What an operation ends with: the text shown once its notice has closed.
class Outcome {
  public:
    Outcome(const QString& text) : text_(text) {}
    Outcome(std::string_view text) : text_(QString::fromUtf8(text.data(), qsizetype(text.size()))) {}
    Outcome(const std::string& text) : Outcome(std::string_view(text)) {}
    Outcome(const char* text) : Outcome(std::string_view(text)) {}
    // The operation has closed its notice and told the user by itself.
    static Outcome already_shown() { return Outcome(); }

    const std::optional<QString>& text() const { return text_; }

  private:
    Outcome() = default;
    std::optional<QString> text_;
};

using OperationBody = std::function<Outcome(MessageWindowWithoutButton& notice)>;

// Opens the busy notice with the first stage, lets the windows repaint and
// runs the body, which sets its later stages on the notice. Then the notice
// closes, the windows repaint and the outcome is shown; a failure shows its
// own text instead. Locals of the body are gone by then. A failure that is no
// std::exception shows unknown_failure when given, else passes on.
void run_busy_operation(const char* first_stage, const OperationBody& body,
                        const char* unknown_failure = nullptr);

} // namespace tally::feedback
