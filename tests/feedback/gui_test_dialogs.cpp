// The real dialog windows, driven offscreen.
#include "app/startup.h"
#include "feedback/dialog_frame.h"
#include "feedback/dialogs.h"
#include "feedback/ok_window.h"
#include "feedback/qml_progress_window.h"
#include "feedback/step_pump.h"
#include "support/test_support.h"
#include "support/window_driver.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>

#include <memory>
#include <stdexcept>

using namespace tally::feedback;
using namespace tally::test;

namespace {

// What a dialog looked like while it was up, captured inside the when_shown handler before it is
// answered.
struct Seen {
    bool shown = false;
    QString message;
    Qt::WindowModality modality = Qt::NonModal;
    QSize size;
    bool focused = false;
};

Seen record(QQuickWindow* w)
{
    Seen s;
    s.shown = true;
    s.message = w->property("message").toString();
    s.modality = w->modality();
    s.size = w->size();
    // True only when the dialog itself holds the focus at the moment of recording.
    s.focused = QGuiApplication::focusWindow() == w;
    return s;
}

// A visible window that has the focus before a dialog comes up.
class OtherWindow {
  public:
    // Waits until this window really has the focus, so a test can see the focus move to the dialog
    // afterwards.
    OtherWindow()
    {
        window.setTitle(QStringLiteral("主窗口"));
        window.resize(300, 200);
        window.show();
        window.requestActivate();
        wait_until([this] { return QGuiApplication::focusWindow() == &window; });
    }
    QQuickWindow window;
};

} // namespace

TEST(MessageDialog, ShowsEachTextApplicationModalAndReturnsOnOk)
{
    const QString long_text = QString(QStringLiteral("很长的一段说明文字")).repeated(40);
    using Show = void (*)(const QString&);
    // The same checks run for both blocking message functions.
    for (Show show : {&show_messagewindow, &show_blockmessagewindow}) {
        for (const QString& text :
             {QString(), QStringLiteral("提高标准计算完成！"), QStringLiteral("第一行\n第二行"), long_text}) {
            Seen seen;
            when_shown(QStringLiteral("消息框"), [&](QQuickWindow* w) {
                seen = record(w);
                press(w, "btnYes");
            });
            show(text);
            EXPECT_TRUE(seen.shown);
            EXPECT_EQ(seen.message, text);
            EXPECT_EQ(seen.modality, Qt::ApplicationModal);
            EXPECT_EQ(seen.size.width(), 400);
            // Only the long text makes the window taller than its base 200 px; the width stays 400
            // either way.
            EXPECT_EQ(seen.size.height() > 200, text == long_text);
            // After the call returns, no message window is left visible.
            EXPECT_EQ(count_visible_windows(QStringLiteral("消息框")), 0);
        }
    }
}

namespace {

// Where the message window puts its text, once it has been laid out.
struct TextFit {
    QSize size;
    // The area's height is compared with the text's implicit height: when the text is taller, part
    // of it is out of view.
    double visible = 0;    // height of the text area's visible part
    double text = 0;       // height of the whole text
    double button_top = 0; // the OK button's top in the window (0 when hidden)
    bool scrolls_to_end = false;
};

// Reads the laid-out sizes, then, when a scroll bar shows, drags it to the end and reports whether
// the text area is at its last line.
TextFit fit_of(QQuickWindow* w)
{
    TextFit fit;
    auto* area = child<QQuickItem>(w, "messageArea");
    auto* text = child<QQuickItem>(w, "messageText");
    auto* yes = child<QQuickItem>(w, "btnYes");
    // A missing part records a failure and returns an empty fit, so the checks after it fail
    // instead of dereferencing null.
    if (!area || !text || !yes) {
        ADD_FAILURE() << "the message window lacks its parts";
        return fit;
    }
    fit.size = w->size();
    fit.visible = area->height();
    fit.text = text->implicitHeight();
    // The button's top in window coordinates, or 0 when hidden, so a hidden button fails the later
    // check that it lies inside the window.
    fit.button_top = yes->isVisible() ? yes->mapToScene(QPointF(0, 0)).y() : 0;
    // Dragging the scroll bar's handle down to the bottom brings the last line into view.
    auto* bar = child<QQuickItem>(w, "messageScrollBar");
    if (bar && bar->isVisible()) {
        // The press starts 4 px below the bar's top, on the handle while still unscrolled, and the
        // drag ends 20 px past the bar's bottom so the handle is sure to reach the end.
        const QPoint top = bar->mapToScene(QPointF(bar->width() / 2, 4)).toPoint();
        const QPoint bottom = bar->mapToScene(QPointF(bar->width() / 2, bar->height() + 20)).toPoint();
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, top);
        // Moves in ten steps so the bar follows a drag, not a jump.
        for (int k = 1; k <= 10; ++k)
            QTest::mouseMove(w, top + (bottom - top) * k / 10);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, bottom);
        QCoreApplication::processEvents();
    }
    fit.scrolls_to_end = area->property("atYEnd").toBool();
    return fit;
}

