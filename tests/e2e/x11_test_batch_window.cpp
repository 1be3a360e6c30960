// The batch progress window on a real X server (a private Xvfb), as a user
// meets it: the pointer moved and the buttons pressed through the server's
// input (XTEST), so that every press takes the way of a user's mouse, through
// the platform's event queue, while a large batch runs.
#include "app/single_instance.h"
#include "e2e/rule_workbook.h"
#include "e2e/x11_session.h"
#include "engine/connection.h"
#include "engine/sql_text.h"
#include "prepare/conversion.h"
#include "prepare/meta_file.h"
#include "support/prepared_table.h"
#include "support/update_test_server.h"
#include "tools/update_download.h"

#include <QElapsedTimer>
#include <QPointer>

#include <string>

using namespace tally;
using tally::test::qt;
using tally::test::settle;
using V = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

const QString kBusyText = QStringLiteral("当前有任务正在运行，请等待其完成");
const QString kMessageTitle = QStringLiteral("消息框");
const QString kProgressTitle = QStringLiteral("计算进度");

constexpr int kRules = 20;
constexpr int kPatients = 30000;

class BatchWindowOnX11 : public test::X11MainWindowTest {
  protected:
    // A charge table of kRules pairs of codes M<k> and S<k>, each charged to
    // every patient on one day, so that every rule M<k> with S<k> finds every
    // patient and each rule takes a while; the workbook of those rules, and
    // the over-limit workbook that caps every M<k> at 0 a day.
    void make_batch()
    {
        const fs::path folder = dir_ / "项目" / "数据";
        fs::create_directories(folder);
        table_ = folder / "住院.parquet";
        {
            engine::Connection con;
            con.execute(
                "COPY (SELECT '患者' || p AS \"患者姓名\", 'P' || p AS \"患者编码\", 10::FLOAT AS "
                "\"收费单价\", 1::FLOAT AS \"收费数量\", 10::FLOAT AS \"收费金额\", '项目' || c AS "
                "\"项目名称\", c AS \"项目编码\", '2024-03-01' AS \"日期\", '10:00:00' AS \"时间\" FROM "
                "range(" +
                std::to_string(kPatients) +
                ") r(p), (SELECT k || '' AS c FROM (SELECT 'M' || i AS k "
                "FROM range(" +
                std::to_string(kRules) + ") s(i) UNION ALL SELECT 'S' || i FROM range(" +
                std::to_string(kRules) + ") s(i))) ORDER BY p, c) TO " +
                engine::quote_literal(table_.string()) + " (FORMAT parquet)");
        }
        prepare::create_meta_if_missing(folder / "meta.ruq");
        test::write_charge_meta(table_, folder / "meta.ruq", "住院");
        rules_ = dir_ / "规则.xlsx";
        std::vector<V> rows;
        for (int k = 0; k < kRules; ++k)
            rows.push_back({"M" + std::to_string(k), "S" + std::to_string(k), "天", "甲", "乙"});
        test::write_rule_workbook(rules_, rows);
        limit_rules_ = dir_ / "超限规则.xlsx";
        rows.clear();
        for (int k = 0; k < kRules; ++k)
            rows.push_back({"M" + std::to_string(k), "天", "收费数量", "0", "甲"});
        test::write_rule_workbook(limit_rules_, rows);
    }

    void open_batch_page(const QString& page = QStringLiteral("批量重复收费"))
    {
        const fs::path& rules = page == QStringLiteral("批量重复收费") ? rules_ : limit_rules_;
        open_page(page);
        pick(on_page("dataPicker"), table_.parent_path(), qt(table_.filename().string()));
        pick(on_page("stdPicker"), rules.parent_path(), qt(rules.filename().string()));
        ASSERT_EQ(on_page("dataField")->property("text").toString(), qt(table_.string()));
        ASSERT_EQ(on_page("stdField")->property("text").toString(), qt(rules.string()));
    }

    // Whether a repaint pass runs during a rule of the batch (the progress
    // text names a rule code), with the progress window on screen.
    static QQuickWindow* progress_during_a_rule()
    {
        QQuickWindow* w = test::find_window(kProgressTitle);
        if (!w || !w->isExposed()) return nullptr;
        return w->property("message").toString().startsWith(QStringLiteral("正在计算：")) ? w : nullptr;
    }

    // Runs `act` once, inside a repaint pass during a rule, then holds that
    // rule until `released` holds, by default until the input that `act`
    // sent waits in the program's queue.
    void during_a_rule(std::function<void(QQuickWindow*)> act, std::function<bool()> released = {})
    {
        feedback::set_repaint_observer([this, act = std::move(act), released = std::move(released)] {
            QQuickWindow* w = progress_during_a_rule();
            if (acted_ || !w) return;
            acted_ = true;
            if (released) {
                act(w);
                EXPECT_TRUE(test::hold_until(released)) << "the rule was held in vain";
            } else {
                send_and_hold([&] { act(w); });
            }
        });
    }

