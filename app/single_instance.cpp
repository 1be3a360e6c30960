/*
 * Keeps one instance per user. The constructor first connects to the socket named by
 * server_name_for and sends "activate"; if that works this object stays non-primary, otherwise it
 * becomes primary and listens on that name, removing a leftover socket file once. Each incoming
 * connection is read asynchronously until the peer disconnects, more bytes than the request
 * arrive, or a timer fires. An exact "activate" then emits activationRequested.
 */
#include "app/single_instance.h"

#include "feedback/dialog_frame.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QQmlApplicationEngine>
#include <QTimer>
#include <QWindow>

#include <unistd.h>

namespace tally::app {

namespace {

const QByteArray activate_request = QByteArrayLiteral("activate");
// connect_wait_ms bounds the blocking waits of a later start; request_wait_ms bounds how long the
// running instance keeps a silent connection open before judging it.
constexpr int connect_wait_ms = 500;
constexpr int request_wait_ms = 1000;

// A socket file that another user owns is not ours to talk to or to remove.
bool owned_by_someone_else(const QString& path)
{
    const QFileInfo info(path);
    // A missing file does not count as foreign, so connecting and listening still go ahead.
    return info.exists() && info.ownerId() != ::getuid();
}

} // namespace

QString SingleInstanceChecker::server_name_for(const QString& app_name)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return QDir(runtime).filePath(app_name);
    // Without a usable runtime folder the user id goes into the name: for example, app name
    // "tally" and uid 1000 give "<temp>/tally-1000".
    return QDir(QDir::tempPath()).filePath(app_name + QLatin1Char('-') + QString::number(::getuid()));
}

SingleInstanceChecker::SingleInstanceChecker(const QString& app_name)
    : app_name_(app_name), server_name_(server_name_for(app_name))
{
    if (reach_running_instance()) return;
    start_server();
}

SingleInstanceChecker::~SingleInstanceChecker() = default;

bool SingleInstanceChecker::is_listening() const
{
    return local_server_ && local_server_->isListening();
}

bool SingleInstanceChecker::reach_running_instance()
{
    if (owned_by_someone_else(server_name_)) return false;
    QLocalSocket socket;
    socket.connectToServer(server_name_);
    if (!socket.waitForConnected(connect_wait_ms)) return false;
    socket.write(activate_request);
    socket.waitForBytesWritten();
    socket.disconnectFromServer();
    // Waits only when the disconnect did not finish at once, so the written request is flushed
    // before this process goes on to end.
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(connect_wait_ms);
    return true;
}

void SingleInstanceChecker::start_server()
{
    // Set before listening, so a failed listen still leaves this instance primary; is_listening
    // tells the two cases apart.
    is_primary_ = true;
    local_server_ = std::make_unique<QLocalServer>();
    local_server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(local_server_.get(), &QLocalServer::newConnection, this,
            &SingleInstanceChecker::_handle_connection);
    if (local_server_->listen(server_name_)) return;
    // Nobody answered above, so a socket file still there was left by an
    // instance that crashed: remove it and try once more.
    if (owned_by_someone_else(server_name_)) return;
    QLocalServer::removeServer(server_name_);
    local_server_->listen(server_name_);
}

// Reads without blocking the GUI thread: the request is complete when the
// peer disconnects, or after the wait limit for a peer that stays connected.
void SingleInstanceChecker::_handle_connection()
{
    while (QLocalSocket* connection = local_server_->nextPendingConnection()) {
        auto data = std::make_shared<QByteArray>();
        auto done = std::make_shared<bool>(false);
        auto finish = [this, connection, data, done] {
            if (*done) return;
            *done = true;
            data->append(connection->readAll());
            const bool request = *data == activate_request;
            connection->disconnectFromServer();
            connection->deleteLater();
            if (request) emit activationRequested();
        };
        connect(connection, &QLocalSocket::readyRead, this, [connection, data, finish] {
            data->append(connection->readAll());
            // More bytes than the request can never match it, so this decides at once; a message
            // of exactly the request's length still waits for the disconnect or the timer.
            if (data->size() > activate_request.size()) finish();
        });
        connect(connection, &QLocalSocket::disconnected, this, finish);
        auto* timer = new QTimer(connection);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, finish);
        timer->start(request_wait_ms);
    }
}

void SingleInstanceChecker::bring_window_to_front(QQmlApplicationEngine* engine)
{
    if (!engine || engine->rootObjects().isEmpty()) return;
    auto* window = qobject_cast<QWindow*>(engine->rootObjects().first());
    if (!window) return;
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
    feedback::raise_operation_windows();
}

} // namespace tally::app