// Messages as the operations word them, at the lengths that users meet.
const QString kFieldReport = QStringLiteral(
    "数据字段不统一 统计表已导出到 \n/data/usershare/2024年度医保基金专项检查/某市第一人民医院/"
    "住院收费明细/按月导出/第三季度/九月/第二批次/字段统计表.xlsx \n请查看并统一后再尝试");
const QString kAnalysisError = QStringLiteral(
    "Conversion Error: Could not convert string '12,5' to FLOAT when casting from source column 收费数量\n\n"
    "LINE 1: SELECT 患者编码, 项目编码, CAST(收费数量 AS FLOAT) AS 收费数量 FROM "
    "read_parquet('/data/usershare/2024年检查/数据/住院收费明细.parquet')\n"
    "                                          ^");

// Builds first followed by n lines, line i being each with %1 replaced by i, for example
// lines("a", 2, "b%1") gives "a\nb1\nb2".
QString lines(const QString& first, int n, const QString& each)
{
    QString text = first;
    for (int i = 1; i <= n; ++i)
        text += QLatin1Char('\n') + each.arg(i);
    return text;
}

} // namespace

TEST(MessageDialog, GrowsToShowItsWholeTextAndScrollsPastTheScreen)
{
    // The program's own font, so that the texts wrap as users see them.
    tally::app::configure_application(*qGuiApp);
    const QString access_failures = lines(
        QStringLiteral("数据转换结束，共导出3个表\n以下数据未能转换："), 8,
        QStringLiteral("/data/usershare/2024年检查/某市第一人民医院/收费库%1.accdb：文件已损坏，无法读取"));
    const struct {
        const char* name;
        QString text;
        bool grows;
    } cases[] = {
        {"empty", QString(), false},
        {"three lines", QStringLiteral("第一行\n第二行\n第三行"), false},
        {"field report",
         QStringLiteral(
             "数据字段不统一 统计表已导出到 \n/data/usershare/2024年检查/某市第一人民医院/住院收费明细/"
             "字段统计表.xlsx \n请查看并统一后再尝试"),
         true},
        {"Access failures", access_failures, true},
        {"past the screen", lines(QStringLiteral("很多行"), 120, QStringLiteral("第%1行")), true},
    };
    // The available height excludes panels, so it is the tallest a window can grow.
    const int screen_height = QGuiApplication::primaryScreen()->availableGeometry().height();
    for (const auto& c : cases) {
        TextFit fit;
        when_shown(QStringLiteral("消息框"), [&](QQuickWindow* w) {
            wait_until([w] { return w->isExposed(); });
            fit = fit_of(w);
            mouse_click(w, "btnYes");
        });
        show_messagewindow(c.text);
        EXPECT_EQ(fit.size.width(), 400) << c.name;
        EXPECT_EQ(fit.size.height() > 200, c.grows) << c.name;
        EXPECT_LE(fit.size.height(), screen_height) << c.name;
        EXPECT_GT(fit.button_top, 0) << c.name << ": the OK button is in the window";
        // The OK button's top sits at least 25 px above the window's bottom edge, so the whole
        // button is inside.
        EXPECT_LT(fit.button_top + 25, fit.size.height()) << c.name;
        // A text that fits within the screen height less 150 px for the rest of the window must be
        // shown whole, with 0.5 px allowed for rounding; a taller one makes the window exactly
        // screen-high and the text scroll.
        if (fit.text <= screen_height - 150) {
            EXPECT_GE(fit.visible + 0.5, fit.text) << c.name << ": the whole text is in view";
        } else {
            EXPECT_EQ(fit.size.height(), screen_height) << c.name;
            EXPECT_LT(fit.visible, fit.text) << c.name;
            EXPECT_TRUE(fit.scrolls_to_end) << c.name << ": the wheel brings the last line into view";
        }
    }
}

