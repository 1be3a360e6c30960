// The batch progress window on a real X server (a private Xvfb), as a user
// meets it: the pointer moved and the buttons pressed through the server's
// input (XTEST), so that every press takes the way of a user's mouse, through
// the platform's event queue, while a large batch runs.
#include "e2e/main_window_driver.h"
#include "e2e/rule_workbook.h"
#include "engine/connection.h"
#include "engine/sql_text.h"
#include "prepare/conversion.h"
#include "prepare/meta_file.h"
#include "tools/update_download.h"
#include "tools/update_test_server.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QThread>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace tally;
using tally::test::qt;
using V = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

const QString kBusyText = QStringLiteral("当前有任务正在运行，请等待其完成");
const QString kProgressTitle = QStringLiteral("计算进度");

// A pointer of its own on the X server: moves and clicks as a mouse does.
class XPointer {
  public:
    XPointer()
    {
        int screen_number = 0;
        con_ = xcb_connect(nullptr, &screen_number);
        if (xcb_connection_has_error(con_)) return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(con_));
        for (int i = 0; i < screen_number; ++i)
            xcb_screen_next(&it);
        root_ = it.data->root;
    }
    ~XPointer() { xcb_disconnect(con_); }
    bool ok() const { return root_ != XCB_NONE; }

    // Moves to the middle of the item and presses and releases the left
    // button there; returns once the server has taken all of it in.
    void click(QQuickItem* item)
    {
        const QPointF centre = item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2));
        xcb_test_fake_input(con_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(centre.x()),
                            int16_t(centre.y()), 0);
        sync();
        xcb_test_fake_input(con_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(con_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }

    // The top-level windows of the server, bottom to top.
    std::vector<xcb_window_t> stacking()
    {
        std::vector<xcb_window_t> out;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(con_, xcb_query_tree(con_, root_), nullptr);
        if (!tree) return out;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        out.assign(children, children + xcb_query_tree_children_length(tree));
        free(tree);
        return out;
    }

    // Whether the first window lies above the second, each taken with the
    // frame a window manager may have put around it.
    bool above(QWindow* upper, QWindow* lower)
    {
        const auto order = stacking();
        const auto upper_at = std::find(order.begin(), order.end(), top_level(xcb_window_t(upper->winId())));
        const auto lower_at = std::find(order.begin(), order.end(), top_level(xcb_window_t(lower->winId())));
        return upper_at != order.end() && lower_at != order.end() && upper_at > lower_at;
    }

    // What a window manager that ignores transient windows does on a click:
    // raises the window clicked into and gives it the focus.
    void raise_and_focus(QWindow* w)
    {
        const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(con_, top_level(xcb_window_t(w->winId())), XCB_CONFIG_WINDOW_STACK_MODE, above);
        focus(w);
    }
    void focus(QWindow* w)
    {
        xcb_set_input_focus(con_, XCB_INPUT_FOCUS_POINTER_ROOT, xcb_window_t(w->winId()), XCB_CURRENT_TIME);
        sync();
    }

    // Whether a window manager runs on the server.
    bool managed()
    {
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(con_, xcb_intern_atom(con_, 0, sizeof name - 1, name), nullptr);
        if (!atom) return false;
        xcb_get_property_reply_t* prop = xcb_get_property_reply(
            con_, xcb_get_property(con_, 0, root_, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        const bool found = prop && xcb_get_property_value_length(prop) > 0;
        free(prop);
        free(atom);
        return found;
    }

  private:
    void sync() { free(xcb_get_input_focus_reply(con_, xcb_get_input_focus(con_), nullptr)); }

    // The child of the root that holds the window.
    xcb_window_t top_level(xcb_window_t w)
    {
        for (;;) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(con_, xcb_query_tree(con_, w), nullptr);
            if (!tree) return XCB_NONE;
            const xcb_window_t parent = tree->parent;
            free(tree);
            if (parent == root_ || parent == XCB_NONE) return w;
            w = parent;
        }
    }

    xcb_connection_t* con_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
};

// Starts a program; the caller ends it with stop().
pid_t spawn(std::vector<std::string> args, int keep_fd = -1)
{
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (int fd = 3; fd < 256; ++fd)
            if (fd != keep_fd) close(fd);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void stop(pid_t pid)
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// Ends the program at the end of its scope.
struct Child {
    pid_t pid;
    ~Child() { stop(pid); }
};

constexpr int kRules = 20;
constexpr int kPatients = 30000;

class BatchWindowOnX11 : public test::MainWindowTest {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(pointer_.ok()) << "no X server";
        test::MainWindowTest::SetUp();
    }

    void TearDown() override
    {
        feedback::set_repaint_observer({});
        test::MainWindowTest::TearDown();
    }

    // A charge table of kRules pairs of codes M<k> and S<k>, each charged to
    // every patient on one day, so that every rule M<k> with S<k> finds every
    // patient and each rule takes a while; and the workbook of those rules.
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
        prepare::write_meta(table_, folder / "meta.ruq", "住院");
        rules_ = dir_ / "规则.xlsx";
        std::vector<V> rows;
        for (int k = 0; k < kRules; ++k)
            rows.push_back({"M" + std::to_string(k), "S" + std::to_string(k), "天", "甲", "乙"});
        test::write_rule_workbook(rules_, rows);
    }

    void open_batch_page()
    {
        open_page(QStringLiteral("批量重复收费"));
        pick(on_page("dataPicker"), table_.parent_path(), qt(table_.filename().string()));
        pick(on_page("stdPicker"), rules_.parent_path(), qt(rules_.filename().string()));
        ASSERT_EQ(on_page("dataField")->property("text").toString(), qt(table_.string()));
        ASSERT_EQ(on_page("stdField")->property("text").toString(), qt(rules_.string()));
    }

    // Runs `act` once, inside a repaint pass while a rule of the batch runs
    // (the progress text names a rule code), with the progress window on
    // screen. Afterwards the pass goes on for a while with user input held
    // back, as during a long rule, so that whatever the server delivers in
    // the meantime is queued the way a user's press during a rule is.
    void during_a_rule(std::function<void(QQuickWindow*)> act)
    {
        feedback::set_repaint_observer([this, act = std::move(act)] {
            QQuickWindow* w = test::find_window(kProgressTitle);
            if (acted_ || !w || !w->isExposed()) return;
            if (!w->property("message").toString().startsWith(QStringLiteral("正在计算："))) return;
            acted_ = true;
            act(w);
            QElapsedTimer held;
            held.start();
            while (held.elapsed() < 300) {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                QThread::msleep(2);
            }
        });
    }

    int results_written() const
    {
        int n = 0;
        const fs::path folder = dir_ / "项目/检查结果/重复收费/住院";
        if (fs::exists(folder))
            for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder))
                ++n;
        return n;
    }

    XPointer pointer_;
    test::TempDir dir_;
    fs::path table_;
    fs::path rules_;
    bool acted_ = false;
};

