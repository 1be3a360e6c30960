// Renders every dialog window to PNG files in the build folder's "render"
// folder, drawn with the program's own font and style, for looking at them.
#include "app/startup.h"
#include "feedback/dialogs.h"
#include "feedback/ok_window.h"
#include "feedback/qml_busy_notice.h"
#include "feedback/qml_progress_window.h"
#include "feedback/query_window.h"
#include "support/window_driver.h"

#include <QDir>
#include <QImage>
#include <QPainter>

using namespace tally::feedback;
using namespace tally::test;

namespace {

// The folder comes from TALLY_BUILD_DIR, or the current folder when that is unset, and is created
// on every call if it does not exist.
QString render_dir()
{
    const QString dir = QDir(qEnvironmentVariable("TALLY_BUILD_DIR", ".")).filePath("render");
    QDir().mkpath(dir);
    return dir;
}

// Grabs the window once it has been painted; false when nothing came out.
bool save(QQuickWindow* w, const QString& name)
{
    // Waits up to 2000 ms for the window to be exposed before grabbing it.
    wait_until([w] { return w->isExposed(); }, 2000);
    const QImage image = w->grabWindow();
    // A grab that is null or not the window's size times its device pixel ratio counts as nothing
    // came out, and no file is written.
    if (image.isNull() || image.size() != w->size() * w->devicePixelRatio()) return false;
    return image.save(QDir(render_dir()).filePath(name + ".png"));
}

class Render : public ::testing::Test {
  protected:
    // Applies the program's font and style once for the whole suite, before any window is made.
    static void SetUpTestSuite() { tally::app::configure_application(*qGuiApp); }
};

} // namespace

TEST_F(Render, UsesTheBundledFont)
{
    // Checks that configure_application made the bundled font the application font.
    EXPECT_EQ(QGuiApplication::font().family(), QStringLiteral("Noto Sans SC"));
}

TEST_F(Render, BlockingDialogs)
{
    struct Case {
        const char* title;
        const char* file;
        std::function<void()> show;
    };
    // The about and contact windows are made once outside the cases and captured by reference, so
    // each is shown through its own object.
    const auto info = OkWindow::about(QStringLiteral(TALLY_VERSION), QStringLiteral(TALLY_RELEASE_DATE));
    const auto contact = OkWindow::contact();
    const std::vector<Case> cases{
        {"消息框", "dialog_message",
         [] {
             OkWindow::message(QStringLiteral("该数据不存在 请重新选择\n第二行：提高标准计算完成！"))->show();
         }},
        // Long messages: the window grows to show them whole, and past the
        // screen's height the text scrolls.
        {"消息框", "dialog_message_field_report",
         [] {
             OkWindow::message(
                 QStringLiteral("数据字段不统一 统计表已导出到 \n/data/usershare/2024年度医保基金专项检查/"
                                "某市第一人民医院/住院收费明细/按月导出/第三季度/字段统计表.xlsx "
                                "\n请查看并统一后再尝试"))
                 ->show();
         }},
        {"消息框", "dialog_message_access_failures",
         [] {
             QString text = QStringLiteral("数据转换结束，共导出3个表\n以下数据未能转换：");
             for (int i = 1; i <= 8; ++i)
                 text += QStringLiteral("\n/data/usershare/2024年检查/某市第一人民医院/收费库%1.accdb："
                                        "文件已损坏，无法读取")
                             .arg(i);
             OkWindow::message(text)->show();
         }},
        {"消息框", "dialog_message_analysis_error",
         [] {
             OkWindow::message(
                 QStringLiteral("Conversion Error: Could not convert string '12,5' to FLOAT when casting "
                                "from source column "
                                "收费数量\n\nLINE 1: SELECT 患者编码, 项目编码, CAST(收费数量 AS FLOAT) AS "
                                "收费数量 FROM "
                                "read_parquet('/data/usershare/2024年检查/数据/住院收费明细.parquet')\n"
                                "                                          ^"))
                 ->show();
         }},
        {"消息框", "dialog_message_past_the_screen",
         [] {
             QString text = QStringLiteral("数据转换结束，共导出0个表\n以下数据未能转换：");
             for (int i = 1; i <= 60; ++i)
                 text += QStringLiteral("\n收费库%1.accdb：文件已损坏，无法读取").arg(i);
             OkWindow::message(text)->show();
         }},
        {"询问框", "dialog_question",
         [] { QueryWindow().show(QStringLiteral("发现新版本 1.8.0，是否下载更新？")); }},
        {"关于软件", "dialog_about", [&] { info->show(); }},
        {"联系我们", "dialog_contact", [&] { contact->show(); }},
    };
    for (const Case& c : cases) {
        bool saved = false;
        // The handler runs when a window with this title appears: it saves the picture, then
        // presses OK so that the blocking show below returns.
        when_shown(QString::fromUtf8(c.title), [&](QQuickWindow* w) {
            saved = save(w, QString::fromUtf8(c.file));
            press(w, "btnYes");
        });
        c.show();
        // saved is false when the handler never ran or the grab came out empty.
        EXPECT_TRUE(saved) << c.file;
    }
}

TEST_F(Render, BusyNoticeAndProgressWindow)
{
    {
        // Scoped, so the busy notice is gone before the progress window is drawn.
        QmlBusyNotice notice(QStringLiteral("当前进度：数据计算"));
        // One event pass lets the notice lay out its text before the grab.
        QCoreApplication::processEvents();
        EXPECT_TRUE(save(notice.window(), "dialog_busy_notice"));
    }
    QmlProgressWindow progress;
    progress.show();
    // The fraction 0.37 moves the bar; the percent text is passed in separately and shown as
    // given.
    progress.update_progress(QStringLiteral("正在计算：第 37 条规则"), 0.37, QStringLiteral("37%"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(save(progress.window(), "dialog_progress"));
}

// A message shown without waiting beside a running operation: where it
// stands on the screen next to the progress window, drawn as the screen shows
// them.
TEST_F(Render, MessageBesideTheProgressWindow)
{
    QmlProgressWindow progress;
    progress.show();
    progress.update_progress(QStringLiteral("正在计算：M3"), 0.2, QStringLiteral("20%"));
    // Returns at once and leaves the message on screen, so it can be found among the top-level
    // windows by its title.
    show_messagewindow_without_waiting(QStringLiteral("当前有任务正在运行，请等待其完成"));
    QQuickWindow* message = nullptr;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible() && w->title() == QStringLiteral("消息框"))
            message = qobject_cast<QQuickWindow*>(w);
    ASSERT_NE(message, nullptr);
    // The union of both frames, padded by 20 px on each side, is the part of the screen that is
    // drawn.
    QRect area = progress.window()->frameGeometry() | message->frameGeometry();
    area.adjust(-20, -20, 20, 20);
    // A grey background stands for the desktop around the two windows.
    QImage screen(area.size(), QImage::Format_RGB32);
    screen.fill(QColor(0x80, 0x80, 0x80));
    {
        QPainter painter(&screen);
        for (QQuickWindow* w : {progress.window(), message}) {
            wait_until([w] { return w->isExposed(); }, 2000);
            // Each window's grab is drawn at its screen position relative to the area's top-left,
            // so the picture shows how the two stand next to each other.
            painter.drawImage(w->position() - area.topLeft(), w->grabWindow());
        }
    }
    EXPECT_TRUE(screen.save(QDir(render_dir()).filePath("dialog_message_beside_progress.png")));
    // Pressing OK closes the message, which nothing else waits for.
    press(message, "btnYes");
}