TEST(BusyNotice, GrowsWithItsText)
{
    MessageWindowWithoutButton notice(QStringLiteral("当前进度：数据读取"));
    QQuickWindow* w = find_window(QStringLiteral("消息框"));
    ASSERT_TRUE(w);
    QCoreApplication::processEvents();
    // The notice starts at the base size of 400 by 200 before its text grows.
    EXPECT_EQ(w->size(), QSize(400, 200));
    // Thirteen lines are enough to make the notice taller than 200 px.
    notice.update_message(lines(QStringLiteral("当前进度：转换数据"), 12, QStringLiteral("收费库%1.accdb")));
    QCoreApplication::processEvents();
    const TextFit fit = fit_of(w);
    EXPECT_GT(fit.size.height(), 200);
    // Unlike a message, the notice is expected to grow enough to show its whole text.
    EXPECT_GE(fit.visible + 0.5, fit.text);
    // Closes the notice by hand; it is not waited on.
    notice._close_window();
}

TEST(MessageDialog, AMouseClickOnOkEndsTheWait)
{
    bool shown = false;
    when_shown(QStringLiteral("消息框"), [&](QQuickWindow* w) {
        shown = true;
        mouse_click(w, "btnYes");
    });
    show_messagewindow(QStringLiteral("鼠标点击"));
    EXPECT_TRUE(shown);
}

TEST(MessageDialog, TwoMessagesOpenOneAfterTheOther)
{
    std::vector<std::pair<QString, int>> seen;
    auto answer = [&](QQuickWindow* w) {
        // Records each message with the number of message windows visible at that moment.
        seen.emplace_back(w->property("message").toString(), count_visible_windows(QStringLiteral("消息框")));
        press(w, "btnYes");
    };
    // The handler is registered before each show, one for each message window expected.
    when_shown(QStringLiteral("消息框"), answer);
    show_messagewindow(QStringLiteral("一"));
    when_shown(QStringLiteral("消息框"), answer);
    show_messagewindow(QStringLiteral("二"));
    // A count of 1 both times shows that the first window was gone before the second came up.
    const std::vector<std::pair<QString, int>> expected{{QStringLiteral("一"), 1}, {QStringLiteral("二"), 1}};
    EXPECT_EQ(seen, expected);
}

TEST(QuestionDialog, AnswersWithTheButtonPressed)
{
    struct Case {
        const char* button;
        bool answer;
    };
    // Each button is pressed once with a text and once with an empty one, each time with another
    // window holding the focus first.
    for (const Case& c : {Case{"btnYes", true}, Case{"btnNo", false}}) {
        for (const QString& text : {QStringLiteral("发现新版本，是否更新？"), QString()}) {
            OtherWindow other;
            Seen seen;
            qreal no_x = 0, yes_x = 0;
            when_shown(QStringLiteral("询问框"), [&](QQuickWindow* w) {
                // Waits up to 2000 ms for the question to take the focus before recording.
                wait_until([w] { return QGuiApplication::focusWindow() == w; }, 2000);
                seen = record(w);
                no_x = child<QQuickItem>(w, "btnNo")->mapToScene({0, 0}).x();
                yes_x = child<QQuickItem>(w, "btnYes")->mapToScene({0, 0}).x();
                press(w, c.button);
            });
            EXPECT_EQ(show_querywindow(text), c.answer) << c.button;
            EXPECT_TRUE(seen.shown);
            EXPECT_EQ(seen.message, text);
            EXPECT_EQ(seen.modality, Qt::ApplicationModal);
            EXPECT_TRUE(seen.focused) << "the question comes up with the focus";
            // Compares the buttons' left edges in window coordinates.
            EXPECT_LT(no_x, yes_x) << "Cancel sits left of OK";
        }
    }
}