    // The sub-menu entry with this label.
    QQuickItem* menu_entry(const QString& label) const
    {
        return test::find_item(root(),
                               [&](QQuickItem* i) { return i->property("btnContent").toString() == label; });
    }

    int results_written(const char* check = "重复收费") const
    {
        int n = 0;
        const fs::path folder = dir_ / "项目/检查结果" / check / "住院";
        if (fs::exists(folder))
            for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder))
                ++n;
        return n;
    }

    test::TempDir dir_;
    fs::path table_;
    fs::path rules_;
    fs::path limit_rules_;
    bool acted_ = false;
};

std::string counts_text(int handed, int written, const std::string& title = "重复收费批量计算完成")
{
    return title + "\n匹配成功" + std::to_string(handed) + "项 导出结果" + std::to_string(written) + "项";
}

// Counts the mouse releases that reach a window.
class ReleaseCounter : public QObject {
  public:
    explicit ReleaseCounter(QWindow* w) { w->installEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonRelease) ++count;
        return false;
    }
};

} // namespace

// A press of 取消 while a rule runs stops the batch after that rule, on both
// batch pages; the final message gives the counts so far and the rows left
// out. The window names its first stage from its first paint on.
TEST_F(BatchWindowOnX11, TheStopButtonStopsTheBatchAfterTheCurrentRow)
{
    make_batch();
    struct Case {
        const char* page;
        const char* check; // the result folder
        const char* title; // the final message's first line
    };
    for (const Case& c : {Case{"批量重复收费", "重复收费", "重复收费批量计算完成"},
                          Case{"批量超限收费", "超限收费", "超限收费批量计算完成"}}) {
        SCOPED_TRACE(c.page);
        open_batch_page(qt(c.page));
        acted_ = false;

        // The first paint of the window, while the rows of the batch are gathered.
        QString first_message;
        QString first_percent;
        QImage first_picture;
        bool first_seen = false;
        int pressed_in_row = 0;
        feedback::set_repaint_observer([&] {
            QQuickWindow* w = test::find_window(kProgressTitle);
            if (first_seen || !w || !w->isExposed()) return;
            first_seen = true;
            first_message = w->property("message").toString();
            first_percent = w->property("percentString").toString();
            first_picture = w->grabWindow();
        });
        // Installed once the first paint is recorded: the press during a rule.
        QTimer switcher;
        QObject::connect(&switcher, &QTimer::timeout, [&] {
            if (!first_seen) return;
            switcher.stop();
            during_a_rule([&](QQuickWindow* w) {
                pressed_in_row = w->property("message").toString().mid(6).toInt() + 1;
                input_.click(test::child<QQuickItem>(w, "btnNo"));
            });
        });
        switcher.start(1);

        const V messages = submit();
        EXPECT_TRUE(first_seen);
        EXPECT_EQ(first_message, QStringLiteral("当前进度：读取数据"));
        EXPECT_EQ(first_percent, QStringLiteral("0%"));
        if (c.check == std::string("重复收费")) {
            const QString dir =
                qEnvironmentVariable("TALLY_BUILD_DIR", QDir::currentPath()) + QStringLiteral("/render");
            QDir().mkpath(dir);
            EXPECT_TRUE(first_picture.save(dir + QStringLiteral("/x11_progress_first_paint.png")));
        }

        ASSERT_TRUE(acted_) << "no rule ran long enough to be pressed during it";
        ASSERT_GT(pressed_in_row, 0);
        ASSERT_LT(pressed_in_row, kRules) << "pressed in the last row; nothing is left to stop";
        // The rule pressed in runs to its end; the next row is announced and
        // then left out with all the rows after it.
        EXPECT_EQ(messages, V{counts_text(pressed_in_row, pressed_in_row, c.title) + "\n已停止：" +
                              std::to_string(kRules - pressed_in_row) + "项未计算"});
        EXPECT_EQ(results_written(c.check), pressed_in_row);
        feedback::set_repaint_observer({});
    }
}

