// The main window on a real X server (a private Xvfb), driven through the
// server's input (XTEST) as a user drives it: a second 提交 during a data
// conversion, names typed into the save dialog, and the first frame of a
// busy notice.
#include "e2e/x11_session.h"
#include "engine/connection.h"
#include "engine/memory_limit.h"
#include "engine/sql_text.h"
#include "prepare/meta_file.h"
#include "support/prepared_table.h"

#include <QDir>
#include <QPointer>

#include <fstream>
#include <string>

using namespace tally;
using tally::test::click_item;
using tally::test::qt;
using tally::test::settle;
using V = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

const QString kBusyText = QStringLiteral("当前有任务正在运行，请等待其完成");
const QString kMessageTitle = QStringLiteral("消息框");
// An export whose conversion takes a first step of several seconds.
constexpr int kLongConversionRows = 4000000;
// A table whose over-limit check takes a first step of several seconds.
constexpr int kLongCheckRows = 3000000;

// The busy notice on screen: the message window with its button hidden.
QQuickWindow* busy_notice()
{
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        auto* window = qobject_cast<QQuickWindow*>(w);
        if (!window || !window->isVisible() || window->title() != kMessageTitle) continue;
        auto* yes = test::child<QQuickItem>(window, "btnYes");
        if (yes && !yes->isVisible()) return window;
    }
    return nullptr;
}

// The message window on screen that shows `text`.
QQuickWindow* message_showing(const QString& text)
{
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        auto* window = qobject_cast<QQuickWindow*>(w);
        if (window && window->isVisible() && window->title() == kMessageTitle &&
            window->property("message").toString() == text)
            return window;
    }
    return nullptr;
}

// The engine takes one thread while it lives, so that a long step lasts
// seconds on any machine: on one of many cores the conversion's first step
// would end before a press could be held back by it.
struct OneEngineThread {
    OneEngineThread() { engine::set_engine_thread_cap(1); }
    ~OneEngineThread() { engine::set_engine_thread_cap(0); }
};

// A second 提交, pressed through the server once the busy notice has shown
// `stage` for a while, during one long step of the operation. Records how
// long the refusal took to come up after the press, the stage the notice
// showed then and how long that stage went on after the press, and every
// refusal that came up once the operation's final message was on screen.
class PressDuringALongStep {
  public:
    PressDuringALongStep(test::XInput& input, QQuickItem* button, QString stage, QString final_text)
        : input_(input), button_(button), stage_(std::move(stage)), final_text_(std::move(final_text))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start(2);
    }

    bool pressed() const { return pressed_at_.isValid(); }
    // One refusal, within half a second of the press, while the step went on
    // long enough after the press that a press held back to its end would
    // have come too late; none once the final message was up.
    void expect_refused_at_once() const
    {
        ASSERT_TRUE(pressed()) << "the step drew no frame";
        ASSERT_GE(refused_after_ms, 0) << "no refusal came up";
        EXPECT_LE(refused_after_ms, 500) << "the press was answered only after the step";
        EXPECT_EQ(stage_at_refusal.toStdString(), stage_.toStdString());
        EXPECT_GT(stage_went_on_ms, 700) << "the step was too short to hold a press back";
        EXPECT_EQ(refusals, 1);
        EXPECT_EQ(refusals_after_the_end, 0) << "a refusal came after the operation had ended";
    }
    // -1 while it has not happened.
    qint64 refused_after_ms = -1;
    qint64 stage_went_on_ms = -1;
    QString stage_at_refusal;
    int refusals = 0;
    int refusals_after_the_end = 0;
    // The first refusal, while it is on screen.
    QPointer<QQuickWindow> refusal;
    QImage screen_at_refusal;

  private:
    void look()
    {
        QQuickWindow* notice = busy_notice();
        const QString shown = notice ? notice->property("message").toString() : QString();
        if (!pressed()) {
            if (shown != stage_ || !notice->isExposed()) return;
            if (!in_stage_.isValid()) in_stage_.start();
            // Inside the step: its first repaint passes are behind.
            if (in_stage_.elapsed() < 150) return;
            input_.click(button_);
            pressed_at_.start();
            return;
        }
        if (stage_went_on_ms < 0 && shown != stage_) stage_went_on_ms = pressed_at_.elapsed();
        for (QWindow* w : QGuiApplication::topLevelWindows()) {
            auto* window = qobject_cast<QQuickWindow*>(w);
            if (!window || !window->isVisible() || window->title() != kMessageTitle ||
                window->property("message").toString() != kBusyText || seen_.contains(window))
                continue;
            seen_ << window;
            ++refusals;
            if (message_showing(final_text_)) ++refusals_after_the_end;
            if (refused_after_ms < 0) {
                refusal = window;
                refused_after_ms = pressed_at_.elapsed();
                stage_at_refusal = shown;
                // Once it has drawn, for looking at.
                QTimer::singleShot(100, &timer_, [this] { screen_at_refusal = input_.screen_image(); });
            }
        }
    }

    test::XInput& input_;
    QQuickItem* button_;
    QString stage_;
    QString final_text_;
    QTimer timer_;
    QElapsedTimer in_stage_;
    QElapsedTimer pressed_at_;
    QList<QPointer<QQuickWindow>> seen_;
};