std::string counts_text(int handed, int written)
{
    return "重复收费批量计算完成\n匹配成功" + std::to_string(handed) + "项 导出结果" +
           std::to_string(written) + "项";
}

} // namespace

// A press of 取消 while a rule runs stops the batch after that rule; the final
// message gives the counts so far. The window names its first stage from its
// first paint on.
TEST_F(BatchWindowOnX11, TheStopButtonStopsTheBatchAfterTheCurrentRow)
{
    make_batch();
    open_batch_page();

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
            pointer_.click(test::child<QQuickItem>(w, "btnNo"));
        });
    });
    switcher.start(1);

    const V messages = submit();
    EXPECT_TRUE(first_seen);
    EXPECT_EQ(first_message, QStringLiteral("当前进度：读取数据"));
    EXPECT_EQ(first_percent, QStringLiteral("0%"));
    const QString dir =
        qEnvironmentVariable("TALLY_BUILD_DIR", QDir::currentPath()) + QStringLiteral("/render");
    QDir().mkpath(dir);
    EXPECT_TRUE(first_picture.save(dir + QStringLiteral("/x11_progress_first_paint.png")));

    ASSERT_TRUE(acted_) << "no rule ran long enough to be pressed during it";
    ASSERT_GT(pressed_in_row, 0);
    ASSERT_LT(pressed_in_row, kRules) << "pressed in the last row; nothing is left to stop";
    EXPECT_EQ(messages, V{counts_text(pressed_in_row, pressed_in_row)});
    EXPECT_EQ(results_written(), pressed_in_row);
}

// The progress window stays above the main window: it is the main window's
// transient window, and a click on the main window's 提交 during the batch is
// not lost: it gets the refusal, and the progress window is still above.
TEST_F(BatchWindowOnX11, AClickOnTheMainWindowIsRefusedAndTheProgressWindowStaysAbove)
{
    make_batch();
    open_batch_page();
    QQuickItem* submit_button = on_page("submitButton");
    QWindow* parent = nullptr;
    bool above_after_click = false;
    during_a_rule([&](QQuickWindow* w) {
        parent = w->transientParent();
        pointer_.click(submit_button);
    });
    // Once the refusal is on screen, the progress window must still lie above
    // the main window in the server's stacking order.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QQuickWindow* message = test::find_window(QStringLiteral("消息框"));
        QQuickWindow* progress = test::find_window(kProgressTitle);
        if (!message || !progress || message->property("message").toString() != kBusyText) return;
        watcher.stop();
        const auto order = pointer_.stacking();
        const auto at = [&](QWindow* w) {
            return std::find(order.begin(), order.end(), xcb_window_t(w->winId()));
        };
        above_after_click =
            at(progress) != order.end() && at(window_) != order.end() && at(progress) > at(window_);
    });
    watcher.start(5);

    const V messages = submit();
    EXPECT_EQ(parent, window_);
    EXPECT_TRUE(above_after_click);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], kBusyText.toStdString());
    EXPECT_EQ(messages[1], counts_text(kRules, kRules));
}

