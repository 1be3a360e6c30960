// The backend object: its QML interface, navigation, the busy guard and the
// help slots.
#include "app/backend.h"
#include "feedback/busy_operation.h"
#include "support/recording_dialog_service.h"
#include "support/window_driver.h"

#include <QMetaMethod>
#include <QSignalSpy>

#include <stdexcept>

using namespace tally::app;
using namespace tally::feedback;
using namespace tally::test;

namespace {

using Log = std::vector<std::string>;
// The exact refusal text. The recording service logs it with a "message without waiting" prefix
// when it opens and a "closed" prefix when it is dismissed.
const std::string busy = "当前有任务正在运行，请等待其完成";

const QStringList list_slots{"get_cols", "get_rows", "get_items", "filter_rows"};
const QStringList action_slots{"csv_concat",       "csv_select_data", "csv_select_field", "rename_field",
                               "hpt_merge_origin", "hpt_get",         "hpt_dup",          "hpt_multi_dup",
                               "hpt_multi_more",   "hpt_pre",         "hpt_hstd",         "hpt_more",
                               "hpt_mtl",          "hpt_sum",         "hpt_demand",       "access2csv"};

} // namespace

// methodOffset skips the slots inherited from QObject, and the list is compared in order, so both
// the set of public slots and their declaration order are fixed.
TEST(Backend, DeclaresEverySlotThePagesCall)
{
    QStringList declared;
    const QMetaObject& meta = Backend::staticMetaObject;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        if (meta.method(i).methodType() == QMetaMethod::Slot &&
            meta.method(i).access() == QMetaMethod::Public)
            declared << QString::fromLatin1(meta.method(i).name());
    const QStringList expected{
        "get_cols",     "get_rows",         "get_items", "filter_rows", "request_switch",  "show_info",
        "contact",      "manual",           "video",     "csv_concat",  "csv_select_data", "csv_select_field",
        "rename_field", "hpt_merge_origin", "hpt_get",   "hpt_dup",     "hpt_multi_dup",   "hpt_multi_more",
        "hpt_pre",      "hpt_hstd",         "hpt_more",  "hpt_mtl",     "hpt_sum",         "hpt_demand",
        "access2csv"};
    EXPECT_EQ(declared, expected);
}

TEST(Backend, RequestSwitchPassesEveryUrlOnUnchanged)
{
    Backend backend;
    QSignalSpy spy(&backend, &Backend::switch_page);
    // A duplicate URL, a non-page text and an empty string are included to show that
    // request_switch forwards each call as it is, one signal per call.
    const QStringList pages{"qrc:/qml/Pages/MainHptDupWindow.qml", "qrc:/qml/Pages/MainHptDupWindow.qml",
                            "qrc:/qml/Main/ProgressWindow.qml", "不是页面", ""};
    for (const QString& page : pages)
        backend.request_switch(page);
    ASSERT_EQ(spy.count(), pages.size());
    for (int i = 0; i < pages.size(); ++i)
        EXPECT_EQ(spy.at(i).at(0).toString(), pages[i]);
}

TEST(Backend, WhileAnOperationRunsActionsAreRefusedAndNavigationIgnored)
{
    RecordingDialogService rec;
    ScopedDialogService scope(rec);
    Backend backend;
    QSignalSpy spy(&backend, &Backend::switch_page);
    QStringList list_during;
    // hpt_demand is refused and the switch request is dropped while the outer action runs, but
    // filter_rows is a list slot and still answers.
    backend.run_action([&] {
        EXPECT_TRUE(backend.is_busy());
        backend.hpt_demand({});
        backend.request_switch("qrc:/qml/Pages/MainConcatWindow.qml");
        // List slots stay usable.
        EXPECT_EQ(backend.filter_rows({{"allItems", QStringList{"a"}}, {"keyWord", ""}}), QStringList{"a"});
    });
    // The refusal is not waited for; it goes when the operation ends.
    EXPECT_EQ(rec.log(),
              (Log{"message without waiting: " + busy, "messages without waiting closed: " + busy}));
    // No page switch was emitted during the action. Once it ends and is_busy is false, the same
    // request emits one switch.
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(backend.is_busy());
    backend.request_switch("qrc:/qml/Pages/MainConcatWindow.qml");
    EXPECT_EQ(spy.count(), 1);
}

