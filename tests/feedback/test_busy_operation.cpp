/*
 * Tests run_busy_operation against the recording dialog service by comparing the exact event log
 * it produces. Each case passes a body that gets the open notice and either returns an Outcome,
 * throws, or reports that it already showed its result. The helper run installs the recorder,
 * starts the operation with the first stage text, checks that no window is left open and returns
 * the log, including the event-processing entries. Together the cases fix the order: notice open,
 * stage text, events processed, notice closed, then the outcome message.
 */
#include "feedback/busy_operation.h"

#include "feedback/stage_text.h"
#include "support/recording_dialog_service.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace tally::feedback;
using Log = std::vector<std::string>;

namespace {

// A thrown type outside std::exception, used to reach the path for failures that carry no text.
struct NotAnException {};

// With unknown_failure left null, a non-standard exception propagates out of run_busy_operation;
// with text, that text is shown instead, as the last test shows.
Log run(const OperationBody& body, const char* unknown_failure = nullptr)
{
    RecordingDialogService dialogs;
    ScopedDialogService scoped(dialogs);
    run_busy_operation("当前进度：一", body, unknown_failure);
    // Checked before returning, so a notice left open fails the test even when the log itself
    // matches.
    EXPECT_EQ(dialogs.open_windows(), 0);
    return dialogs.log(true);
}

} // namespace

TEST(BusyOperation, TheNoticeOpensWithTheFirstStageThenTheOutcomeOnceItHasClosed)
{
    const Log log = run([](MessageWindowWithoutButton& notice) -> Outcome {
        set_stage(notice, "当前进度：二");
        return std::string("完成！");
    });
    // Every stage change is followed by event processing, and the outcome message appears only
    // after the notice has closed and events have been processed once more.
    EXPECT_EQ(log, (Log{"notice 1 open", "notice 1: 当前进度：一", "process events", "notice 1: 当前进度：二",
                        "process events", "notice 1 closed", "process events", "message: 完成！"}));
}

TEST(BusyOperation, AFailureShowsItsText)
{
    const Log log = run([](MessageWindowWithoutButton&) -> Outcome { throw std::runtime_error("读取失败"); });
    EXPECT_EQ(log, (Log{"notice 1 open", "notice 1: 当前进度：一", "process events", "notice 1 closed",
                        "process events", "message: 读取失败"}));
}

TEST(BusyOperation, AnOutcomeAlreadyShownIsNotShownAgain)
{
    const Log log = run([](MessageWindowWithoutButton& notice) -> Outcome {
        notice._close_window();
        show_messagewindow(QStringLiteral("没有结果"));
        return Outcome::already_shown();
    });
    // The close comes from the body, and no event processing or outcome message follows it, so
    // already_shown skips both steps and the notice is not closed a second time.
    EXPECT_EQ(log, (Log{"notice 1 open", "notice 1: 当前进度：一", "process events", "notice 1 closed",
                        "message: 没有结果"}));
}

TEST(BusyOperation, OtherFailuresShowTheGivenTextOrPassOn)
{
    const auto body = [](MessageWindowWithoutButton&) -> Outcome { throw NotAnException(); };
    EXPECT_EQ(run(body, "计算失败"), (Log{"notice 1 open", "notice 1: 当前进度：一", "process events",
                                          "notice 1 closed", "process events", "message: 计算失败"}));

    RecordingDialogService dialogs;
    ScopedDialogService scoped(dialogs);
    // Without unknown_failure text the foreign exception reaches the caller unchanged.
    EXPECT_THROW(run_busy_operation("当前进度：一", body), NotAnException);
    // The notice still closes on the way out.
    EXPECT_EQ(dialogs.log(true),
              (Log{"notice 1 open", "notice 1: 当前进度：一", "process events", "notice 1 closed"}));
}