// 关于软件 and 联系我们, opened from the help menu during the batch, hold
// nothing: the rules go on writing their results while the window is open,
// it comes up off the progress window, which stays above the main window,
// and its OK closes it while the batch still runs. Once the batch is over,
// the same window comes up application-modal and centred again.
TEST_F(BatchWindowOnX11, TheHelpWindowsOpenBesideTheBatchWithoutHoldingIt)
{
    make_batch();
    open_batch_page();
    // The help menu takes the sub-menu pane; the page stays.
    input_.click(test::find_named(root(), QStringLiteral("buttonHelp")));
    ASSERT_TRUE(test::wait_until([&] { return menu_entry(QStringLiteral("联系我们")) != nullptr; }));
    settle();
    ASSERT_EQ(on_page("pageTitle")->property("text").toString(), QStringLiteral("批量重复收费"));

    for (const QString& title : {QStringLiteral("关于软件"), QStringLiteral("联系我们")}) {
        SCOPED_TRACE(title.toStdString());
        fs::remove_all(dir_ / "项目/检查结果");
        acted_ = false;
        QQuickItem* entry = menu_entry(title);
        ASSERT_NE(entry, nullptr);

        QPointer<QQuickWindow> help;
        int results_at_open = -1;
        int results_at_ok = -1;
        bool off_the_progress_window = false;
        bool progress_above_main = false;
        bool help_above_main = false;
        Qt::WindowModality modality = Qt::ApplicationModal;
        bool ok_sent = false;
        bool closed_during_the_batch = false;
        QImage screen_seen;
        feedback::set_repaint_observer([&] {
            QQuickWindow* progress = progress_during_a_rule();
            if (!progress) return;
            if (!acted_) {
                acted_ = true;
                send_and_hold([&] { input_.click(entry); });
                return;
            }
            if (!help) {
                QQuickWindow* w = test::find_window(title);
                if (!w || !w->isExposed()) return;
                help = w;
                results_at_open = results_written();
                off_the_progress_window = !w->frameGeometry().intersects(progress->frameGeometry());
                progress_above_main = input_.above(progress, window_);
                help_above_main = input_.above(w, window_);
                modality = w->modality();
                return;
            }
            if (!ok_sent) {
                // At least one more rule has finished while the window is open.
                if (results_written() <= results_at_open) return;
                ok_sent = true;
                results_at_ok = results_written();
                // The screen as the user sees it then, for looking at.
                screen_seen = input_.screen_image();
                send_and_hold([&] { input_.click(test::child<QQuickItem>(help, "btnYes")); });
                return;
            }
            if (!help->isVisible()) closed_during_the_batch = true;
        });

        // The window is answered above, during the batch; a window that holds
        // the batch is answered here after a while, and the test fails.
        const test::HeldWindowRelease release(title, QString(), 20000);
        const V messages = submit();
        feedback::set_repaint_observer({});
        ASSERT_TRUE(help) << "the window did not come up during the batch";
        EXPECT_EQ(modality, Qt::NonModal);
        EXPECT_TRUE(off_the_progress_window) << "the window covers the progress window";
        EXPECT_TRUE(progress_above_main);
        EXPECT_TRUE(help_above_main);
        ASSERT_TRUE(ok_sent) << "no rule wrote its result while the window was open";
        EXPECT_GT(results_at_ok, results_at_open);
        EXPECT_TRUE(closed_during_the_batch) << "its OK did not close the window while the batch ran";
        EXPECT_EQ(messages, V{counts_text(kRules, kRules)});
        EXPECT_EQ(results_written(), kRules);
        const QString dir =
            qEnvironmentVariable("TALLY_BUILD_DIR", QDir::currentPath()) + QStringLiteral("/render");
        QDir().mkpath(dir);
        EXPECT_TRUE(screen_seen.save(dir + (title == QStringLiteral("关于软件")
                                                ? QStringLiteral("/x11_about_beside_batch.png")
                                                : QStringLiteral("/x11_contact_beside_batch.png"))));

        // Nothing runs now: the same window, modal and centred, waited for.
        QPointer<QQuickWindow> shown;
        Qt::WindowModality modality_after = Qt::NonModal;
        QPoint position;
        test::when_shown(title, [&](QQuickWindow* w) {
            shown = w;
            modality_after = w->modality();
            position = w->position();
            // Clicked once it is on screen, so that the click reaches it.
            EXPECT_TRUE(test::wait_until([w] { return w->isExposed(); }));
            settle();
            input_.click(test::child<QQuickItem>(w, "btnYes"));
        });
        input_.click(entry);
        ASSERT_TRUE(test::wait_until([&] { return shown && !shown->isVisible(); }));
        EXPECT_EQ(shown.data(), help.data()) << "one window object for every showing";
        EXPECT_EQ(modality_after, Qt::ApplicationModal);
        const QRect screen = shown->screen()->geometry();
        EXPECT_EQ(position,
                  QPoint((screen.width() - shown->width()) / 2, (screen.height() - shown->height()) / 2));
    }
}