// A list slot's work answers input too while it runs (its steps pass events
// on): an action pressed meanwhile is refused, and navigation ignored, as
// the page that asked for the list is still on the call stack.
TEST(Backend, WhileAListSlotRunsActionsAreRefusedAndNavigationIgnored)
{
    RecordingDialogService rec;
    ScopedDialogService scope(rec);
    Backend backend;
    QSignalSpy spy(&backend, &Backend::switch_page);
    bool ran = false;
    // An action started from inside a list slot's work never runs its body, and it produces the
    // same refusal pair as during an action.
    const QStringList list = backend.run_list([&] {
        EXPECT_TRUE(backend.is_busy());
        backend.run_action([&] { ran = true; });
        backend.request_switch("qrc:/qml/Pages/MainConcatWindow.qml");
        return QStringList{"a"};
    });
    EXPECT_EQ(list, QStringList{"a"});
    EXPECT_FALSE(ran);
    EXPECT_EQ(rec.log(),
              (Log{"message without waiting: " + busy, "messages without waiting closed: " + busy}));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(backend.is_busy());
}

TEST(Backend, ASecondRequestDuringABlockingMessageIsRefused)
{
    // A page can call again while the first request's message waits in its
    // nested event loop.
    RecordingDialogService rec;
    ScopedDialogService scope(rec);
    Backend backend;
    bool first = true;
    // on_message runs when the recorded service shows a blocking message. The flag makes only the
    // first message, "请选择耗材数据" from hpt_mtl's empty input, trigger the nested hpt_sum.
    rec.on_message = [&](const QString&) {
        if (!first) return;
        first = false;
        backend.hpt_sum({});
    };
    backend.hpt_mtl({{"dataFiles", ""}, {"dataMtl", ""}});
    // The blocking message comes first, then the refusal of hpt_sum, whose notice is closed only
    // after the first request has finished.
    EXPECT_EQ(rec.log(), (Log{"message: 请选择耗材数据", "message without waiting: " + busy,
                              "messages without waiting closed: " + busy}));
    EXPECT_FALSE(backend.is_busy());
}

