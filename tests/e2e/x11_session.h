#pragma once
// A private X server (Xvfb) for a test program, and input through the
// server's test extension (XTEST): the pointer moved, buttons and keys
// pressed, so that every press takes the way of a user's, through the
// platform's event queue.
#include "e2e/main_window_driver.h"
#include "feedback/step_pump.h"
#include "support/test_outcome.h"
#include "support/window_driver.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QStyleHints>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tally::test {

// Sees the property changes that XInput::mark() makes on the program's
// windows. Such a change reaches the program after every input sent before
// it, and is read even while user input is held back.
class MarkWatch : public QAbstractNativeEventFilter {
  public:
    explicit MarkWatch(xcb_atom_t atom) : atom_(atom) { qApp->installNativeEventFilter(this); }
    ~MarkWatch() override { qApp->removeNativeEventFilter(this); }
    MarkWatch(const MarkWatch&) = delete;
    MarkWatch& operator=(const MarkWatch&) = delete;

    int seen() const { return seen_; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        if (static_cast<const xcb_property_notify_event_t*>(message)->atom != atom_) return false;
        ++seen_;
        return true;
    }

  private:
    xcb_atom_t atom_;
    int seen_ = 0;
};

// A pointer and a keyboard of their own on the X server.
class XInput {
  public:
    XInput()
    {
        int screen_number = 0;
        con_ = xcb_connect(nullptr, &screen_number);
        if (xcb_connection_has_error(con_)) return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(con_));
        for (int i = 0; i < screen_number; ++i)
            xcb_screen_next(&it);
        root_ = it.data->root;
        read_keyboard_map();
        mark_atom_ = atom("TALLY_TEST_INPUT_MARK");
    }
    ~XInput() { xcb_disconnect(con_); }
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    bool ok() const { return root_ != XCB_NONE; }
    xcb_atom_t mark_atom() const { return mark_atom_; }

    // Moves to the middle of the item and presses and releases the left
    // button there; returns once the server has taken all of it in.
    void click(QQuickItem* item)
    {
        ASSERT_NE(item, nullptr);
        click_at(centre_of(item));
    }
    // The same at a point of the screen, whatever lies there now. Two
    // clicks at one point are two single clicks, as a user's a while apart:
    // a text field takes a second click soon after the first as a double
    // click, and a third as a triple click, which selects its text but
    // gives it no focus.
    void click_at(QPoint global)
    {
        const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        if (last_click_.isValid() && last_click_at_ == global && last_click_.elapsed() <= interval)
            QThread::msleep(unsigned(interval - last_click_.elapsed() + 50));
        press_and_release(global);
    }
    // A second click at the point of the last one, without the pause that
    // click_at makes: a user's quick second click.
    void quick_second_click_at(QPoint global) { press_and_release(global); }
    // Two clicks at once: a double click.
    void double_click(QQuickItem* item)
    {
        ASSERT_NE(item, nullptr);
        press_and_release(centre_of(item));
        press_and_release(centre_of(item));
    }
    static QPoint centre_of(QQuickItem* item)
    {
        return item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

    // What a window manager sends when its close button of the window is
    // pressed: WM_DELETE_WINDOW.
    void request_close(QWindow* w)
    {
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = xcb_window_t(w->winId());
        request.type = atom("WM_PROTOCOLS");
        request.data.data32[0] = atom("WM_DELETE_WINDOW");
        request.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(con_, 0, request.window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&request));
        sync();
    }

    void move_to(QPoint global)
    {
        xcb_test_fake_input(con_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(global.x()),
                            int16_t(global.y()), 0);
        sync();
    }

    // Types printable ASCII text key by key, with Shift where the keyboard
    // map wants it, into the window that has the keyboard focus.
    void type(const QString& text)
    {
        for (QChar c : text) {
            const auto found = keys_.find(c.unicode());
            ASSERT_NE(found, keys_.end()) << "no key for " << QString(c).toStdString();
            const auto [keycode, shifted] = found->second;
            if (shifted) key_down(shift_);
            key_down(keycode);
            key_up(keycode);
            if (shifted) key_up(shift_);
        }
        sync();
    }

    // Ctrl with a letter (Ctrl+A selects all), and the BackSpace key.
    void control(char letter)
    {
        key_down(control_);
        key_down(keys_.at(char16_t(letter)).first);
        key_up(keys_.at(char16_t(letter)).first);
        key_up(control_);
        sync();
    }
    void backspace() { press_key(backspace_); }
    // The Return key, and the keypad's Enter.
    void enter(bool keypad = false) { press_key(keypad ? keypad_enter_ : return_); }

    // Changes a property of the window: the program sees it (MarkWatch)
    // after all the input sent before, so once it is seen that input waits
    // in the program's queue.
    void mark(QWindow* w)
    {
        const uint32_t value = ++marks_;
        xcb_change_property(con_, XCB_PROP_MODE_REPLACE, xcb_window_t(w->winId()), mark_atom_,
                            XCB_ATOM_CARDINAL, 32, 1, &value);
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

    // The screen as the server shows it, every window in its place.
    QImage screen_image()
    {
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(con_, xcb_get_geometry(con_, root_), nullptr);
        if (!geometry) return QImage();
        const int width = geometry->width;
        const int height = geometry->height;
        free(geometry);
        xcb_get_image_reply_t* image =
            xcb_get_image_reply(con_,
                                xcb_get_image(con_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, 0, uint16_t(width),
                                              uint16_t(height), ~0u),
                                nullptr);
        if (!image) return QImage();
        // A 24-bit screen comes as 32 bits a pixel, blue first.
        QImage out;
        if (xcb_get_image_data_length(image) == width * height * 4)
            out = QImage(xcb_get_image_data(image), width, height, width * 4, QImage::Format_RGB32).copy();
        free(image);
        return out;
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

    // Returns once the window manager has handled everything the server gave
    // it before this call (the input sent so far among it): it takes its
    // events in order, and it answers a request to drop a state the window
    // does not have (shaded) by writing the window's _NET_WM_STATE anew.
    // False when no answer came.
    bool window_manager_caught_up(QWindow* w, int timeout_ms = 10000)
    {
        const xcb_window_t window = xcb_window_t(w->winId());
        const xcb_atom_t state = atom("_NET_WM_STATE");
        const uint32_t events[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_change_window_attributes(con_, window, XCB_CW_EVENT_MASK, events);
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = window;
        request.type = state;
        request.data.data32[0] = 0; // _NET_WM_STATE_REMOVE
        request.data.data32[1] = atom("_NET_WM_STATE_SHADED");
        request.data.data32[3] = 1; // from an application
        xcb_send_event(con_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&request));
        xcb_flush(con_);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeout_ms) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(con_)) {
                const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                const bool answer = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                                    property->window == window && property->atom == state;
                free(event);
                if (answer) return true;
            }
            QThread::msleep(2);
        }
        return false;
    }

    // Whether a window manager runs on the server.
    bool managed()
    {
        const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
        xcb_get_property_reply_t* prop = xcb_get_property_reply(
            con_, xcb_get_property(con_, 0, root_, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        const bool found = prop && xcb_get_property_value_length(prop) > 0;
        free(prop);
        return found;
    }

  private:
    void press_and_release(QPoint global)
    {
        move_to(global);
        xcb_test_fake_input(con_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(con_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
        last_click_at_ = global;
        last_click_.start();
    }
    void sync() { free(xcb_get_input_focus_reply(con_, xcb_get_input_focus(con_), nullptr)); }
    void press_key(xcb_keycode_t k)
    {
        ASSERT_NE(k, 0) << "no such key on the keyboard map";
        key_down(k);
        key_up(k);
        sync();
    }
    void key_down(xcb_keycode_t k)
    {
        xcb_test_fake_input(con_, XCB_KEY_PRESS, k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    void key_up(xcb_keycode_t k)
    {
        xcb_test_fake_input(con_, XCB_KEY_RELEASE, k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }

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

    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(con_, xcb_intern_atom(con_, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return a;
    }

    // Printable ASCII keysyms are their character codes; the first keycode
    // that carries one, unshifted (column 0) or shifted (column 1), types it.
    void read_keyboard_map()
    {
        const xcb_setup_t* setup = xcb_get_setup(con_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            con_, xcb_get_keyboard_mapping(con_, setup->min_keycode, uint8_t(count)), nullptr);
        if (!map) return;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        const int per = map->keysyms_per_keycode;
        for (int k = 0; k < count; ++k) {
            const auto code = xcb_keycode_t(setup->min_keycode + k);
            for (int col = 0; col < std::min(per, 2); ++col) {
                const xcb_keysym_t sym = syms[k * per + col];
                if (sym >= 0x20 && sym < 0x7f && !keys_.count(char16_t(sym)))
                    keys_[char16_t(sym)] = {code, col == 1};
                if (sym == 0xffe1 && !shift_) shift_ = code;               // Shift_L
                if (sym == 0xffe3 && !control_) control_ = code;           // Control_L
                if (sym == 0xff08 && !backspace_) backspace_ = code;       // BackSpace
                if (sym == 0xff0d && !return_) return_ = code;             // Return
                if (sym == 0xff8d && !keypad_enter_) keypad_enter_ = code; // KP_Enter
            }
        }
        free(map);
    }

    xcb_connection_t* con_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t mark_atom_ = XCB_ATOM_NONE;
    std::map<char16_t, std::pair<xcb_keycode_t, bool>> keys_;
    xcb_keycode_t shift_ = 0;
    xcb_keycode_t control_ = 0;
    xcb_keycode_t backspace_ = 0;
    xcb_keycode_t return_ = 0;
    xcb_keycode_t keypad_enter_ = 0;
    uint32_t marks_ = 0;
    QPoint last_click_at_;
    QElapsedTimer last_click_;
};

// Holds the program as the work between two event passes of a long step
// does: it repaints, while user input waits in the platform's queue, until
// `released` holds. False when that took longer than any step should.
inline bool hold_until(const std::function<bool()>& released, int timeout_ms = 20000)
{
    QElapsedTimer held;
    held.start();
    while (!released()) {
        if (held.elapsed() > timeout_ms) return false;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(2);
    }
    return true;
}

// Fails the test and answers the window once it has stayed open longer than
// an operation that goes on meanwhile takes: a window that holds the
// operation must not hang the test. A message window ("消息框") is taken only
// when it shows `message`; the other dialogs by their title alone.
class HeldWindowRelease {
  public:
    explicit HeldWindowRelease(const QString& title, const QString& message = QString(), int limit_ms = 60000)
        : title_(title), message_(message), limit_ms_(limit_ms)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { check(); });
        timer_.start(50);
    }

  private:
    void check()
    {
        QQuickWindow* open = nullptr;
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->isVisible() && w->title() == title_ &&
                (message_.isEmpty() || w->property("message").toString() == message_))
                open = qobject_cast<QQuickWindow*>(w);
        if (!open) {
            since_.invalidate();
            return;
        }
        if (!since_.isValid()) since_.start();
        if (since_.elapsed() < limit_ms_) return;
        ADD_FAILURE() << "the window \"" << title_.toStdString() << "\" \"" << message_.toStdString()
                      << "\" held the operation";
        press(open, "btnYes");
        since_.invalidate();
    }

    QString title_;
    QString message_;
    int limit_ms_;
    QTimer timer_;
    QElapsedTimer since_;
};

// The application's main window on the private X server, with the test's
// own pointer and keyboard.
class X11MainWindowTest : public MainWindowTest {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(input_.ok()) << "no X server";
        MainWindowTest::SetUp();
    }

    void TearDown() override
    {
        feedback::set_repaint_observer({});
        MainWindowTest::TearDown();
    }

    // Sends input, then holds the program (see hold_until) until that input
    // waits in its queue: input sent during a long step reaches the program
    // then, as a user's does, and is taken at the step's next event pass.
    void send_and_hold(const std::function<void()>& send)
    {
        const int marks = marks_.seen();
        send();
        input_.mark(window_);
        EXPECT_TRUE(hold_until([&] { return marks_.seen() > marks; })) << "the input did not arrive";
    }

    // Picks the file with the picker of the button, all through the server:
    // a click on the button, the folder typed into the path bar with Enter
    // (as far as the keyboard's ASCII keys can type it: each folder below
    // that is entered by a click on its row), a click on the file's row once
    // it is listed, then on 确定.
    void pick_by_input(QQuickItem* button, const std::filesystem::path& file)
    {
        ASSERT_NE(button, nullptr);
        auto* picker = qobject_cast<QQuickWindow*>(button->property("pickerWindow").value<QObject*>());
        ASSERT_NE(picker, nullptr);
        std::filesystem::path typed;
        std::vector<QString> clicked;
        for (const auto& part : file.parent_path()) {
            const QString name = QString::fromStdString(part.string());
            bool ascii = clicked.empty();
            for (QChar c : name)
                ascii = ascii && c.unicode() < 0x80;
            if (ascii)
                typed /= part;
            else
                clicked.push_back(name);
        }
        clicked.push_back(QString::fromStdString(file.filename().string()));
        input_.click(button);
        ASSERT_TRUE(wait_until([&] { return picker->isExposed(); })) << "the picker did not open";
        settle();
        input_.click(find_named(picker->contentItem(), QStringLiteral("pathInput")));
        input_.control('a');
        input_.type(QString::fromStdString(typed.string()));
        input_.enter();
        QQuickItem* list = find_named(picker->contentItem(), QStringLiteral("fileList"));
        ASSERT_NE(list, nullptr);
        for (const QString& name : clicked) {
            QQuickItem* row = nullptr;
            ASSERT_TRUE(wait_until([&] {
                row = find_item(list, [&](QQuickItem* i) {
                    return i->isVisible() && i->property("fileName").toString() == name;
                });
                return row != nullptr;
            })) << name.toStdString()
                << " is not listed on the way to " << file.string();
            settle();
            input_.click(row);
        }
        settle();
        input_.click(find_named(picker->contentItem(), QStringLiteral("okButton")));
        ASSERT_TRUE(wait_until([&] { return !picker->isVisible(); })) << "确定 left the picker open";
        settle();
    }

    // Presses "提交" through the server and returns once the request, its
    // dialogs included, is done; each message is answered through the
    // server too, but those that `leave_open` picks.
    std::vector<std::string> submit_by_input(std::function<bool(QQuickWindow*)> leave_open = {})
    {
        MessageAnswerer answerer(std::move(leave_open),
                                 [this](QQuickWindow*, QQuickItem* yes) { input_.click(yes); });
        settle();
        input_.click(on_page("submitButton"));
        EXPECT_TRUE(wait_until([&] { return !answerer.messages().empty() && !backend_->is_busy(); }, 120000))
            << "the request did not end with a message";
        settle();
        return answerer.messages();
    }

    // Opens the entry of the sub-menu on show (the medical one at start, or
    // the one just clicked in the menu) with a click through the server,
    // and waits for its page, titled `title` or else like the entry.
    void open_page_by_input(const QString& label, const QString& title = QString())
    {
        QQuickItem* entry = nullptr;
        ASSERT_TRUE(wait_until([&] {
            entry = find_item(root(), [&](QQuickItem* i) {
                return i->isVisible() && i->property("btnContent").toString() == label;
            });
            return entry != nullptr;
        })) << label.toStdString()
            << " is not in the sub-menu";
        settle();
        input_.click(entry);
        const QString expected = title.isEmpty() ? label : title;
        ASSERT_TRUE(wait_until([&] {
            QQuickItem* heading = find_named(page(), QStringLiteral("pageTitle"));
            return heading && heading->property("text").toString() == expected;
        })) << expected.toStdString()
            << " did not open";
        settle();
    }

    // Chooses the entry in the combo box's popup through the server: a click
    // on the box, then on the entry's row once the popup shows it.
    void choose_by_input(QQuickItem* combo, const QString& entry)
    {
        choose(combo, entry, [this](QQuickItem* item) {
            settle();
            input_.click(item);
        });
    }

    XInput input_;
    MarkWatch marks_{input_.mark_atom()};
};

// Starts a program; the caller ends it with stop(). It ends with this
// program too, however this one ends (an abort, a crash, a kill): a private
// X server that outlived it would hold its output open, so that CTest waits
// for it to its time limit, and would stay behind. With `stdout_fd` its
// standard output goes there.
inline pid_t spawn(std::vector<std::string> args, int keep_fd = -1, int stdout_fd = -1)
{
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // This program may have ended before the line above.
        if (getppid() != parent) _exit(127);
        if (stdout_fd >= 0) dup2(stdout_fd, 1);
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

// Reads what a program writes to `fd` until `enough` holds for all of it,
// its output ends (`ended` is set then) or the time is up.
inline std::string read_output(int fd, const std::function<bool(const std::string&)>& enough, int timeout_ms,
                               bool* ended = nullptr)
{
    std::string output;
    QElapsedTimer waited;
    waited.start();
    if (ended) *ended = false;
    while (!enough(output) && waited.elapsed() < timeout_ms) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            if (ended) *ended = true;
            break;
        }
        output.append(buffer, size_t(n));
    }
    return output;
}

inline void stop(pid_t pid)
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

// The main function of an X test program: a private X server for this
// program, started before the application object and ended after the tests.
inline int run_on_private_display(int argc, char** argv)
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
    // The self-test of the server's end: this program aborts here, as a
    // test that fails badly does, and names the server it started.
    if (std::getenv("TALLY_X11_ABORT_AFTER_START")) {
        std::printf("xserver=%d\n", int(server));
        std::fflush(stdout);
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        std::abort();
    }
    setenv("DISPLAY", (":" + display).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int status = 0;
    {
        QGuiApplication app(argc, argv);
        status = run_all_tests();
    }
    stop(server);
    return status;
}

} // namespace tally::test