// A second 提交 during the batch is refused without holding the batch: the
// refusal comes up off the progress window, the rules go on writing their
// results while it is open, and its OK closes it while the batch still runs.
// The progress window, the main window's transient window, stays above the
// main window.
TEST_F(BatchWindowOnX11, ASecondSubmitIsRefusedWhileTheBatchGoesOn)
{
    make_batch();
    open_batch_page();
    QQuickItem* submit_button = on_page("submitButton");

    QWindow* parent = nullptr;
    // The refusal's window goes once it is closed.
    QPointer<QQuickWindow> refusal;
    bool refusal_seen = false;
    int results_at_refusal = -1;
    int results_at_ok = -1;
    bool off_the_progress_window = false;
    bool progress_above_main = false;
    bool refusal_above_main = false;
    bool ok_sent = false;
    bool closed_during_the_batch = false;
    feedback::set_repaint_observer([&] {
        QQuickWindow* progress = progress_during_a_rule();
        if (!progress) return;
        if (!acted_) {
            acted_ = true;
            parent = progress->transientParent();
            send_and_hold([&] { input_.click(submit_button); });
            return;
        }
        if (!refusal_seen) {
            QQuickWindow* w = test::find_window(QStringLiteral("消息框"));
            if (!w || !w->isExposed() || w->property("message").toString() != kBusyText) return;
            refusal_seen = true;
            refusal = w;
            results_at_refusal = results_written();
            off_the_progress_window = !w->frameGeometry().intersects(progress->frameGeometry());
            progress_above_main = input_.above(progress, window_);
            refusal_above_main = input_.above(w, window_);
            return;
        }
        if (!ok_sent) {
            // At least one more rule has finished while the refusal is open.
            if (results_written() <= results_at_refusal || !refusal) return;
            ok_sent = true;
            results_at_ok = results_written();
            send_and_hold([&] { input_.click(test::child<QQuickItem>(refusal, "btnYes")); });
            return;
        }
        if (!refusal || !refusal->isVisible()) closed_during_the_batch = true;
    });

    // The refusal is answered above, during the batch; only the final
    // message is answered here.
    const test::HeldWindowRelease release(kMessageTitle, kBusyText);
    const V messages = submit([](QQuickWindow* w) { return w->property("message").toString() == kBusyText; });
    EXPECT_EQ(parent, window_);
    ASSERT_TRUE(refusal_seen) << "no refusal came up";
    EXPECT_TRUE(off_the_progress_window) << "the refusal covers the progress window";
    EXPECT_TRUE(progress_above_main);
    EXPECT_TRUE(refusal_above_main);
    ASSERT_TRUE(ok_sent) << "no rule wrote its result while the refusal was open";
    EXPECT_GT(results_at_ok, results_at_refusal);
    EXPECT_TRUE(closed_during_the_batch) << "its OK did not close the refusal while the batch ran";
    EXPECT_EQ(messages, V{counts_text(kRules, kRules)});
    EXPECT_EQ(results_written(), kRules);
}

// A click on another sub-menu entry during the batch leaves the page in place,
// and the highlight stays on the page's entry, during and after the run.
TEST_F(BatchWindowOnX11, AMenuClickDuringTheBatchLeavesThePageAndItsHighlight)
{
    make_batch();
    open_batch_page();
    QQuickItem* batch_entry = menu_entry(QStringLiteral("批量重复收费"));
    QQuickItem* other_entry = menu_entry(QStringLiteral("重复收费"));
    ASSERT_TRUE(batch_entry && other_entry);
    ASSERT_TRUE(batch_entry->property("checked").toBool());
    ReleaseCounter releases(window_);
    during_a_rule([&](QQuickWindow*) { input_.click(other_entry); });
    // Once the click has reached the main window, while the batch goes on.
    bool looked = false;
    bool batch_checked_during = false;
    bool other_checked_during = true;
    QString title_during;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (looked || releases.count == 0 || !test::find_window(kProgressTitle)) return;
        looked = true;
        batch_checked_during = batch_entry->property("checked").toBool();
        other_checked_during = other_entry->property("checked").toBool();
        title_during = on_page("pageTitle")->property("text").toString();
    });
    watcher.start(5);

    const V messages = submit();
    EXPECT_EQ(messages, V{counts_text(kRules, kRules)});
    ASSERT_TRUE(looked) << "the click did not arrive during the batch";
    EXPECT_TRUE(batch_checked_during);
    EXPECT_FALSE(other_checked_during);
    EXPECT_EQ(title_during, QStringLiteral("批量重复收费"));
    settle();
    EXPECT_TRUE(batch_entry->property("checked").toBool());
    EXPECT_FALSE(other_entry->property("checked").toBool());
    EXPECT_EQ(on_page("pageTitle")->property("text").toString(), QStringLiteral("批量重复收费"));
    // Once the run is over, the entry shows its page.
    input_.click(other_entry);
    ASSERT_TRUE(test::wait_until(
        [&] { return on_page("pageTitle")->property("text").toString() == QStringLiteral("重复收费"); }));
    EXPECT_TRUE(other_entry->property("checked").toBool());
    EXPECT_FALSE(batch_entry->property("checked").toBool());
}

