#pragma once
// Drives the real main window (qrc:/main.qml) with the real backend, offscreen,
// as a user would: sub-menu entries, the in-window file pickers, combo boxes,
// "提交", and the blocking messages that the request shows.
#include "app/backend.h"
#include "app/picker_paths.h"
#include "app/qml_vocabulary.h"
#include "app/startup.h"
#include "app/window_close_guard.h"
#include "feedback/step_pump.h"
#include "support/frames.h"
#include "support/test_support.h"
#include "support/window_driver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tally::test {

// Waits until every shown window has drawn a frame after the events so far.
inline void settle()
{
    QQuickWindow* idle = draw_frames();
    EXPECT_EQ(idle, nullptr) << (idle ? idle->title().toStdString() : std::string()) << " drew no frame";
}

inline QQuickItem* find_item(QQuickItem* root, const std::function<bool(QQuickItem*)>& match)
{
    if (!root) return nullptr;
    if (match(root)) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = find_item(child, match)) return found;
    return nullptr;
}

inline QQuickItem* find_named(QQuickItem* root, const QString& object_name)
{
    return find_item(root, [&](QQuickItem* i) { return i->objectName() == object_name; });
}

// A real left click on the middle of a visible item.
inline void click_item(QQuickItem* item)
{
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isVisible()) << item->objectName().toStdString();
    QQuickWindow* w = item->window();
    ASSERT_NE(w, nullptr);
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    ASSERT_TRUE(QRect(QPoint(0, 0), w->size()).contains(centre))
        << item->objectName().toStdString() << " lies outside its window";
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, centre);
}

// Types the text into the window's focused item, one key per character. The
// window is made the active one first (a picker window that closed leaves
// no window active).
inline void type_text(QWindow* window, const QString& text)
{
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    settle();
    for (QChar c : text) {
        // Printable ASCII has a key code of its own (letters as upper case);
        // a text input drops a digit sent without one.
        const char16_t u = c.unicode();
        const auto key = u > 0x20 && u < 0x7f ? Qt::Key(QChar(u).toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, window, key, QString(c), Qt::NoModifier);
    }
}

// Answers every blocking message while it lives: waits until the window has
// painted, records its text and clicks "确 定" (by default a click delivered
// to the window; `press` gives another way). Busy notices (the same window
// with the button hidden) are left alone, and so are the messages that
// `leave_open` picks.
class MessageAnswerer {
  public:
    using Press = std::function<void(QQuickWindow*, QQuickItem*)>;

    explicit MessageAnswerer(std::function<bool(QQuickWindow*)> leave_open = {}, Press press = {})
        : leave_open_(std::move(leave_open)), press_(std::move(press))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(20);
    }

    const std::vector<std::string>& messages() const { return messages_; }
    void clear() { messages_.clear(); }

  private:
    void poll()
    {
        for (QWindow* w : QGuiApplication::topLevelWindows()) {
            auto* window = qobject_cast<QQuickWindow*>(w);
            if (!window || !window->isVisible() || window->title() != QStringLiteral("消息框")) continue;
            auto* yes = window->findChild<QQuickItem*>(QStringLiteral("btnYes"));
            if (!yes || !yes->isVisible() || (leave_open_ && leave_open_(window))) continue;
            // Two ticks on screen, so that the button lies where it is drawn.
            if (seen_ != window) {
                seen_ = window;
                recorded_ = false;
                continue;
            }
            if (!recorded_) {
                messages_.push_back(window->property("message").toString().toStdString());
                recorded_ = true;
            }
            if (press_) {
                // Pressed where the button has come to rest: a message grows
                // to show its text after its first frame, and moves. Pressed
                // once, unless the press plainly missed: one sent again too
                // soon would land on whatever comes up in its place.
                const QPointF at = yes->mapToGlobal(QPointF(yes->width() / 2, yes->height() / 2));
                const bool resting = at == button_at_;
                button_at_ = at;
                if (!resting || !window->isExposed()) return;
                if (pressed_ == window && since_press_.elapsed() < 1000) return;
                pressed_ = window;
                since_press_.start();
                press_(window, yes);
                return;
            }
            const QPoint centre = yes->mapToScene(QPointF(yes->width() / 2, yes->height() / 2)).toPoint();
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre);
            return;
        }
    }

    std::function<bool(QQuickWindow*)> leave_open_;
    Press press_;
    QTimer timer_;
    QPointer<QQuickWindow> seen_;
    QPointer<QQuickWindow> pressed_;
    QPointF button_at_;
    QElapsedTimer since_press_;
    bool recorded_ = false;
    std::vector<std::string> messages_;
};

