// The dialog interface as processing code sees it, with the recording service.
#include "feedback/dialogs.h"
#include "support/recording_dialog_service.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tally::feedback;

namespace {

using Log = std::vector<std::string>;

// An operation in the usual frame: notice, stages, close, outcome.
void operation(bool fail)
{
    // Constructing the notice opens it, and leaving its scope closes it if it is still open, which
    // the failing path below relies on.
    MessageWindowWithoutButton notice(QStringLiteral("当前进度：数据读取"));
    process_events();
    if (fail) throw std::runtime_error("读取失败");
    notice.update_message(QStringLiteral("当前进度：结果导出"));
    process_events();
    notice._close_window();
    process_events();
    show_messagewindow(QStringLiteral("完成"));
}

} // namespace

TEST(DialogService, RecordsAnOperationStepByStep)
{
    RecordingDialogService rec;
    ScopedDialogService scope(rec);
    operation(false);
    EXPECT_EQ(rec.log(), (Log{"notice 1 open", "notice 1: 当前进度：数据读取", "notice 1: 当前进度：结果导出",
                              "notice 1 closed", "message: 完成"}));
    // Three event-processing calls were counted even though log() without true leaves them out of
    // the list.
    EXPECT_EQ(rec.process_events_calls(), 3);
    EXPECT_EQ(rec.open_windows(), 0);
}

TEST(DialogService, ScopeBoundWindowsCloseOnEveryExitPath)
{
    RecordingDialogService rec;
    ScopedDialogService scope(rec);
    // The throw comes after the first process_events, so the log holds one event entry and then
    // the close caused by scope exit.
    EXPECT_THROW(operation(true), std::runtime_error);
    EXPECT_EQ(rec.log(true),
              (Log{"notice 1 open", "notice 1: 当前进度：数据读取", "process events", "notice 1 closed"}));

    // Empties the log so the next comparison sees only the progress window's entries.
    rec.clear();
    try {
        ProgressWindow progress;
        progress.show();
        // The recorder logs an update as text, fraction and label separated by spaces.
        progress.update_progress(QStringLiteral("正在计算：1"), 0.5, QStringLiteral("50%"));
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(rec.log(), (Log{"progress 1 open", "progress 1 shown", "progress 1: 正在计算：1 0.5 50%",
                              "progress 1 closed"}));
    EXPECT_EQ(rec.open_windows(), 0);
}

TEST(DialogService, AnswersQuestionsFromTheQueueThenTheDefault)
{
    RecordingDialogService rec;
    ScopedDialogService scope(rec);
    // Queued answers are used in order, and once the queue is empty default_answer applies, so the
    // third question gets yes.
    rec.answers = {true, false};
    rec.default_answer = true;
    EXPECT_TRUE(show_querywindow(QStringLiteral("一")));
    EXPECT_FALSE(show_querywindow(QStringLiteral("二")));
    EXPECT_TRUE(show_querywindow(QStringLiteral("三")));
    EXPECT_EQ(rec.log(), (Log{"question: 一 -> yes", "question: 二 -> no", "question: 三 -> yes"}));
}

TEST(DialogService, StopFlagRisesAfterTheConfiguredUpdates)
{
    RecordingDialogService rec;
    ScopedDialogService scope(rec);
    // is_stop reads false before any update and after one, then true after the second and third,
    // so the flag stays raised once set.
    rec.stop_after_updates = 2;
    ProgressWindow progress;
    progress.show();
    std::vector<bool> stops;
    for (int i = 0; i < 3; ++i) {
        stops.push_back(progress.is_stop());
        progress.update_progress(QStringLiteral("正在下载软件"), i / 3.0, QStringLiteral("x"));
    }
    stops.push_back(progress.is_stop());
    EXPECT_EQ(stops, (std::vector<bool>{false, false, true, true}));
}

TEST(DialogService, ScopesNestAndRestore)
{
    // Captured before any scope is installed so the end of the test can confirm that both nested
    // scopes restored the original service.
    DialogService& real = dialog_service();
    RecordingDialogService outer, inner;
    {
        ScopedDialogService a(outer);
        {
            ScopedDialogService b(inner);
            show_messagewindow(QStringLiteral("内"));
        }
        show_messagewindow(QStringLiteral("外"));
    }
    EXPECT_EQ(inner.messages(), Log{"内"});
    EXPECT_EQ(outer.messages(), Log{"外"});
    EXPECT_EQ(&dialog_service(), &real);
}

// No scope is installed here, so the call goes to the real service.
TEST(DialogService, RealWindowsNeedAGuiApplication)
{
    // Without an application object the real service refuses instead of crashing.
    EXPECT_THROW(show_messagewindow(QStringLiteral("无窗口")), std::runtime_error);
}