// The refusal on screen, if one is shown.
QQuickWindow* refusal_on_screen()
{
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (auto* q = qobject_cast<QQuickWindow*>(w); q && q->isVisible() && q->title() == kMessageTitle &&
                                                      q->property("message").toString() == kBusyText)
            return q;
    return nullptr;
}

// Sees every request of the program to end: the QML engine's Qt.quit() and
// the application's quit event.
class QuitWatch : public QObject {
  public:
    explicit QuitWatch(QQmlEngine& engine)
    {
        QObject::connect(&engine, &QQmlEngine::quit, this, [this] { ++requests; });
        qApp->installEventFilter(this);
    }
    ~QuitWatch() override { qApp->removeEventFilter(this); }
    int requests = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == qApp && e->type() == QEvent::Quit) ++requests;
        return false;
    }
};

// The main window's close button, and the window manager's close request,
// during the batch are refused like a second 提交: the refusal comes up, the
// main window stays, nothing asks the program to end, and the batch writes
// every result file and shows its final message, which takes the refusal
// with it.
TEST_F(BatchWindowOnX11, ClosingTheWindowDuringTheBatchIsRefused)
{
    make_batch();
    open_batch_page();
    struct Way {
        const char* name;
        std::function<void()> close;
    };
    for (const Way& way :
         {Way{"the close button",
              [this] { input_.click(test::find_named(root(), QStringLiteral("buttonClose"))); }},
          Way{"the window manager's close request", [this] { input_.request_close(window_); }}}) {
        SCOPED_TRACE(way.name);
        fs::remove_all(dir_ / "项目/检查结果");
        acted_ = false;
        QuitWatch quits(*engine_);
        during_a_rule([&](QQuickWindow*) { way.close(); });
        bool refused = false;
        int results_at_refusal = -1;
        int results_later = -1;
        bool windows_stayed = true;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (!acted_) return;
            if (test::find_window(kProgressTitle)) windows_stayed = windows_stayed && window_->isVisible();
            if (!refused) {
                refused = refusal_on_screen() != nullptr;
                if (refused) results_at_refusal = results_written();
                return;
            }
            if (test::find_window(kProgressTitle)) results_later = results_written();
        });
        watcher.start(5);

        const test::HeldWindowRelease release(kMessageTitle, kBusyText);
        const V messages =
            submit([](QQuickWindow* w) { return w->property("message").toString() == kBusyText; });
        watcher.stop();
        ASSERT_TRUE(acted_);
        ASSERT_TRUE(refused) << "the close was not refused";
        EXPECT_TRUE(windows_stayed) << "the main window went during the batch";
        EXPECT_TRUE(window_->isVisible());
        EXPECT_EQ(quits.requests, 0) << "the program was asked to end";
        EXPECT_GT(results_later, results_at_refusal) << "the batch did not go on after the refusal";
        EXPECT_EQ(messages, V{counts_text(kRules, kRules)});
        EXPECT_EQ(results_written(), kRules);
        EXPECT_TRUE(test::wait_until([&] { return !refusal_on_screen(); }, 1000))
            << "the refusal outlived the batch";
    }
}