// The application as it starts: the same configuration, the real backend as
// "backend", the import path, qrc:/main.qml and the guard of its close, at a
// common desktop size.
class MainWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        static QTemporaryDir runtime;
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
            QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        static bool configured = false;
        if (!configured) app::configure_application(*qGuiApp);
        configured = true;
    }

    void SetUp() override
    {
        feedback::set_fixed_pauses_enabled(false);
        backend_ = std::make_unique<app::Backend>();
        engine_ = std::make_unique<QQmlApplicationEngine>();
        QObject::connect(engine_.get(), &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
            for (const QQmlError& e : list)
                warnings_.push_back(e.toString().toStdString());
        });
        engine_->rootContext()->setContextProperty(QStringLiteral("backend"), backend_.get());
        tally::app::publish_vocabulary(*engine_->rootContext());
        tally::app::publish_picker_paths(*engine_->rootContext());
        engine_->addImportPath(QStringLiteral("qrc:/qml"));
        engine_->load(QUrl(QStringLiteral("qrc:/main.qml")));
        ASSERT_FALSE(engine_->rootObjects().isEmpty());
        window_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
        ASSERT_NE(window_, nullptr);
        app::WindowCloseGuard::install(*window_, *backend_);
        // 0.65 by 0.6 of a 1920 x 1080 screen.
        window_->resize(1248, 648);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
        settle();
    }

    void TearDown() override
    {
        EXPECT_EQ(count_visible_windows(QStringLiteral("消息框")), 0) << "a notice or message stayed open";
        EXPECT_EQ(count_visible_windows(QStringLiteral("计算进度")), 0) << "a progress window stayed open";
        EXPECT_EQ(warnings_, std::vector<std::string>{});
        engine_.reset();
        backend_.reset();
        feedback::set_fixed_pauses_enabled(true);
    }

    QQuickItem* root() const { return window_->contentItem(); }

    // The page on show in the content pane.
    QQuickItem* page() const
    {
        QQuickItem* screen = find_named(root(), QStringLiteral("mainScreen"));
        if (!screen) return nullptr;
        auto* view = screen->property("contentView").value<QQuickItem*>();
        return view ? view->property("currentItem").value<QQuickItem*>() : nullptr;
    }

    QQuickItem* on_page(const char* object_name) const
    {
        QQuickItem* found = find_named(page(), QString::fromUtf8(object_name));
        EXPECT_NE(found, nullptr) << object_name;
        return found;
    }

    // Clicks the entry of the sub-menu on show (the medical one at start) and
    // waits for its page, titled `title` or else like the entry.
    void open_page(const QString& label, const QString& title = QString())
    {
        QQuickItem* entry =
            find_item(root(), [&](QQuickItem* i) { return i->property("btnContent").toString() == label; });
        ASSERT_NE(entry, nullptr) << label.toStdString();
        click_item(entry);
        settle();
        QQuickItem* heading = find_named(page(), QStringLiteral("pageTitle"));
        ASSERT_NE(heading, nullptr);
        ASSERT_EQ(heading->property("text").toString(), title.isEmpty() ? label : title);
    }

    // Opens the tools sub-menu and its entry `label`, whose page is titled `title`.
    void open_tool(const QString& label, const QString& title)
    {
        click_item(find_named(root(), QStringLiteral("buttonTool")));
        settle();
        open_page(label, title);
    }

    // Opens the picker of the button, types the folder into its path bar,
    // and confirms `name` in it (a file row, or for the folder picker the
    // folder itself, which entering selects).
    void pick(QQuickItem* button, const std::filesystem::path& folder, const QString& name = QString())
    {
        ASSERT_NE(button, nullptr);
        auto* picker = qobject_cast<QQuickWindow*>(button->property("pickerWindow").value<QObject*>());
        ASSERT_NE(picker, nullptr);
        click_item(button);
        ASSERT_TRUE(wait_until([&] { return picker->isVisible(); }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
        settle();
        QQuickItem* path_bar = find_named(picker->contentItem(), QStringLiteral("pathInput"));
        ASSERT_NE(path_bar, nullptr);
        click_item(path_bar);
        QTest::keyClick(picker, Qt::Key_A, Qt::ControlModifier);
        type_text(picker, QString::fromStdString(folder.string()));
        QTest::keyClick(picker, Qt::Key_Return);
        if (!name.isEmpty()) {
            QQuickItem* list = find_named(picker->contentItem(), QStringLiteral("fileList"));
            ASSERT_NE(list, nullptr);
            QQuickItem* row = nullptr;
            ASSERT_TRUE(wait_until([&] {
                row = find_item(list,
                                [&](QQuickItem* i) { return i->property("fileName").toString() == name; });
                return row != nullptr;
            })) << name.toStdString()
                << " is not listed in " << folder.string();
            settle();
            click_item(row);
        }
        settle();
        click_item(find_named(picker->contentItem(), QStringLiteral("okButton")));
        ASSERT_TRUE(wait_until([&] { return !picker->isVisible(); }));
        settle();
    }

    // Chooses the entry in the combo box's popup with real clicks: by
    // `click`, or else sent to the window.
    void choose(QQuickItem* combo, const QString& entry, const std::function<void(QQuickItem*)>& click = {})
    {
        const auto press = [&](QQuickItem* item) {
            if (click)
                click(item);
            else
                click_item(item);
        };
        ASSERT_NE(combo, nullptr);
        auto* popup = combo->property("popup").value<QObject*>();
        ASSERT_NE(popup, nullptr);
        press(combo);
        ASSERT_TRUE(wait_until([&] { return popup->property("opened").toBool(); }))
            << "the list did not open";
        int index = -1;
        QMetaObject::invokeMethod(combo, "find", Q_RETURN_ARG(int, index), Q_ARG(QString, entry));
        ASSERT_GE(index, 0) << entry.toStdString() << " is not in the list";
        auto* list = popup->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(list, nullptr);
        // The list makes its rows once it is laid out, which can come after
        // the popup counts as opened.
        QQuickItem* row = nullptr;
        ASSERT_TRUE(wait_until([&] {
            // ListView.Contain: scrolled to, as the wheel would.
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 4));
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
            return row && row->isVisible();
        })) << entry.toStdString()
            << " is not shown in the list";
        settle();
        press(row);
        ASSERT_TRUE(wait_until([&] { return !popup->property("visible").toBool(); }))
            << "the list stayed open";
        settle();
        ASSERT_EQ(combo->property("displayText").toString(), entry);
    }

    // Presses "提交" and returns once the request, dialogs included, is done;
    // the messages that `leave_open` picks are left to the caller.
    std::vector<std::string> submit(std::function<bool(QQuickWindow*)> leave_open = {})
    {
        MessageAnswerer answerer(std::move(leave_open));
        settle();
        click_item(on_page("submitButton"));
        settle();
        return answerer.messages();
    }

    // A picture of the window as it is now, into the build's render folder.
    void render(const QString& name)
    {
        // The pointer off every control, so that no hover colour shows; the
        // picture is taken once colour changes have run out: a running
        // animation makes the window draw frame after frame by itself.
        QTest::mouseMove(window_, QPoint(window_->width() / 2, window_->height() - 20));
        EXPECT_TRUE(draw_until_still(window_));
        const QImage picture = window_->grabWindow();
        const QString dir =
            qEnvironmentVariable("TALLY_BUILD_DIR", QDir::currentPath()) + QStringLiteral("/render");
        QDir().mkpath(dir);
        EXPECT_TRUE(picture.save(dir + QStringLiteral("/") + name + QStringLiteral(".png")));
    }

    std::unique_ptr<app::Backend> backend_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    QQuickWindow* window_ = nullptr;
    std::vector<std::string> warnings_;
};

inline QString qt(const std::string& s)
{
    return QString::fromStdString(s);
}

// The standard columns of the conversion's charge tab, each with the column
// of a charge export that holds it; such an export is headed
// 病人ID,姓名,编码,名称,单价,数量,金额,时间.
inline std::vector<std::pair<std::string, std::string>> charge_export_mapping()
{
    return {{"患者编码", "病人ID"}, {"患者姓名", "姓名"}, {"项目编码", "编码"}, {"项目名称", "名称"},
            {"收费单价", "单价"},   {"收费数量", "数量"}, {"收费金额", "金额"}, {"收费时间", "时间"}};
}

} // namespace tally::test
