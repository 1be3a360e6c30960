#pragma once
// Where the update check looks and what it trusts. The program uses
// product_update_settings(); tests point the same code at a local server.
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tally::tools {

// What starting a process gave: its id, or what went wrong.
struct DetachedStart {
    qint64 pid = 0;
    QString error;
};

// Starts program with args in a session of its own, not waited for, output
// discarded.
using DetachedStarter = std::function<DetachedStart(const QString& program, const QStringList& args)>;

struct UpdateSettings {
    // Address of the version information; empty switches the check off.
    QString info_url;
    // The certificate authorities that TLS accepts. nullopt: Qt's default
    // verification against the system's store, which is what the program uses.
    std::optional<QList<QSslCertificate>> ca_certificates;
    // Folder that holds "update.sh".
    QString script_dir;
    // Folder under which the private download folder is made.
    QString temp_dir;
    // The version information must arrive within this time: it runs before
    // any window, so a dead server must not hold up the start.
    int info_timeout_ms = 5000;
    // A download request fails when no byte arrives for this long.
    int transfer_timeout_ms = 30000;
    DetachedStarter start_detached;
};

// Starts a process with posix_spawn in a new session; stdout and stderr go to
// /dev/null.
DetachedStart start_detached_in_new_session(const QString& program, const QStringList& args);

// The address configured at build time, update.sh beside the executable, the
// system temporary folder, default TLS verification.
UpdateSettings product_update_settings();

} // namespace tally::tools