// The save dialog as Qt Quick draws it inside the main window (there is no
// desktop dialog on a bare X server): its parts, found once it is open.
struct SaveDialog {
    QObject* dialog = nullptr;
    QQuickItem* name_field = nullptr;
    QQuickItem* ok = nullptr;
    QQuickItem* cancel = nullptr;

    static QQuickItem* button(QQuickItem* root, const QString& text)
    {
        return test::find_item(root, [&](QQuickItem* i) {
            return i->inherits("QQuickAbstractButton") && i->isVisible() &&
                   i->property("text").toString() == text;
        });
    }
    bool open() const { return dialog && dialog->property("visible").toBool(); }
    // As std::string, so that a failure prints it.
    std::string name() const { return name_field->property("text").toString().toStdString(); }
};

class MainWindowOnX11 : public test::X11MainWindowTest {
  protected:
    // The rename page with its data file picked and its column chosen.
    void open_rename_page(const fs::path& data)
    {
        open_tool(QStringLiteral("修改字段名"), QStringLiteral("修改字段名"));
        pick(on_page("dataPicker"), data.parent_path(), qt(data.filename().string()));
        choose(on_page("fieldBox"), QStringLiteral("编码"));
        click_item(on_page("newNameField"));
        test::type_text(window_, QStringLiteral("code"));
        settle();
    }

    // Opens the save dialog with a press on 选 取 and finds its parts.
    SaveDialog open_save_dialog()
    {
        SaveDialog d;
        QQuickItem* button = on_page("savePicker");
        d.dialog = button->property("saveDialog").value<QObject*>();
        EXPECT_NE(d.dialog, nullptr);
        if (!d.dialog) return d;
        input_.click(button);
        EXPECT_TRUE(test::wait_until([&] { return d.open(); }));
        settle();
        d.name_field = test::find_named(window_->contentItem(), QStringLiteral("fileNameTextField"));
        d.ok = SaveDialog::button(window_->contentItem(), QStringLiteral("确定"));
        d.cancel = SaveDialog::button(window_->contentItem(), QStringLiteral("取消"));
        EXPECT_TRUE(d.name_field && d.ok && d.cancel) << "no save dialog in the main window";
        return d;
    }
    // Types the text over whatever the name field holds.
    void type_name(const SaveDialog& d, const QString& text)
    {
        input_.click(d.name_field);
        input_.control('a');
        input_.type(text);
        EXPECT_TRUE(test::wait_until([&] { return d.name() == text.toStdString(); })) << d.name();
        settle();
    }
    void accept(const SaveDialog& d)
    {
        input_.click(d.ok);
        EXPECT_TRUE(test::wait_until([&] { return !d.open(); }));
        settle();
    }
    void cancel(const SaveDialog& d)
    {
        input_.click(d.cancel);
        EXPECT_TRUE(test::wait_until([&] { return !d.open(); }));
        settle();
    }
    // The row of the dialog's file list that shows the file.
    QQuickItem* listed(const QString& name) const
    {
        QQuickItem* row = nullptr;
        EXPECT_TRUE(test::wait_until([&] {
            row = test::find_item(window_->contentItem(), [&](QQuickItem* i) {
                return i->objectName().startsWith(QStringLiteral("fileDialogDelegate")) && i->isVisible() &&
                       i->property("fileName").toString() == name;
            });
            return row != nullptr;
        })) << name.toStdString()
            << " is not listed";
        return row;
    }
    // The names of the highlighted rows of the dialog's file list, as drawn.
    std::vector<std::string> highlighted() const
    {
        std::vector<std::string> names;
        std::function<void(QQuickItem*)> look = [&](QQuickItem* i) {
            if (i->objectName().startsWith(QStringLiteral("fileDialogDelegate")) && i->isVisible() &&
                i->property("highlighted").toBool())
                names.push_back(i->property("fileName").toString().toStdString());
            for (QQuickItem* c : i->childItems())
                look(c);
        };
        look(window_->contentItem());
        return names;
    }
    // The highlight that the dialog's list comes to rest on, as a user waits
    // for the list that each opening reads afresh: `expected`, frame after
    // frame for a while, within a bounded wait.
    void expect_highlight(const std::vector<std::string>& expected, const std::string& when) const
    {
        int frames_at_rest = 0;
        QElapsedTimer waited;
        waited.start();
        while (frames_at_rest < 5 && waited.elapsed() < 10000) {
            test::draw_frames();
            frames_at_rest = highlighted() == expected ? frames_at_rest + 1 : 0;
        }
        EXPECT_GE(frames_at_rest, 5) << when << ": the highlight did not come to rest on "
                                     << testing::PrintToString(expected) << " but shows "
                                     << testing::PrintToString(highlighted());
    }
    // Compared as std::string, so that a failure prints it.
    std::string field_text() const { return on_page("saveField")->property("text").toString().toStdString(); }

