#pragma once
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QQmlApplicationEngine;

namespace tally::app {

// Lets one instance per user run with a window. A later start reaches the
// running one through a local socket, asks it to come to the front and ends.
class SingleInstanceChecker : public QObject {
    Q_OBJECT
  public:
    explicit SingleInstanceChecker(const QString& app_name);
    ~SingleInstanceChecker() override;

    // False when another instance of this user was reached.
    bool is_primary() const { return is_primary_; }
    // True while this instance answers later starts.
    bool is_listening() const;
    // The socket path: in $XDG_RUNTIME_DIR, else in the temporary folder with
    // the user id, so that other users' instances never meet this one.
    QString server_name() const { return server_name_; }
    static QString server_name_for(const QString& app_name);

    // Shows, raises and activates the engine's first root window, restoring it
    // when minimised, with the windows of a running operation above it. Does
    // nothing without a window.
    static void bring_window_to_front(QQmlApplicationEngine* engine);

  signals:
    void activationRequested();

  private slots:
    void _handle_connection();

  private:
    bool reach_running_instance();
    void start_server();

    QString app_name_;
    QString server_name_;
    std::unique_ptr<QLocalServer> local_server_;
    bool is_primary_ = false;
};

} // namespace tally::app