// With nothing running, the close button ends the program, with status 0:
// the real start-up in a process of its own, its button pressed through the
// server.
TEST(MainWindowCloseOnX11, WithNothingRunningTheCloseButtonEndsTheProgram)
{
    test::XInput input;
    ASSERT_TRUE(input.ok()) << "no X server";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t program = test::spawn({TALLY_STARTUP_PROBE, "--close-button"}, -1, out[1]);
    close(out[1]);
    const std::string output = test::read_output(
        out[0],
        [](const std::string& o) { return o.find('\n', o.find("close_button=")) != std::string::npos; },
        20000);
    int x = -1, y = -1;
    const auto at = output.find("close_button=");
    if (at != std::string::npos) std::sscanf(output.c_str() + at, "close_button=%d,%d", &x, &y);
    if (x < 0) test::stop(program);
    ASSERT_GE(x, 0) << "the program did not show its window: " << output;
    // Drawn once more, so that the button takes the press.
    QThread::msleep(300);
    input.click_at(QPoint(x, y));
    int status = -1;
    const bool ended = test::wait_until([&] { return waitpid(program, &status, WNOHANG) == program; }, 10000);
    close(out[0]);
    if (!ended) test::stop(program);
    ASSERT_TRUE(ended) << "the close button did not end the program";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A press aimed at 取消 never closes the final message that takes its place:
// 取消 clicked twice, 0.3 s and 0.8 s apart, stops the batch and leaves its
// final message on screen, with the line of the rows not run.
TEST_F(BatchWindowOnX11, ASecondClickOnTheStopButtonLeavesTheFinalMessage)
{
    make_batch();
    open_batch_page();
    for (const int gap_ms : {300, 800}) {
        SCOPED_TRACE(gap_ms);
        fs::remove_all(dir_ / "项目/检查结果");
        acted_ = false;
        QPoint stop_at;
        bool second_sent = false;
        QElapsedTimer since_second;
        QPointer<QQuickWindow> final_message;
        bool closed_early = false;
        bool stayed = false;
        QString text;
        auto final_on_screen = [] {
            for (QWindow* w : QGuiApplication::topLevelWindows())
                if (auto* q = qobject_cast<QQuickWindow*>(w);
                    q && q->isVisible() && q->title() == kMessageTitle &&
                    q->property("message").toString().startsWith(QStringLiteral("重复收费批量计算完成")))
                    return q;
            return static_cast<QQuickWindow*>(nullptr);
        };
        during_a_rule([&](QQuickWindow* w) {
            stop_at = test::XInput::centre_of(test::child<QQuickItem>(w, "btnNo"));
            input_.click_at(stop_at);
            QTimer::singleShot(gap_ms, [&] {
                input_.click_at(stop_at);
                second_sent = true;
                since_second.start();
            });
        });
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (!second_sent || stayed || closed_early) return;
            QQuickWindow* shown = final_on_screen();
            if (!final_message) {
                final_message = shown;
                return;
            }
            if (!shown) {
                closed_early = true;
                return;
            }
            if (since_second.elapsed() < 1000) return;
            stayed = true;
            text = shown->property("message").toString();
            input_.click(test::child<QQuickItem>(shown, "btnYes"));
        });
        watcher.start(5);
        const V messages = submit([](QQuickWindow* w) {
            return w->property("message").toString().startsWith(QStringLiteral("重复收费批量计算完成"));
        });
        watcher.stop();
        ASSERT_TRUE(second_sent);
        EXPECT_FALSE(closed_early) << "the second click closed the final message";
        EXPECT_TRUE(stayed);
        EXPECT_TRUE(text.contains(QStringLiteral("已停止："))) << text.toStdString();
    }
}

// A second start during the batch brings the main window and the progress
// window to the front, the progress window above the main window.
TEST_F(BatchWindowOnX11, ASecondStartBringsTheBatchToTheFront)
{
    make_batch();
    open_batch_page();
    app::SingleInstanceChecker instance(QGuiApplication::applicationName());
    ASSERT_TRUE(instance.is_primary());
    bool activated = false;
    QObject::connect(&instance, &app::SingleInstanceChecker::activationRequested, [&] {
        app::SingleInstanceChecker::bring_window_to_front(engine_.get());
        activated = true;
    });
    // A window over everything that takes no focus, as another program's
    // would be: the main window stays the active one, so that its
    // activation raises nothing by itself.
    QWindow cover;
    cover.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    cover.setGeometry(0, 0, 1920, 1080);
    QQuickWindow* progress = nullptr;
    bool covered = false;
    int second_status = -1;
    bool main_above = false;
    bool progress_above = false;
    during_a_rule(
        [&](QQuickWindow* w) {
            progress = w;
            input_.focus(window_);
            EXPECT_TRUE(test::hold_until([&] { return window_->isActive(); }, 5000));
            cover.show();
            covered = test::hold_until([&] { return cover.isExposed() && input_.above(&cover, w); }, 5000);
            const pid_t second = test::spawn({TALLY_PROGRAM});
            EXPECT_TRUE(test::hold_until([&] { return activated; }, 20000)) << "no activation came";
            waitpid(second, &second_status, 0);
            // Once the raises have reached the server.
            test::hold_until(
                [&] {
                    main_above = input_.above(window_, &cover);
                    progress_above = input_.above(progress, window_) && input_.above(progress, &cover);
                    return main_above && progress_above;
                },
                3000);
            cover.hide();
        },
        [&] { return true; });
    const V messages = submit();
    ASSERT_TRUE(progress);
    EXPECT_TRUE(covered) << "the cover did not come over the progress window";
    EXPECT_TRUE(WIFEXITED(second_status) && WEXITSTATUS(second_status) == 0) << second_status;
    EXPECT_TRUE(main_above) << "the main window stayed under the other window";
    EXPECT_TRUE(progress_above) << "the progress window is not above the main window and the other one";
    EXPECT_EQ(messages, V{counts_text(kRules, kRules)});
}