    test::TempDir dir_;
};

} // namespace

// A second 提交 during a data conversion, pressed in the middle of its long
// first step (several seconds: the export is large), is refused at once:
// the refusal comes up within half a second, off the busy notice, while the
// step still runs, and the conversion goes on through its stages to its end.
// Nothing pressed during it is answered after it: no refusal comes up once
// its final message is on screen, and none is left once that is closed.
TEST_F(MainWindowOnX11, ASecondSubmitDuringAConversionIsRefusedAtOnce)
{
    const fs::path source = dir_ / "project" / "charges.csv";
    fs::create_directories(source.parent_path());
    {
        engine::Connection con;
        con.execute("COPY (SELECT 'P' || (i % 50000) AS 病人ID, '患者' || (i % 50000) AS 姓名, 'A' || (i % "
                    "500) AS 编码, '项目' || (i % 500) AS 名称, '10' AS 单价, '1' AS 数量, '10' AS 金额, "
                    "'2024-03-01 08:00:00' AS 时间 FROM range(" +
                    std::to_string(kLongConversionRows) + ") t(i)) TO " +
                    engine::quote_literal(source.string()) + " (HEADER)");
    }
    open_page(QStringLiteral("数据转换"));
    pick(on_page("sourcePicker"), source.parent_path(), qt(source.filename().string()));
    click_item(on_page("tabCharge"));
    settle();
    QQuickItem* mapping = on_page("stackPage1");
    for (const auto& [standard, column] : test::charge_export_mapping())
        choose(test::find_named(mapping, qt("map_" + standard)), qt(column));

    bool off_the_notice = false;
    PressDuringALongStep press(input_, on_page("submitButton"), QStringLiteral("当前进度：导入数据并处理"),
                               QStringLiteral("数据转换处理完成！"));
    QTimer placement;
    QObject::connect(&placement, &QTimer::timeout, [&] {
        QQuickWindow* notice = busy_notice();
        if (!press.refusal || !notice || off_the_notice) return;
        off_the_notice = !press.refusal->frameGeometry().intersects(notice->frameGeometry());
    });
    placement.start(5);
    const test::HeldWindowRelease release(kMessageTitle, kBusyText);
    const OneEngineThread one_thread;
    const V messages = submit([](QQuickWindow* w) { return w->property("message").toString() == kBusyText; });
    ASSERT_NO_FATAL_FAILURE(press.expect_refused_at_once());
    EXPECT_TRUE(off_the_notice) << "the refusal covers the busy notice";
    EXPECT_EQ(messages, V{"数据转换处理完成！"});
    const auto meta = prepare::load_meta(source.parent_path() / "数据/meta.ruq");
    EXPECT_EQ(meta.text_list("charges_code")->size(), 500u);
    EXPECT_TRUE(fs::exists(source.parent_path() / "数据/charges_收费总览表.csv"));
    const QString dir =
        qEnvironmentVariable("TALLY_BUILD_DIR", QDir::currentPath()) + QStringLiteral("/render");
    QDir().mkpath(dir);
    EXPECT_TRUE(press.screen_at_refusal.save(dir + QStringLiteral("/x11_refusal_over_conversion.png")));
    // It went with the final message.
    EXPECT_TRUE(test::wait_until([&] { return !message_showing(kBusyText); }, 1000))
        << "the refusal outlived the conversion";
}

