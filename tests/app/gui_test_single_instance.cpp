// The single-instance guard inside one process: the protocol, stale and
// foreign sockets, and bringing the window to the front.
#include "app/single_instance.h"
#include "support/test_support.h"
#include "support/window_driver.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QQmlApplicationEngine>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tally::app;
using namespace tally::test;

namespace {

// Each test gets its own runtime folder, so it never meets a running program.
class SingleInstance : public ::testing::Test {
  protected:
    void SetUp() override
    {
        saved_ = qgetenv("XDG_RUNTIME_DIR");
        had_ = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    }
    void TearDown() override
    {
        if (had_)
            qputenv("XDG_RUNTIME_DIR", saved_);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    QString path(const QString& name) const { return QDir(runtime_.path()).filePath(name); }

    QTemporaryDir runtime_;
    QByteArray saved_;
    bool had_ = false;
};

// The bytes written to a socket that its peer has not read yet.
int unread_by_peer(int fd)
{
    int queued = 0;
    return ::ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : -1;
}

// Sends raw bytes as a later start would, each write once the server has read
// the one before, then (after hanging up, when `hang_up`) waits until the
// server has dropped the connection: it does so once it has taken the request
// or given up on it, so whatever the request asked for has happened by then.
void send_raw(const QString& server, const QList<QByteArray>& writes, bool hang_up)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(server);
    ASSERT_LT(static_cast<size_t>(p.size()), sizeof(addr.sun_path));
    memcpy(addr.sun_path, p.constData(), p.size());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    for (const QByteArray& w : writes) {
        ASSERT_EQ(::write(fd, w.constData(), w.size()), w.size());
        EXPECT_TRUE(wait_until([&] { return unread_by_peer(fd) == 0; }, 5000)) << "the server never read";
    }
    // Hanging up ends what this side sends; the server's end stays readable.
    if (hang_up) ::shutdown(fd, SHUT_WR);
    char byte = 0;
    EXPECT_TRUE(wait_until([&] { return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0; }, 5000))
        << "the server kept the connection";
    ::close(fd);
}

// A socket file with nobody listening, as a killed instance leaves it.
void leave_stale_socket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    ASSERT_LT(static_cast<size_t>(p.size()), sizeof(addr.sun_path));
    memcpy(addr.sun_path, p.constData(), p.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path));
}

} // namespace

TEST_F(SingleInstance, TheServerIsPerUserAndUserOnly)
{
    EXPECT_EQ(SingleInstanceChecker::server_name_for("App"), path("App"));
    qunsetenv("XDG_RUNTIME_DIR");
    const QString fallback = QDir(QDir::tempPath()).filePath("App-" + QString::number(::getuid()));
    EXPECT_EQ(SingleInstanceChecker::server_name_for("App"), fallback);
    qputenv("XDG_RUNTIME_DIR", "/nonexistent/runtime");
    EXPECT_EQ(SingleInstanceChecker::server_name_for("App"), fallback);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));

    SingleInstanceChecker first("Perm");
    ASSERT_TRUE(first.is_listening());
    EXPECT_EQ(QFileInfo(path("Perm")).permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther |
                   QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());
}

TEST_F(SingleInstance, LaterStartsActivateTheFirstEachTime)
{
    SingleInstanceChecker first("App");
    EXPECT_TRUE(first.is_primary());
    EXPECT_TRUE(first.is_listening());
    QSignalSpy spy(&first, &SingleInstanceChecker::activationRequested);
    for (int i = 1; i <= 3; ++i) {
        SingleInstanceChecker later("App");
        EXPECT_FALSE(later.is_primary());
        EXPECT_FALSE(later.is_listening());
        EXPECT_TRUE(wait_until([&] { return spy.count() == i; }, 5000)) << i;
    }
}