// The update download's stop button, pressed the same way while the server
// holds the rest of the package back, ends the download there.
TEST(UpdateDownloadOnX11, TheStopButtonEndsTheDownload)
{
    XPointer pointer;
    ASSERT_TRUE(pointer.ok()) << "no X server";
    QByteArray package(10000, '\0');
    for (qsizetype i = 0; i < package.size(); ++i)
        package[i] = char(i % 251);
    test::TestHttpsServer server;
    server.route("/p.deb", {200, package, std::nullopt, 5000});
    QTemporaryDir program_dir;
    QTemporaryDir temp_dir;
    tools::UpdateSettings settings;
    settings.ca_certificates = QList<QSslCertificate>{test::TestPki::get().ca};
    settings.script_dir = program_dir.path();
    settings.temp_dir = temp_dir.path();
    bool started = false;
    settings.start_detached = [&](const QString&, const QStringList&) {
        started = true;
        return QString();
    };
    bool clicked = false;
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        QQuickWindow* w = test::find_window(kProgressTitle);
        if (clicked || !w || !w->isExposed() ||
            w->property("percentString").toString() != QStringLiteral("41%"))
            return;
        clicked = true;
        pointer.click(test::child<QQuickItem>(w, "btnNo"));
    });
    stopper.start(10);
    QString message;
    test::when_shown(QStringLiteral("消息框"), [&](QQuickWindow* w) {
        message = w->property("message").toString();
        test::press(w, "btnYes");
    });
    tools::UpdateClient client(settings);
    EXPECT_FALSE(tools::update_new_version(QStringLiteral("1.8.0"), server.url("/p.deb"),
                                           {QCryptographicHash::hash(package, QCryptographicHash::Sha256)},
                                           client, settings));
    EXPECT_TRUE(clicked);
    EXPECT_EQ(message, QString::fromUtf8(tools::download_stopped_text));
    EXPECT_FALSE(started);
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
    const Child wm{
        spawn({"env", "XDG_CONFIG_HOME=" + config.path().toStdString(), "openbox", "--sm-disable"})};
    ASSERT_TRUE(test::wait_until([&] { return pointer_.managed(); })) << "openbox did not start";
    test::settle();

    QQuickWindow* progress = nullptr;
    QElapsedTimer since_click;
    during_a_rule([&](QQuickWindow* w) {
        progress = w;
        pointer_.click(on_page("pageTitle"));
        since_click.start();
    });
    // Checked once the window manager has answered the click (it focuses the
    // window clicked into, and the application has seen its main window
    // become active) and had time to restack.
    bool checked = false;
    bool above = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (checked || !since_click.isValid() || since_click.elapsed() < 300 || !window_->isActive()) return;
        checked = true;
        above = progress->isVisible() && pointer_.above(progress, window_);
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
    QElapsedTimer since_raise;
    during_a_rule([&](QQuickWindow* w) {
        progress = w;
        // The main window inactive first, so that the click activates it.
        pointer_.focus(w);
        QElapsedTimer waited;
        waited.start();
        while (window_->isActive() && waited.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            QThread::msleep(2);
        }
        inactive_first = !window_->isActive();
        pointer_.raise_and_focus(window_);
        since_raise.start();
    });
    bool checked = false;
    bool above = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (checked || !since_raise.isValid() || since_raise.elapsed() < 300 || !window_->isActive()) return;
        checked = true;
        above = progress->isVisible() && pointer_.above(progress, window_);
    });
    watcher.start(10);

    const V messages = submit();
    ASSERT_TRUE(inactive_first);
    ASSERT_TRUE(checked) << "the main window did not become active during the batch";
    EXPECT_TRUE(above) << "the progress window stayed below the main window";
    EXPECT_EQ(messages, V{counts_text(kRules, kRules)});
}

// A private X server for this program: started before the application object,
// ended after the tests.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    int fds[2];
    if (pipe(fds) != 0) return 2;
    const pid_t server = spawn(
        {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
        fds[1]);
    close(fds[1]);
    std::string display;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        display += c;
    close(fds[0]);
    if (display.empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        stop(server);
        return 2;
    }
    setenv("DISPLAY", (":" + display).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int status = 0;
    {
        QGuiApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    stop(server);
    return status;
}