TEST(BlockingDialogs, AWindowSystemCloseEndsTheWait)
{
    const auto info = OkWindow::about(QStringLiteral("1.7.9"), QStringLiteral("2026-03-30"));
    const auto contact = OkWindow::contact();
    bool answer = true;
    struct Case {
        const char* title;
        const char* button; // what a stuck wait is released with
        std::function<void()> show;
    };
    const std::vector<Case> cases{
        {"消息框", "btnYes", [] { show_messagewindow(QStringLiteral("关闭")); }},
        {"询问框", "btnYes", [&] { answer = show_querywindow(QStringLiteral("关闭算作取消？")); }},
        {"关于软件", "btnYes", [&] { info->show(); }},
        {"联系我们", "btnYes", [&] { contact->show(); }},
        {"关于软件", "btnYes", [&] { info->show(); }}, // still usable after such a close
    };
    for (const Case& c : cases) {
        // Shared so that the timer below, which can fire after this iteration's locals are gone,
        // still reads a live flag.
        auto returned = std::make_shared<bool>(false);
        when_shown(QString::fromUtf8(c.title), [&c, returned](QQuickWindow* w) {
            // Closes the window the way the window system would, not through a button.
            close_by_window_system(w);
            // A wait the close did not end fails the test instead of hanging it.
            QTimer::singleShot(5000, w, [w, &c, returned] {
                if (*returned) return;
                ADD_FAILURE() << c.title << ": the close did not end the wait";
                // Pressing the case's button releases a show that the close left waiting.
                press(w, c.button);
            });
        });
        c.show();
        *returned = true;
    }
    // answer starts as true, so false here shows that the close made the question answer no.
    EXPECT_FALSE(answer) << "a closed question answers no";
}

TEST(BusyNotice, IsUpAtOnceWithItsFirstTextWithoutButtonAndFollowsItsText)
{
    // A QPointer becomes null if the window is deleted, so the check after closing accepts a
    // deleted window as well as a hidden one.
    QPointer<QQuickWindow> w;
    {
        MessageWindowWithoutButton notice(QStringLiteral("当前进度：检查数据"));
        w = find_window(QStringLiteral("消息框"));
        ASSERT_TRUE(w);
        // Checked before any event pass, so the window already holds its first text when the
        // constructor returns.
        EXPECT_EQ(w->property("message").toString(), QStringLiteral("当前进度：检查数据"))
            << "shown with its first text";
        QCoreApplication::processEvents();
        EXPECT_EQ(w->modality(), Qt::NonModal);
        auto* button = child<QQuickItem>(w, "btnYes");
        ASSERT_NE(button, nullptr);
        // The busy notice has an OK button among its parts, but it is hidden.
        EXPECT_FALSE(button->isVisible());

        // The last text is empty, and the window must take that too.
        for (const QString& text : {QStringLiteral("当前进度：数据读取"),
                                    QStringLiteral("当前进度：数据计算\n第二行"), QString()}) {
            notice.update_message(text);
            QCoreApplication::processEvents();
            EXPECT_EQ(w->property("message").toString(), text);
        }
        notice._close_window();
        QCoreApplication::processEvents();
        EXPECT_TRUE(!w || !w->isVisible());
        // A second close on an already closed notice must do nothing.
        notice._close_window(); // a second close does nothing
    }
    EXPECT_EQ(count_visible_windows(QStringLiteral("消息框")), 0);
}