namespace {

// The update download of a package that the server sends up to its middle
// and then holds back, with the progress window on the private X server.
class UpdateDownloadOnX11 : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(pointer_.ok()) << "no X server";
        package_.resize(10000);
        for (qsizetype i = 0; i < package_.size(); ++i)
            package_[i] = char(i % 251);
        server_.route("/p.deb", {200, package_, std::nullopt, 5000});
        settings_.ca_certificates = QList<QSslCertificate>{test::TestPki::get().ca};
        settings_.script_dir = program_dir_.path();
        settings_.temp_dir = temp_dir_.path();
        settings_.start_detached = [this](const QString&, const QStringList&) {
            started_ = true;
            return tools::DetachedStart{getpid(), {}};
        };
    }

    // Calls act once with the progress window while the server holds the
    // rest of the package back.
    void at_the_stall(std::function<void(QQuickWindow*)> act)
    {
        QObject::disconnect(&stall_watch_, nullptr, nullptr, nullptr);
        QObject::connect(&stall_watch_, &QTimer::timeout, [this, act = std::move(act)] {
            QQuickWindow* w = test::find_window(kProgressTitle);
            if (!w || !w->isExposed() || w->property("percentString").toString() != QStringLiteral("41%"))
                return;
            stall_watch_.stop();
            act(w);
        });
        stall_watch_.start(10);
    }

    // Shows and answers a message: it takes the place of a stop button
    // vacated before, so that a case starts as the program's one download
    // does, with no such place pending.
    static void start_afresh()
    {
        test::when_shown(kMessageTitle, [](QQuickWindow* w) { test::press(w, "btnYes"); });
        feedback::show_messagewindow(QStringLiteral("开始"));
    }

    bool download()
    {
        tools::UpdateClient client(settings_);
        return tools::update_new_version(QStringLiteral("1.8.0"), server_.url("/p.deb"),
                                         {QCryptographicHash::hash(package_, QCryptographicHash::Sha256)},
                                         client, settings_);
    }

    test::XInput pointer_;
    QByteArray package_;
    test::TestHttpsServer server_;
    QTemporaryDir program_dir_;
    QTemporaryDir temp_dir_;
    tools::UpdateSettings settings_;
    bool started_ = false;
    QTimer stall_watch_;
};

// The message on screen that the download was stopped, if one is shown.
QQuickWindow* stopped_message_on_screen()
{
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (auto* q = qobject_cast<QQuickWindow*>(w);
            q && q->isVisible() && q->title() == kMessageTitle &&
            q->property("message").toString() == QString::fromUtf8(tools::download_stopped_text))
            return q;
    return nullptr;
}

} // namespace

// The update download's stop button, pressed the same way while the server
// holds the rest of the package back, ends the download there.
TEST_F(UpdateDownloadOnX11, TheStopButtonEndsTheDownload)
{
    bool clicked = false;
    at_the_stall([&](QQuickWindow* w) {
        clicked = true;
        pointer_.click(test::child<QQuickItem>(w, "btnNo"));
    });
    QString message;
    test::when_shown(QStringLiteral("消息框"), [&](QQuickWindow* w) {
        message = w->property("message").toString();
        test::press(w, "btnYes");
    });
    EXPECT_FALSE(download());
    EXPECT_TRUE(clicked);
    EXPECT_EQ(message, QString::fromUtf8(tools::download_stopped_text));
    EXPECT_FALSE(started_);
}