// A press while the windows answer input during an operation, its last
// pass too (the busy notice just closed, the final message not yet open),
// is refused; once the operation's final message is closed, whatever it
// ended with, none of its refusals is left. Nothing else is closed.
TEST(Backend, NoRefusalOutlivesTheOperationItRefused)
{
    // Each case ends differently: a busy-notice success, a busy-notice failure, a progress window
    // followed by a final message, and an exception thrown straight out of run_action. All of them
    // must leave no refusal open.
    struct Case {
        const char* what;
        std::function<void()> operation;
        std::string final_message;
    } cases[] = {
        {"a busy notice, success",
         [] { run_busy_operation("当前进度：计算", [](auto&) -> Outcome { return "计算完成！"; }); },
         "计算完成！"},
        {"a busy notice, failure",
         [] {
             run_busy_operation("当前进度：计算", [](auto&) -> Outcome {
                 process_events();
                 throw std::runtime_error("列 收费单价 中的值无法转换为数字: 男");
             });
         },
         "列 收费单价 中的值无法转换为数字: 男"},
        {"a progress window, then the final message",
         [] {
             ProgressWindow progress;
             progress.show();
             progress.update_progress("正在计算：A", 0.5, "50%");
             process_events();
             progress.close();
             process_events();
             show_messagewindow("批量计算完成");
         },
         "批量计算完成"},
        {"a failure that escapes the operation",
         [] {
             process_events();
             throw std::runtime_error("磁盘已满");
         },
         "磁盘已满"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingDialogService rec;
        ScopedDialogService scope(rec);
        Backend backend;
        // A message of another kind shown beside the operation stays.
        show_messagewindow_without_waiting("请先转换数据");
        // Every event pass of the operation presses hpt_sum, including the last pass after the
        // busy notice closes, so at least one refusal is always logged.
        rec.on_process_events = [&] { backend.hpt_sum({}); };
        backend.run_action(c.operation);
        const Log log = rec.log();
        ASSERT_GE(log.size(), 3u);
        EXPECT_NE(std::find(log.begin(), log.end(), "message without waiting: " + busy), log.end())
            << "no press was refused";
        // The final message is second to last and the refusal notice closes last, so refusals are
        // dismissed only after the final message closes.
        EXPECT_EQ(log[log.size() - 2], "message: " + c.final_message);
        EXPECT_EQ(log.back(), "messages without waiting closed: " + busy);
        // Only the refusal notices are closed; the unrelated non-waiting message opened before the
        // operation stays open.
        EXPECT_EQ(rec.open_messages_without_waiting(), std::vector<QString>{"请先转换数据"});
    }
}

TEST(Backend, EscapingFailuresAreShownWithTheirOwnText)
{
    RecordingDialogService rec;
    ScopedDialogService scope(rec);
    Backend backend;
    backend.run_action([] { throw std::runtime_error("磁盘已满"); });
    // A thrown value that is not a std::exception is shown with the generic unknown-error text.
    backend.run_action([] { throw 42; });
    // A failing list slot shows its error text and returns an empty list.
    EXPECT_TRUE(backend.run_list([]() -> QStringList { throw std::runtime_error("元数据损坏"); }).isEmpty());
    EXPECT_EQ(rec.messages(), (Log{"磁盘已满", "发生未知错误", "元数据损坏"}));
    EXPECT_FALSE(backend.is_busy());
    // After three failures the backend is no longer busy, and a list whose entries include a blank
    // one comes back unchanged.
    EXPECT_EQ(backend.run_list([] { return QStringList{" ", "A"}; }), (QStringList{" ", "A"}));
}

TEST(Backend, HelpPagesOpenInTheBrowserAndReturnAtOnce)
{
    RecordingDialogService rec;
    ScopedDialogService scope(rec);
    Backend backend;
    std::vector<QUrl> opened;
    // The opener stands in for the browser, so the test only records the URLs. No dialog events
    // show that neither slot waits on a window.
    backend.set_url_opener([&](const QUrl& url) { opened.push_back(url); });
    backend.manual();
    backend.video();
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl(TALLY_MANUAL_LINK), QUrl(TALLY_VIDEO_LINK)}));
    EXPECT_TRUE(rec.events().empty());
}

TEST(Backend, AboutAndContactReuseTheirWindow)
{
    Backend backend;
    struct Case {
        void (Backend::*slot)();
        const char* title;
    };
    for (const Case& c : {Case{&Backend::show_info, "关于软件"}, Case{&Backend::contact, "联系我们"}}) {
        std::vector<QQuickWindow*> shown;
        QString version;
        for (int i = 0; i < 2; ++i) {
            // Each time the titled window is shown, the hook records it and presses btnYes, so the
            // slot returns. Equal pointers across the two calls show that the same window object
            // is reused.
            when_shown(QString::fromUtf8(c.title), [&](QQuickWindow* w) {
                shown.push_back(w);
                version = w->property("version").toString();
                press(w, "btnYes");
            });
            (backend.*c.slot)();
        }
        ASSERT_EQ(shown.size(), 2u) << c.title;
        EXPECT_EQ(shown[0], shown[1]) << c.title;
        // Only the about window carries the version property that is checked.
        if (c.slot == &Backend::show_info) {
            EXPECT_EQ(version, QStringLiteral(TALLY_VERSION));
        }
    }
}