TEST(BusyNotice, GoesAwayWhenAnOperationFails)
{
    // The throw leaves the notice's scope, so its destructor must take the window down during
    // unwinding.
    auto operation = [] {
        MessageWindowWithoutButton notice(QStringLiteral("当前进度：数据计算"));
        QCoreApplication::processEvents();
        EXPECT_EQ(count_visible_windows(QStringLiteral("消息框")), 1);
        throw std::runtime_error("失败");
    };
    EXPECT_THROW(operation(), std::runtime_error);
    QCoreApplication::processEvents();
    EXPECT_EQ(count_visible_windows(QStringLiteral("消息框")), 0);
}

TEST(ProgressWindow, ShowsWhatItIsGivenAndBoundsTheBar)
{
    QmlProgressWindow progress;
    QQuickWindow* w = progress.window();
    EXPECT_FALSE(w->isVisible()) << "hidden until show";
    progress.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->modality(), Qt::NonModal);
    EXPECT_EQ(w->title(), QStringLiteral("计算进度"));

    auto* bar = child<QQuickItem>(w, "progressBar");
    auto* fill = child<QQuickItem>(w, "progressFill");
    ASSERT_TRUE(bar && fill);
    struct Case {
        double percent;
        const char* text;
        double stored;
        double filled; // share of the bar's width
    };
    // The fraction is stored rounded to three places (0.12345 gives 0.123) but not clamped, while
    // the fill is clamped to the bar: 1.5 fills it and -0.2 leaves it empty. The percent text is
    // shown as given, even 150% or -20%.
    for (const Case& c : {Case{0.12345, "12%", 0.123, 0.123}, Case{0, "0%", 0, 0}, Case{1, "100%", 1, 1},
                          Case{1.5, "150%", 1.5, 1}, Case{-0.2, "-20%", -0.2, 0}}) {
        progress.update_progress(QStringLiteral("正在导出：1001"), c.percent, QString::fromUtf8(c.text));
        QCoreApplication::processEvents();
        EXPECT_EQ(w->property("message").toString(), QStringLiteral("正在导出：1001"));
        EXPECT_EQ(w->property("percentString").toString(), QString::fromUtf8(c.text));
        EXPECT_DOUBLE_EQ(w->property("percent").toDouble(), c.stored) << c.percent;
        // The fill is allowed to differ by 1 px from the expected share of the bar's width.
        EXPECT_NEAR(fill->width(), c.filled * bar->width(), 1.0) << c.percent;
    }
    progress.close();
    EXPECT_FALSE(w->isVisible());
}

TEST(ProgressWindow, CancelOnlyRaisesTheStopFlag)
{
    ProgressWindow progress;
    progress.show();
    QCoreApplication::processEvents();
    QQuickWindow* w = find_window(QStringLiteral("计算进度"));
    ASSERT_TRUE(w);
    EXPECT_FALSE(progress.is_stop());
    // The first click raises the stop flag and leaves the window open.
    mouse_click(w, "btnNo");
    EXPECT_TRUE(progress.is_stop());
    EXPECT_TRUE(w->isVisible());
    // A second press keeps the flag raised rather than toggling it.
    press(w, "btnNo");
    EXPECT_TRUE(progress.is_stop());
    // Updates still reach a window whose stop flag is up.
    progress.update_progress(QStringLiteral("正在下载软件"), 0.5, QStringLiteral("50%"));
    EXPECT_EQ(w->property("percentString").toString(), QStringLiteral("50%"));
}