TEST_F(SingleInstance, OnlyExactlyActivateIsARequest)
{
    SingleInstanceChecker first("Proto");
    QSignalSpy spy(&first, &SingleInstanceChecker::activationRequested);
    struct Case {
        const char* name;
        QList<QByteArray> writes;
        bool hang_up;
        int requests;
    };
    const std::vector<Case> cases{
        {"exact", {"activate"}, true, 1},
        {"in two writes", {"acti", "vate"}, true, 1},
        {"exact, peer stays connected", {"activate"}, false, 1},
        {"capitals", {"ACTIVATE"}, true, 0},
        {"trailing byte", {"activate!"}, true, 0},
        {"trailing write", {"activate", "\n"}, true, 0},
        {"short", {"activ"}, true, 0},
        {"nothing, peer stays connected", {}, false, 0},
        {"nothing", {}, true, 0},
    };
    for (const Case& c : cases) {
        spy.clear();
        send_raw(first.server_name(), c.writes, c.hang_up);
        EXPECT_EQ(spy.count(), c.requests) << c.name;
    }
}

TEST_F(SingleInstance, ASocketLeftByAKilledInstanceDoesNotDisableTheGuard)
{
    leave_stale_socket(path("App"));
    SingleInstanceChecker first("App");
    EXPECT_TRUE(first.is_primary());
    EXPECT_TRUE(first.is_listening());
    QSignalSpy spy(&first, &SingleInstanceChecker::activationRequested);
    SingleInstanceChecker later("App");
    EXPECT_FALSE(later.is_primary());
    EXPECT_TRUE(wait_until([&] { return spy.count() == 1; }, 5000));
}

TEST_F(SingleInstance, OtherUsersAndOtherNamesDoNotStopThisStart)
{
    // Another program's server under another name, and one under the
    // system-wide name that an instance without per-user names would hold.
    QLocalServer other_name, shared_name;
    ASSERT_TRUE(other_name.listen(path("SomethingElse")));
    const QString system_wide = QDir(QDir::tempPath()).filePath("Foreign" + QString::number(::getpid()));
    QLocalServer::removeServer(system_wide);
    ASSERT_TRUE(shared_name.listen(system_wide));
    {
        SingleInstanceChecker start("Foreign" + QString::number(::getpid()));
        EXPECT_TRUE(start.is_primary());
        EXPECT_TRUE(start.is_listening());
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(other_name.hasPendingConnections());
    EXPECT_FALSE(shared_name.hasPendingConnections());

    if (::getuid() != 0) GTEST_SKIP() << "a socket of another user needs root to create";
    // A listening socket at this user's own path that another user owns is
    // not trusted: this start neither talks to it nor ends.
    QLocalServer squatter;
    ASSERT_TRUE(squatter.listen(path("Squatted")));
    ASSERT_EQ(::chown(QFile::encodeName(path("Squatted")).constData(), 65534, 65534), 0);
    SingleInstanceChecker start("Squatted");
    EXPECT_TRUE(start.is_primary());
    QCoreApplication::processEvents();
    EXPECT_FALSE(squatter.hasPendingConnections());
}

TEST(BringWindowToFront, ShowsRestoresAndActivatesTheMainWindow)
{
    SingleInstanceChecker::bring_window_to_front(nullptr);
    QQmlApplicationEngine empty;
    SingleInstanceChecker::bring_window_to_front(&empty);

    TempDir dir;
    write_file(dir / "main.qml", "import QtQuick\nWindow { width: 200; height: 100; title: \"主窗口\" }\n");
    QQmlApplicationEngine engine;
    engine.load(QUrl::fromLocalFile(QString::fromStdString((dir / "main.qml").string())));
    ASSERT_EQ(engine.rootObjects().size(), 1);
    auto* window = qobject_cast<QWindow*>(engine.rootObjects().first());
    ASSERT_TRUE(window);
    QQuickWindow other;
    other.show();
    other.requestActivate();
    window->showMinimized();
    QCoreApplication::processEvents();

    SingleInstanceChecker::bring_window_to_front(&engine);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->windowStates() & Qt::WindowMinimized);
    EXPECT_TRUE(wait_until([&] { return QGuiApplication::focusWindow() == window; }, 2000));
}