// A second click aimed at 取消 never closes "下载已终止", which comes up once
// the progress window has gone: neither a quick one, 200 ms after the first,
// nor one that comes once the message is on screen.
TEST_F(UpdateDownloadOnX11, ASecondClickOnTheStopButtonLeavesTheStopMessage)
{
    struct Case {
        const char* name;
        int gap_ms; // -1: once the message is on screen
    };
    for (const Case& c : {Case{"200 ms after the first", 200}, Case{"once the message is up", -1}}) {
        SCOPED_TRACE(c.name);
        start_afresh();
        QPoint stop_at;
        bool second_sent = false;
        QElapsedTimer since_second;
        at_the_stall([&](QQuickWindow* w) {
            stop_at = test::XInput::centre_of(test::child<QQuickItem>(w, "btnNo"));
            pointer_.click_at(stop_at);
            if (c.gap_ms < 0) return;
            QTimer::singleShot(c.gap_ms, [&] {
                pointer_.quick_second_click_at(stop_at);
                second_sent = true;
                since_second.start();
            });
        });
        QPointer<QQuickWindow> seen;
        // Still on screen a second after the second click; the message
        // closes only then, by a click on its own button.
        bool stayed = false;
        QImage screen;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (stayed) return;
            QQuickWindow* shown = stopped_message_on_screen();
            if (!seen) {
                if (!shown || !shown->isExposed()) return;
                seen = shown;
                if (c.gap_ms < 0) {
                    // Drawn once more, so that the message would take the click.
                    test::settle();
                    pointer_.click_at(stop_at);
                    second_sent = true;
                    since_second.start();
                }
                return;
            }
            if (!second_sent || !shown || since_second.elapsed() < 1000) return;
            stayed = true;
            screen = pointer_.screen_image();
            pointer_.click(test::child<QQuickItem>(shown, "btnYes"));
        });
        watcher.start(5);
        // A message that no click reaches is answered after a while, and the
        // test fails.
        const test::HeldWindowRelease release(kMessageTitle, QString::fromUtf8(tools::download_stopped_text),
                                              20000);
        EXPECT_FALSE(download());
        watcher.stop();
        ASSERT_TRUE(second_sent);
        EXPECT_TRUE(stayed) << "the second click closed the message";
        EXPECT_FALSE(started_);
        if (c.gap_ms < 0) {
            const QString dir =
                qEnvironmentVariable("TALLY_BUILD_DIR", QDir::currentPath()) + QStringLiteral("/render");
            QDir().mkpath(dir);
            EXPECT_TRUE(screen.save(dir + QStringLiteral("/x11_update_stopped_message.png")));
        }
    }
}

// Under a window manager that raises a window on a click into it (openbox, as
// it comes), a click on the main window during the batch leaves the progress
// window above it.
TEST_F(BatchWindowOnX11, UnderAWindowManagerTheProgressWindowStaysAboveAfterAClickOnTheMainWindow)
{
    make_batch();
    open_batch_page();
    // The window manager takes over the windows already on screen.
    QTemporaryDir config;
    const test::Child wm{
        test::spawn({"env", "XDG_CONFIG_HOME=" + config.path().toStdString(), "openbox", "--sm-disable"})};
    ASSERT_TRUE(test::wait_until([&] { return input_.managed(); })) << "openbox did not start";
    test::settle();

    QQuickWindow* progress = nullptr;
    // Checked once the window manager has handled the click (its focus and
    // restacking; the application has seen its main window become active).
    // The rule is held until then.
    bool handled = false;
    bool checked = false;
    bool above = false;
    during_a_rule(
        [&](QQuickWindow* w) {
            progress = w;
            input_.click(on_page("pageTitle"));
            handled = input_.window_manager_caught_up(window_);
        },
        [&] { return checked; });
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (checked || !handled || !window_->isActive()) return;
        checked = true;
        above = progress->isVisible() && input_.above(progress, window_);
    });
    watcher.start(10);

    const V messages = submit();
    ASSERT_TRUE(checked) << "the main window did not become active during the batch";
    EXPECT_TRUE(above) << "the click on the main window buried the progress window";
    EXPECT_EQ(messages, V{counts_text(kRules, kRules)});
}

// A window manager that does not keep transient windows above their parent
// raises the main window on a click into it and activates it: the progress
// window comes back above it.
TEST_F(BatchWindowOnX11, ActivatingTheMainWindowRaisesTheProgressWindowAgain)
{
    make_batch();
    open_batch_page();
    QQuickWindow* progress = nullptr;
    bool inactive_first = false;
    bool raised = false;
    // Checked once the main window is active; the progress window must come
    // back above it before the deadline. The rule is held until then.
    bool checked = false;
    bool above = false;
    QElapsedTimer since_active;
    during_a_rule(
        [&](QQuickWindow* w) {
            progress = w;
            // The main window inactive first, so that the raise activates it.
            input_.focus(w);
            inactive_first = test::hold_until([&] { return !window_->isActive(); }, 5000);
            input_.raise_and_focus(window_);
            raised = true;
        },
        [&] { return checked; });
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (checked || !raised || !window_->isActive()) return;
        if (!since_active.isValid()) since_active.start();
        above = progress->isVisible() && input_.above(progress, window_);
        checked = above || since_active.elapsed() > 5000;
    });
    watcher.start(10);

    const V messages = submit();
    ASSERT_TRUE(inactive_first);
    ASSERT_TRUE(checked) << "the main window did not become active during the batch";
    EXPECT_TRUE(above) << "the progress window stayed below the main window";
    EXPECT_EQ(messages, V{counts_text(kRules, kRules)});
}

int main(int argc, char** argv)
{
    return tally::test::run_on_private_display(argc, argv);
}