TEST(ProgressWindow, CloseWithoutShowAndScopeEndCloseIt)
{
    {
        ProgressWindow never_shown;
        // Closing a window that was never shown must not fail.
        never_shown.close();
    }
    {
        ProgressWindow progress;
        progress.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(count_visible_windows(QStringLiteral("计算进度")), 1);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(count_visible_windows(QStringLiteral("计算进度")), 0);
}

namespace {

// The windows of a running operation on screen: a busy notice and a
// progress window.
struct OperationWindows {
    // Members are made in declaration order, so the notice is up before the progress window.
    MessageWindowWithoutButton notice{QStringLiteral("当前进度：数据计算")};
    QmlProgressWindow progress;
    QQuickWindow* notice_window = nullptr;

    OperationWindows()
    {
        progress.show();
        QCoreApplication::processEvents();
        // The notice's window is looked up by its title after the event pass, once the progress
        // window is up too.
        notice_window = find_window(QStringLiteral("消息框"));
    }
};

} // namespace

// Both non-modal windows are transient windows of the window the user works
// in, so that a click there does not bury them; the window stays usable.
TEST(NonModalWindows, StayAboveTheApplicationWindow)
{
    OtherWindow main;
    {
        OperationWindows operation;
        QmlProgressWindow& progress = operation.progress;
        QQuickWindow* n = operation.notice_window;
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->transientParent(), &main.window);
        // The progress window's parent is the main window, not the notice that came up before it.
        EXPECT_EQ(progress.window()->transientParent(), &main.window) << "a dialog is never the parent";
        // The X11 platform announces the parent of dialog windows only.
        for (QWindow* w : {static_cast<QWindow*>(n), static_cast<QWindow*>(progress.window())}) {
            EXPECT_EQ(w->type(), Qt::Dialog);
            EXPECT_TRUE(w->flags().testFlag(Qt::FramelessWindowHint));
        }
        EXPECT_EQ(progress.window()->modality(), Qt::NonModal);
        // Neither window may make the main window modal, so the main window stays usable.
        EXPECT_FALSE(main.window.isModal());
        EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
    }
    // Without another window (the update download at start-up) they stand alone.
    main.window.hide();
    QmlProgressWindow alone;
    alone.show();
    QCoreApplication::processEvents();
    // With the main window hidden, the progress window has no parent.
    EXPECT_EQ(alone.window()->transientParent(), nullptr);
    alone.close();
}

namespace {

// The visible message window that shows `text`, and how many there are.
QQuickWindow* message_showing(const QString& text, int* count = nullptr)
{
    // If several windows show the text, the last one found is returned, and count receives how
    // many there are.
    QQuickWindow* found = nullptr;
    int n = 0;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(w);
        if (quick && quick->isVisible() && quick->property("message").toString() == text) {
            found = quick;
            ++n;
        }
    }
    if (count) *count = n;
    return found;
}

} // namespace

// A message shown without waiting returns at once; it stands off the busy
// notice and the progress window, above the window the user works in, and
// closes with its OK. The same text again brings the open one forward.
TEST(MessageWithoutWaiting, ReturnsAtOnceOffTheOperationWindowsAndClosesWithItsOk)
{
    const QString text = QStringLiteral("当前有任务正在运行，请等待其完成");
    OtherWindow main;
    auto operation = std::make_unique<OperationWindows>();
    QQuickWindow* n = operation->notice_window;
    ASSERT_NE(n, nullptr);

    show_messagewindow_without_waiting(text);
    QPointer<QQuickWindow> w = message_showing(text);
    ASSERT_TRUE(w) << "not on screen when the call returned";
    EXPECT_EQ(w->modality(), Qt::NonModal);
    EXPECT_EQ(w->transientParent(), &main.window);
    EXPECT_TRUE(child<QQuickItem>(w, "btnYes")->isVisible());
    wait_until([&] { return w->isExposed(); });
    // The message may not overlap the notice or the progress window.
    for (QWindow* busy : {static_cast<QWindow*>(n), static_cast<QWindow*>(operation->progress.window())})
        EXPECT_FALSE(w->frameGeometry().intersects(busy->frameGeometry())) << busy->title().toStdString();
    EXPECT_GT(w->y(), n->y()) << "below them, where the screen has room";
    // Placed for good: a change of its height does not centre it again.
    const int y = w->y();
    // Changing the height property must not move the window; a recentred window would change its
    // y.
    w->setProperty("height", 260);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->y(), y);

    int open = 0;
    // Asking again with the same text brings the open window forward, so the same window is found
    // and there is still only one.
    show_messagewindow_without_waiting(text);
    EXPECT_EQ(message_showing(text, &open), w);
    EXPECT_EQ(open, 1);

    mouse_click(w, "btnYes");
    // The QPointer becomes null once the closed window has been deleted.
    EXPECT_TRUE(wait_until([&] { return !w; })) << "the closed window was not released";
    EXPECT_EQ(message_showing(text), nullptr);
    operation.reset();

    // With no operation on screen it stands where every message stands.
    show_messagewindow_without_waiting(text);
    w = message_showing(text);
    ASSERT_TRUE(w);
    const QRect screen = w->screen()->geometry();
    // Without operation windows it is centred vertically: on a 1080 px screen a 200 px window
    // stands at y 440.
    EXPECT_EQ(w->y(), (screen.height() - w->height()) / 2);
    press(w, "btnYes");
    EXPECT_TRUE(wait_until([&] { return !w; }));
}