// The same during a check with a busy notice: a second 提交 in the middle
// of the over-limit check's long first step on a large table is refused
// within half a second, nothing comes after the check's final message, and
// nothing is left after it.
TEST_F(MainWindowOnX11, ASecondSubmitDuringACheckIsRefusedAtOnce)
{
    // One item charged in every row, so that the check works through all of them.
    const fs::path folder = dir_ / "项目" / "数据";
    fs::create_directories(folder);
    const fs::path table = folder / "住院.parquet";
    {
        engine::Connection con;
        con.execute(
            "COPY (SELECT '患者' || (i % 400000) AS \"患者姓名\", 'P' || (i % 400000) AS \"患者编码\", "
            "10::FLOAT AS \"收费单价\", 1::FLOAT AS \"收费数量\", 10::FLOAT AS \"收费金额\", '项目A' AS "
            "\"项目名称\", 'A' AS \"项目编码\", '2024-03-' || lpad(CAST(1 + i % 28 AS VARCHAR), 2, '0') AS "
            "\"日期\", lpad(CAST(i % 24 AS VARCHAR), 2, '0') || ':' || lpad(CAST(i % 60 AS VARCHAR), 2, "
            "'0') || ':' || lpad(CAST(i % 59 AS VARCHAR), 2, '0') AS \"时间\" FROM range(" +
            std::to_string(kLongCheckRows) + ") t(i)) TO " + engine::quote_literal(table.string()) +
            " (FORMAT parquet)");
    }
    prepare::create_meta_if_missing(folder / "meta.ruq");
    test::write_charge_meta(table, folder / "meta.ruq", "住院");
    open_page(QStringLiteral("超限收费"));
    pick(on_page("dataPicker"), table.parent_path(), qt(table.filename().string()));
    choose(on_page("codeBox"), QStringLiteral("A"));
    choose(on_page("unitBox"), QStringLiteral("天"));
    choose(on_page("categoryBox"), QStringLiteral("收费数量"));
    click_item(on_page("limitField"));
    test::type_text(window_, QStringLiteral("0"));

    PressDuringALongStep press(input_, on_page("submitButton"), QStringLiteral("当前进度：导出数据"),
                               QStringLiteral("超限收费计算完成!"));
    const test::HeldWindowRelease release(kMessageTitle, kBusyText);
    const OneEngineThread one_thread;
    const V messages = submit([](QQuickWindow* w) { return w->property("message").toString() == kBusyText; });
    ASSERT_NO_FATAL_FAILURE(press.expect_refused_at_once());
    EXPECT_EQ(messages, V{"超限收费计算完成!"});
    EXPECT_TRUE(test::wait_until([&] { return !message_showing(kBusyText); }, 1000))
        << "the refusal outlived the check";
}

// Presses a button through the server in the last moment of an operation:
// once its busy notice has closed, before its final message opens. The
// press waits in the program's queue then, and the pass of events between
// the two windows takes it. Notes whether a refusal stood on screen when
// the final message came up.
class PressAsTheNoticeCloses : public QObject {
  public:
    explicit PressAsTheNoticeCloses(std::function<void()> press) : press_(std::move(press))
    {
        qApp->installEventFilter(this);
    }
    ~PressAsTheNoticeCloses() override { qApp->removeEventFilter(this); }
    bool pressed = false;
    bool refusal_under_the_final_message = false;

  protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* w = qobject_cast<QQuickWindow*>(o);
        if (e->type() != QEvent::Show || !w || w->title() != kMessageTitle) return false;
        auto* yes = test::child<QQuickItem>(w, "btnYes");
        if (!yes) return false;
        if (yes->isVisible()) {
            if (pressed && w->property("message").toString() != kBusyText)
                refusal_under_the_final_message = message_showing(kBusyText) != nullptr;
            return false;
        }
        QObject::connect(w, &QWindow::visibleChanged, this, [this](bool visible) {
            if (visible || pressed) return;
            pressed = true;
            press_();
        });
        return false;
    }

  private:
    std::function<void()> press_;
};

