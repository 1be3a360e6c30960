/*
 * Starts the update script as a detached process, and builds the settings the program itself uses.
 * start_detached_in_new_session encodes the program and its arguments into a null-terminated argv,
 * points the child's stdout and stderr at /dev/null, and spawns it in a new session.
 * product_update_settings fills UpdateSettings with the build-time address, the executable's
 * folder, the system temporary folder and that starter.
 */
#include "tools/update_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <vector>

extern char** environ;

namespace tally::tools {

DetachedStart start_detached_in_new_session(const QString& program, const QStringList& args)
{
    std::vector<std::string> storage;
    storage.push_back(QFile::encodeName(program).toStdString());
    for (const QString& a : args)
        storage.push_back(QFile::encodeName(a).toStdString());
    // argv points into the buffers of storage, so storage is filled completely before this loop
    // and must stay alive until posix_spawn returns; the trailing nullptr ends the list.
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // These opens happen in the child only: descriptors 1 and 2 become /dev/null there, and stdin
    // is inherited unchanged.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Its own session: the script outlives this program and its terminal.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    // Not posix_spawnp: the program is a full path and PATH must not matter.
    const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    // Both objects are destroyed on the failing path as well as the succeeding one.
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno, so rc itself goes to
    // strerror; pid 0 together with a text marks the failure.
    if (rc != 0) return {0, QString::fromLocal8Bit(std::strerror(rc))};
    return {qint64(pid), {}};
}

UpdateSettings product_update_settings()
{
    UpdateSettings s;
    s.info_url = QStringLiteral(TALLY_UPDATE_URL);
    s.script_dir = QCoreApplication::applicationDirPath();
    s.temp_dir = QDir::tempPath();
    s.start_detached = &start_detached_in_new_session;
    return s;
}

} // namespace tally::tools