// The messages shown without waiting with one text are taken down by that
// text and released; one of another text stays on screen, and one of the
// first text still comes to the front after another was shown.
TEST(MessageWithoutWaiting, ClosesByItsText)
{
    const QString refusal = QStringLiteral("当前有任务正在运行，请等待其完成");
    const QString other = QStringLiteral("该数据不存在 请重新选择");
    show_messagewindow_without_waiting(refusal);
    show_messagewindow_without_waiting(other);
    int open = 0;
    // The third call repeats the first text and must find the window already open rather than open
    // another.
    show_messagewindow_without_waiting(refusal);
    QPointer<QQuickWindow> r = message_showing(refusal, &open);
    EXPECT_EQ(open, 1) << "the same text again opened a second window";
    QPointer<QQuickWindow> o = message_showing(other);
    ASSERT_TRUE(r && o);

    // Takes down only the windows that show this exact text.
    close_messagewindows_without_waiting(refusal);
    EXPECT_TRUE(wait_until([&] { return !r; })) << "the closed window was not released";
    EXPECT_EQ(message_showing(refusal), nullptr);
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->isVisible()) << "a message of another text was closed";
    // Nothing of the text on screen: nothing happens.
    close_messagewindows_without_waiting(refusal);
    EXPECT_TRUE(o && o->isVisible());
    press(o, "btnYes");
    EXPECT_TRUE(wait_until([&] { return !o; }));
}

// A blocking message asked for by what an event pass of a long step answers
// (a list slot's message while an operation runs) does not wait: the step
// goes on, and the message stays on screen until its OK.
TEST(MessageDuringAStep, IsShownWithoutWaiting)
{
    const QString text = QStringLiteral("该数据不存在 请重新选择");
    bool returned = false;
    // Zero delay puts the blocking call inside an event pass of the loop below, as if a slot asked
    // for it while a step runs.
    QTimer::singleShot(0, [&] {
        show_messagewindow(text);
        returned = true;
    });
    // A message that waits is answered after a while, and the test fails.
    QTimer release;
    // Presses OK on the message if it is up, every 3 s, so a message that blocks still ends and
    // shows up as a slow step.
    QObject::connect(&release, &QTimer::timeout, [&] {
        if (QQuickWindow* w = message_showing(text)) press(w, "btnYes");
    });
    release.start(3000);
    QElapsedTimer step;
    step.start();
    // Runs event passes, as a long step does, until the call returns or 10 s have passed.
    while (!returned && step.elapsed() < 10000)
        run_event_pass();
    EXPECT_TRUE(returned);
    // A blocking message would be released only at 3000 ms, so a return within 2000 ms shows it
    // did not wait.
    EXPECT_LT(step.elapsed(), 2000) << "the message held the step";
    QPointer<QQuickWindow> w = message_showing(text);
    ASSERT_TRUE(w) << "the message is not on screen";
    EXPECT_EQ(w->modality(), Qt::NonModal);
    press(w, "btnYes");
    EXPECT_TRUE(wait_until([&] { return !w; }));
}