// A second 提交 pressed in the moment between a conversion's busy notice and
// its final message is refused, as the conversion still runs; once the user
// has closed that message, whether it tells a failure or the success, no
// refusal is left on screen, though nothing runs then.
TEST_F(MainWindowOnX11, NoRefusalIsLeftOnceTheFinalMessageIsClosed)
{
    const fs::path source = dir_ / "project" / "charges.csv";
    fs::create_directories(source.parent_path());
    struct Case {
        const char* what;
        std::string price;
        std::string final_message;
        const char* picture;
    } cases[] = {
        {"a failure", "男", "列 收费单价 中的值无法转换为数字: 男", "x11_no_refusal_after_a_failure"},
        {"the success", "10", "数据转换处理完成！", "x11_no_refusal_after_the_success"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::write_file(
            source, "病人ID,姓名,编码,名称,单价,数量,金额,时间\nP1,张三,A1,甲,1,1,1,2024-03-01 08:00:00\n"
                    "P2,李四,A1,甲," +
                        c.price + ",1,1,2024-03-01 09:00:00\n");
        open_page_by_input(QStringLiteral("数据转换"));
        pick_by_input(on_page("sourcePicker"), source);
        input_.click(on_page("tabCharge"));
        QQuickItem* mapping = on_page("stackPage1");
        for (const auto& [standard, column] : test::charge_export_mapping())
            choose_by_input(test::find_named(mapping, qt("map_" + standard)), qt(column));

        QQuickItem* submit_button = on_page("submitButton");
        PressAsTheNoticeCloses second_press([&] { send_and_hold([&] { input_.click(submit_button); }); });
        const V messages =
            submit_by_input([](QQuickWindow* w) { return w->property("message").toString() == kBusyText; });
        EXPECT_EQ(messages, V{c.final_message});
        ASSERT_TRUE(second_press.pressed) << "the busy notice did not close";
        EXPECT_TRUE(second_press.refusal_under_the_final_message) << "the second press was not refused";
        EXPECT_TRUE(test::wait_until([&] { return !message_showing(kBusyText); }, 1000))
            << "a refusal is left after the final message";
        settle();
        const QString dir =
            qEnvironmentVariable("TALLY_BUILD_DIR", QDir::currentPath()) + QStringLiteral("/render");
        QDir().mkpath(dir);
        EXPECT_TRUE(input_.screen_image().save(dir + QStringLiteral("/") + QString::fromUtf8(c.picture) +
                                               QStringLiteral(".png")));
    }
}

// The save dialog takes a bare name in its folder and an absolute path as
// typed, with 确定 enabled by the typing alone; it opens in the folder of the
// path in the field, else of the page's input, else in home, and labels its
// parts in Chinese.
TEST_F(MainWindowOnX11, TheSaveDialogTakesTypedNamesAndOpensWhereThePathsAre)
{
    const fs::path input_folder = dir_ / "input";
    const fs::path other_folder = dir_ / "other";
    fs::create_directories(input_folder);
    fs::create_directories(other_folder);
    const fs::path data = input_folder / "data.csv";
    test::write_file(data, "编码,名称\nA1,甲\n");
    // URLs and texts compared as std::string, so that a failure prints them.
    auto folder_url = [](const fs::path& p) {
        return QUrl::fromLocalFile(qt(p.string())).toString().toStdString();
    };
    auto opened_in = [](const SaveDialog& d) {
        return d.dialog->property("currentFolder").toUrl().toString().toStdString();
    };
    // Nothing to go by: home.
    open_tool(QStringLiteral("修改字段名"), QStringLiteral("修改字段名"));
    SaveDialog d = open_save_dialog();
    ASSERT_TRUE(d.name_field);
    EXPECT_EQ(opened_in(d), folder_url(QDir::homePath().toStdString()));
    cancel(d);

    // An empty field: the folder of the page's input. A bare name lies there.
    open_rename_page(data);
    d = open_save_dialog();
    ASSERT_TRUE(d.name_field);
    EXPECT_EQ(opened_in(d), folder_url(input_folder));
    for (const QString& label : {QStringLiteral("文件名称"), QStringLiteral("文件类型")})
        EXPECT_NE(
            test::find_item(window_->contentItem(),
                            [&](QQuickItem* i) { return i->isVisible() && i->property("text") == label; }),
            nullptr)
            << label.toStdString();
    // Its sizes follow the program's locale, not the system's; the folder is
    // listed afresh at each opening, so its rows come a moment later.
    EXPECT_TRUE(test::wait_until([&] {
        return test::find_item(window_->contentItem(), [&](QQuickItem* i) {
                   return i->isVisible() && i->property("text").toString().endsWith(QStringLiteral(" 字节"));
               }) != nullptr;
    })) << "the size of the input in the file list";
    EXPECT_FALSE(d.ok->isEnabled()) << "确定 before a name is typed";
    type_name(d, QStringLiteral("out.csv"));
    EXPECT_TRUE(d.ok->isEnabled()) << "确定 after typing, without Enter";
    render(QStringLiteral("x11_save_dialog"));
    accept(d);
    EXPECT_EQ(field_text(), (input_folder / "out.csv").string());

    // An absolute path, typed over the name, is taken as typed.
    const fs::path typed = other_folder / "renamed.csv";
    d = open_save_dialog();
    ASSERT_TRUE(d.name_field);
    EXPECT_EQ(opened_in(d), folder_url(input_folder));
    type_name(d, qt(typed.string()));
    EXPECT_TRUE(d.ok->isEnabled());
    accept(d);
    EXPECT_EQ(field_text(), typed.string());

    // The field's path now lies in another folder than the input: the
    // dialog opens there. Clearing the name disables 确定 again.
    d = open_save_dialog();
    ASSERT_TRUE(d.name_field);
    EXPECT_EQ(opened_in(d), folder_url(other_folder));
    type_name(d, QStringLiteral("x"));
    EXPECT_TRUE(d.ok->isEnabled());
    input_.control('a');
    input_.backspace();
    ASSERT_TRUE(test::wait_until([&] { return d.name().empty(); }));
    EXPECT_FALSE(d.ok->isEnabled()) << "确定 with no name in the field";
    cancel(d);
    EXPECT_EQ(field_text(), typed.string()) << "取消 keeps the field";

    EXPECT_EQ(submit(), V{"字段重命名成功！"});
    EXPECT_EQ(test::read_file(typed), "code,名称\nA1,甲\n");
    EXPECT_EQ(test::read_file(data), "编码,名称\nA1,甲\n");
}

// The save dialog returns the file that the name in its field stands for,
// and nothing else: a click on a listed file puts its name into the field,
// an empty field keeps 确定 disabled, a name that exists is returned only
// once the user says to replace it (否 goes back to the dialog with nothing
// chosen, whichever way the dialog was accepted), and every opening starts
// from the page's path, not from what was typed at the last one.
TEST_F(MainWindowOnX11, TheSaveDialogReturnsTheNameInItsField)
{
    const fs::path folder = dir_ / "input";
    const fs::path other_folder = dir_ / "other";
    fs::create_directories(folder);
    fs::create_directories(other_folder);
    const fs::path data = folder / "data.csv";
    test::write_file(data, "编码,名称\nA1,甲\n");
    const fs::path raw = folder / "耗材出库2024.csv";
    test::write_file(raw, "原始\n");
    const std::string raw_name = raw.filename().string();
    open_rename_page(data);
    QObject* question = on_page("savePicker")->property("replaceQuestion").value<QObject*>();
    ASSERT_NE(question, nullptr);
    auto asking = [&] { return question->property("visible").toBool(); };
    auto answer = [&](const char* button) {
        QQuickItem* b = test::find_named(window_->contentItem(), QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        input_.click(b);
        ASSERT_TRUE(test::wait_until([&] { return !asking(); }));
        settle();
    };

    // A fresh dialog: nothing in the field, nothing to confirm. A click on a
    // file puts its name there; clearing it disables 确定 again.
    SaveDialog d = open_save_dialog();
    ASSERT_TRUE(d.name_field);
    EXPECT_EQ(d.name(), "");
    EXPECT_FALSE(d.ok->isEnabled());
    input_.click(listed(qt(raw_name)));
    EXPECT_TRUE(test::wait_until([&] { return d.name() == raw_name; })) << d.name();
    EXPECT_TRUE(d.ok->isEnabled());
    input_.click(d.name_field);
    input_.control('a');
    input_.backspace();
    ASSERT_TRUE(test::wait_until([&] { return d.name().empty(); }));
    settle();
    EXPECT_FALSE(d.ok->isEnabled()) << "确定 with no name in the field";
    cancel(d);
    EXPECT_EQ(field_text(), "") << "取消 chooses nothing";

    // A typed name, then a click on a listed file: the field shows the file,
    // and 确定 would return it. Typed again, the name stands in the field
    // and is returned without a question, as it does not exist.
    d = open_save_dialog();
    EXPECT_EQ(d.name(), "") << "the last opening's name came back";
    type_name(d, QStringLiteral("new1.csv"));
    input_.click(listed(qt(raw_name)));
    EXPECT_TRUE(test::wait_until([&] { return d.name() == raw_name; })) << d.name();
    type_name(d, QStringLiteral("new1.csv"));
    accept(d);
    EXPECT_FALSE(asking());
    EXPECT_EQ(field_text(), (folder / "new1.csv").string());

    // The next opening starts from the page's path, not from what was typed
    // at the last one; a path typed into the page's field counts the same.
    d = open_save_dialog();
    EXPECT_EQ(d.name(), "new1.csv");
    type_name(d, QStringLiteral("zzz.csv"));
    cancel(d);
    d = open_save_dialog();
    EXPECT_EQ(d.name(), "new1.csv") << "the name typed before 取消 came back";
    cancel(d);
    click_item(on_page("saveField"));
    input_.control('a');
    input_.type(qt((other_folder / "typed.csv").string()));
    ASSERT_TRUE(test::wait_until([&] { return field_text() == (other_folder / "typed.csv").string(); }));
    d = open_save_dialog();
    EXPECT_EQ(d.name(), "typed.csv");
    EXPECT_EQ(d.dialog->property("currentFolder").toUrl().toString().toStdString(),
              QUrl::fromLocalFile(qt(other_folder.string())).toString().toStdString());
    cancel(d);

    // A name that exists, clicked in the list: 确定 asks over the dialog; 否
    // goes back to it with the name still in its field and nothing chosen.
    click_item(on_page("saveField"));
    input_.control('a');
    input_.backspace();
    ASSERT_TRUE(test::wait_until([&] { return field_text().empty(); }));
    d = open_save_dialog();
    EXPECT_EQ(d.dialog->property("currentFolder").toUrl().toString().toStdString(),
              QUrl::fromLocalFile(qt(folder.string())).toString().toStdString());
    input_.click(listed(qt(raw_name)));
    EXPECT_TRUE(test::wait_until([&] { return d.name() == raw_name; }));
    settle();
    input_.click(d.ok);
    ASSERT_TRUE(test::wait_until(asking)) << "no question before an existing file is replaced";
    EXPECT_TRUE(d.open()) << "the dialog is not under the question";
    EXPECT_TRUE(test::find_item(window_->contentItem(), [](QQuickItem* i) {
        return i->isVisible() &&
               i->property("content").toString() == QStringLiteral("文件已存在，是否替换？");
    }));
    render(QStringLiteral("x11_save_replace_question"));
    answer("replaceNo");
    EXPECT_TRUE(d.open()) << "否 did not go back to the dialog";
    EXPECT_EQ(d.name(), raw_name);
    EXPECT_EQ(field_text(), "") << "否 chose the file";

    // A double click on it accepts the dialog at once: it asks all the same.
    // 是 returns it.
    input_.double_click(listed(qt(raw_name)));
    ASSERT_TRUE(test::wait_until(asking)) << "a double click replaced the file without a question";
    EXPECT_EQ(field_text(), "");
    answer("replaceYes");
    EXPECT_TRUE(test::wait_until([&] { return !d.open(); })) << "是 left the dialog open";
    EXPECT_EQ(field_text(), raw.string());
    EXPECT_EQ(test::read_file(raw), "原始\n") << "the file is only named, not written";
}

// Enter in the save dialog's name field acts as 确定, the keypad's Enter
// too: a new name is returned, an existing one asks first, an empty field
// does nothing. The list highlights the file that the field names, or
// none, and each opening lists the folder as it is then.
TEST_F(MainWindowOnX11, TheSaveDialogTakesEnterAndHighlightsTheNamedFile)
{
    const fs::path folder = dir_ / "input";
    fs::create_directories(folder);
    const fs::path data = folder / "data.csv";
    test::write_file(data, "编码,名称\nA1,甲\n");
    // Typed through the server's keyboard, which has ASCII keys only.
    const fs::path raw = folder / "stock2024.csv";
    test::write_file(raw, "issued\n");
    test::write_file(folder / "zz.csv", "z\n");
    const std::string raw_name = raw.filename().string();
    open_rename_page(data);
    QObject* question = on_page("savePicker")->property("replaceQuestion").value<QObject*>();
    ASSERT_NE(question, nullptr);
    auto asking = [&] { return question->property("visible").toBool(); };

    // The first opening: an empty field, nothing highlighted. Enter does nothing.
    SaveDialog d = open_save_dialog();
    ASSERT_TRUE(d.name_field);
    listed(qt(raw_name));
    expect_highlight(V{}, "a first opening with an empty field");
    input_.click(d.name_field);
    input_.enter();
    settle();
    EXPECT_TRUE(d.open()) << "Enter in an empty field closed the dialog";
    EXPECT_FALSE(asking());
    // A typed name of a file that exists highlights it; one that does not, none.
    type_name(d, qt(raw_name));
    expect_highlight(V{raw_name}, "a typed name of a file that exists");
    type_name(d, QStringLiteral("new.csv"));
    expect_highlight(V{}, "a typed name of no file");
    // Enter returns a new name.
    input_.enter();
    EXPECT_TRUE(test::wait_until([&] { return !d.open(); })) << "Enter did not accept the name";
    settle();
    EXPECT_FALSE(asking());
    EXPECT_EQ(field_text(), (folder / "new.csv").string());

    // The keypad's Enter on a name that exists asks first; 否 goes back to
    // the dialog, its highlight on the file that the field names.
    input_.click(on_page("saveField"));
    input_.control('a');
    input_.backspace();
    ASSERT_TRUE(test::wait_until([&] { return field_text().empty(); }));
    d = open_save_dialog();
    type_name(d, qt(raw_name));
    input_.enter(true);
    ASSERT_TRUE(test::wait_until(asking)) << "the keypad's Enter replaced the file without a question";
    QQuickItem* no = test::find_named(window_->contentItem(), QStringLiteral("replaceNo"));
    ASSERT_NE(no, nullptr);
    input_.click(no);
    ASSERT_TRUE(test::wait_until([&] { return !asking(); }));
    EXPECT_TRUE(d.open()) << "否 did not go back to the dialog";
    EXPECT_EQ(d.name(), raw_name);
    expect_highlight(V{raw_name}, "after 否");
    render(QStringLiteral("x11_save_dialog_highlight"));
    cancel(d);
    EXPECT_EQ(field_text(), "");

    // A later opening with the page's path: the named file, or none.
    d = open_save_dialog();
    listed(qt(raw_name));
    expect_highlight(V{}, "a later opening with an empty field");
    cancel(d);
    input_.click(on_page("saveField"));
    input_.type(qt(raw.string()));
    ASSERT_TRUE(test::wait_until([&] { return field_text() == raw.string(); }));
    d = open_save_dialog();
    EXPECT_EQ(d.name(), raw_name);
    listed(qt(raw_name));
    expect_highlight(V{raw_name}, "an opening with the page's path");
    cancel(d);

    // A file replaced since the last opening is listed as it is now.
    d = open_save_dialog();
    EXPECT_EQ(listed(qt(raw_name))->property("fileSize").toLongLong(), 7);
    cancel(d);
    test::write_file(raw, std::string(1000, 'x'));
    d = open_save_dialog();
    QQuickItem* row = listed(qt(raw_name));
    EXPECT_TRUE(test::wait_until([&] {
        row = listed(qt(raw_name));
        return row->property("fileSize").toLongLong() == 1000;
    })) << "listed with the size it had before: "
        << row->property("fileSize").toLongLong();
    cancel(d);
}

// A busy notice shows its first stage from its first frame on, also through
// the pause before the operation's first step.
TEST_F(MainWindowOnX11, ABusyNoticeOpensWithItsFirstText)
{
    const fs::path data = dir_ / "data.csv";
    test::write_file(data, "编码,名称\nA1,甲\n");
    open_rename_page(data);
    click_item(on_page("saveField"));
    test::type_text(window_, qt((dir_ / "out.csv").string()));
    settle();
    // The pauses as the program has them.
    feedback::set_fixed_pauses_enabled(true);

    // The notice's first frame: the first one it draws once it is shown.
    struct FirstFrame : QObject {
        QString message;
        QSize size;
        QImage picture;
        bool seen = false;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            auto* w = qobject_cast<QQuickWindow*>(o);
            if (e->type() != QEvent::Show || seen || !w || w->title() != kMessageTitle) return false;
            auto* yes = test::child<QQuickItem>(w, "btnYes");
            if (!yes || yes->isVisible()) return false;
            QObject::connect(w, &QQuickWindow::frameSwapped, this, [this, w] {
                if (seen) return;
                seen = true;
                message = w->property("message").toString();
                size = w->size();
                // Grabbed once this frame is done, for looking at it.
                QTimer::singleShot(0, this, [this, w] { picture = w->grabWindow(); });
            });
            return false;
        }
    } first;
    qApp->installEventFilter(&first);
    const V messages = submit();
    qApp->removeEventFilter(&first);

    EXPECT_EQ(messages, V{"字段重命名成功！"});
    ASSERT_TRUE(first.seen) << "the notice drew no frame";
    EXPECT_EQ(first.message.toStdString(), "当前进度：字段重命名");
    EXPECT_EQ(first.size, QSize(400, 200));
    const QString dir =
        qEnvironmentVariable("TALLY_BUILD_DIR", QDir::currentPath()) + QStringLiteral("/render");
    QDir().mkpath(dir);
    EXPECT_TRUE(!first.picture.isNull() &&
                first.picture.save(dir + QStringLiteral("/x11_busy_notice_first_frame.png")));
}

// A real-window test program that aborts takes its private X server with
// it: its output ends at once (CTest does not wait for its time limit) and no
// server stays behind.
TEST(PrivateDisplay, AnAbortingProgramTakesItsServerWithIt)
{
    std::error_code ec;
    const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
    ASSERT_FALSE(ec);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = test::spawn({"env", "TALLY_X11_ABORT_AFTER_START=1", self}, -1, out[1]);
    close(out[1]);
    QElapsedTimer waited;
    waited.start();
    bool ended = false;
    const std::string output = test::read_output(
        out[0], [](const std::string&) { return false; }, 30000, &ended);
    close(out[0]);
    EXPECT_TRUE(ended) << "the output stayed open after the abort";
    EXPECT_LT(waited.elapsed(), 10000);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;

    const auto at = output.find("xserver=");
    ASSERT_NE(at, std::string::npos) << output;
    const pid_t server = pid_t(std::stoi(output.substr(at + 8)));
    // Gone, or a zombie that no parent has reaped yet.
    auto running = [server] {
        std::ifstream stat("/proc/" + std::to_string(server) + "/stat");
        std::string pid, name, state;
        return stat >> pid >> name >> state && state != "Z";
    };
    EXPECT_TRUE(test::wait_until([&] { return !running(); }, 5000)) << "the X server stayed behind";
}

int main(int argc, char** argv)
{
    return tally::test::run_on_private_display(argc, argv);
}