TEST(AboutWindow, OneObjectShowsTheSameTextsEveryTime)
{
    OtherWindow other;
    const auto info = OkWindow::about(QStringLiteral("1.7.9"), QStringLiteral("2026-03-30"));
    // Shown twice through the same object; both showings must behave alike.
    for (int i = 0; i < 2; ++i) {
        Seen seen;
        QString version, release;
        QQuickWindow* shown = nullptr;
        when_shown(QStringLiteral("关于软件"), [&](QQuickWindow* w) {
            wait_until([w] { return QGuiApplication::focusWindow() == w; }, 2000);
            seen = record(w);
            shown = w;
            version = child(w, "versionText")->property("content").toString();
            release = child(w, "releaseText")->property("content").toString();
            press(w, "btnYes");
        });
        info->show();
        // Each showing uses the object's one window rather than a new one.
        EXPECT_EQ(shown, info->window());
        EXPECT_EQ(version, QStringLiteral("1.7.9"));
        EXPECT_EQ(release, QStringLiteral("2026-03-30"));
        EXPECT_EQ(seen.size, QSize(400, 260));
        EXPECT_EQ(seen.modality, Qt::ApplicationModal);
        EXPECT_TRUE(seen.focused) << "showing " << i;
        // Pressing OK hides the window without destroying it, so the next show can reuse it.
        EXPECT_FALSE(info->window()->isVisible());
    }
}

TEST(ContactWindow, OneObjectShowsTheAddressAndPictureEveryTime)
{
    OtherWindow other;
    const auto contact = OkWindow::contact();
    for (int i = 0; i < 2; ++i) {
        Seen seen;
        QString email;
        int picture_status = -1;
        when_shown(QStringLiteral("联系我们"), [&](QQuickWindow* w) {
            wait_until([w] { return QGuiApplication::focusWindow() == w; }, 2000);
            seen = record(w);
            email = child(w, "emailText")->property("content").toString();
            // Read while the window is up, so a picture that failed to load gives a status other
            // than 1.
            picture_status = child(w, "qrImage")->property("status").toInt();
            press(w, "btnYes");
        });
        contact->show();
        EXPECT_EQ(email, QStringLiteral(TALLY_SUPPORT_EMAIL));
        EXPECT_EQ(picture_status, 1) << "Image.Ready";
        EXPECT_EQ(seen.size, QSize(450, 350));
        EXPECT_EQ(seen.modality, Qt::ApplicationModal);
        EXPECT_TRUE(seen.focused) << "showing " << i;
    }
}

TEST(DialogFrame, RefusesAFileWithoutWindowOrButton)
{
    TempDir dir;
    // Three test files: a Window with no button, an Item root instead of a Window, and a file that
    // fails to parse.
    write_file(dir / "no_button.qml", "import QtQuick\nWindow { }\n");
    write_file(dir / "no_window.qml", "import QtQuick\nItem { }\n");
    write_file(dir / "broken.qml", "import QtQuick\nWindow { width: }\n");
    auto url = [&](const char* name) {
        return QUrl::fromLocalFile(QString::fromStdString((dir / name).string()));
    };

    // A file missing from the resources is refused like a broken one.
    EXPECT_THROW(DialogFrame(QUrl(QStringLiteral("qrc:/qml/Main/Missing.qml")), QStringLiteral("x")),
                 DialogError);
    EXPECT_THROW(DialogFrame(url("no_window.qml"), QStringLiteral("x")), DialogError);
    try {
        DialogFrame frame(url("broken.qml"), QStringLiteral("x"));
        ADD_FAILURE() << "a broken file loaded";
    } catch (const DialogError& e) {
        // The error for a file that fails to parse names that file.
        EXPECT_NE(std::string(e.what()).find("broken.qml"), std::string::npos) << e.what();
    }
    // A Window without buttons still loads and takes the given title; only asking for a button
    // fails.
    DialogFrame frame(url("no_button.qml"), QStringLiteral("标题"));
    EXPECT_EQ(frame.window()->title(), QStringLiteral("标题"));
    EXPECT_THROW(frame.button("btnYes"), DialogError);
}
