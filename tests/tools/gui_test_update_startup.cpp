// The start-up runs the update check after the single-instance guard and
// before the main window: the test probe (the real start-up) against a local
// HTTPS server that this test serves while the probe runs.
#include "io/stale_files.h"
#include "support/update_test_server.h"
#include "support/window_driver.h"
#include "support/zombie_child.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <csignal>

using namespace tally::test;

namespace {

// Whether the process has ended: gone, or a zombie not reaped yet.
bool has_ended(const QByteArray& pid)
{
    // The file is /proc/<pid>/stat, and a failed open means the process entry is gone. The state
    // letter comes one space after the last ')', because the command name in parentheses may
    // itself contain ')'. For "123 (sh) Z 1 …" the last ')' is at 7, so the letter read is at 9,
    // 'Z'.
    QFile stat("/proc/" + QString::fromLatin1(pid) + "/stat");
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

// Each test gets its own files directory, its own runtime directory and its own HTTPS server. A
// test calls offer() to publish the update info, routes the package itself, and then runs the
// probe once or more against the same directory.
class UpdateAtStartup : public ::testing::Test {
  protected:
    void SetUp() override
    {
        QFile ca(dir.filePath("ca.pem"));
        ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
        ca.write(TestPki::get().ca.toPem());
        ca.close();
        write("root.qml", "import QtQuick\nWindow { visible: true; width: 200; height: 100 }\n");
        // The arguments go to record.part, which is then renamed to record.txt, so a test polling
        // for record.txt never reads a half-written file. Both paths are one level above the
        // folder the script runs from, which is dir when the script runs as a copy inside a
        // download folder in dir.
        write("update.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/../record.part\" && "
                           "mv \"$(dirname \"$0\")/../record.part\" \"$(dirname \"$0\")/../record.txt\"\n");
        QFile(dir.filePath("update.sh")).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }

    void write(const QString& name, const QByteArray& text)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // The info names version 1.8.0, a link to the package route and the SHA-256 hex digest of the
    // given bytes. The package route is set apart, so a test can keep the offer valid while the
    // download succeeds, fails or stalls.
    void offer(const QByteArray& package)
    {
        const QJsonObject info{
            {"version", "1.8.0"},
            {"link", server.url("/tally_hawk_1.8.0.deb")},
            {"sha256",
             QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex())}};
        server.route("/info.json", {200, QJsonDocument(info).toJson()});
    }

    // code stays -1 unless the probe's exit code is read; out is standard output followed by
    // standard error.
    struct Run {
        int code = -1;
        QString out;
    };
    // Runs the probe while this thread keeps serving the server.
    Run run_probe(const char* answer)
    {
        QProcess p;
        start_probe(p, answer);
        EXPECT_TRUE(wait_until([&] { return p.state() == QProcess::NotRunning; }, 60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
    }

    void start_probe(QProcess& p, const char* answer)
    {
        // The offscreen platform needs no display. The runtime directory belongs to this fixture
        // alone. extra_environment is inserted last, so a test can replace PATH or any fixed key.
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("XDG_RUNTIME_DIR", runtime.path());
        for (auto it = extra_environment.cbegin(); it != extra_environment.cend(); ++it)
            e.insert(it.key(), it.value());
        p.setProcessEnvironment(e);
        p.start(qEnvironmentVariable("TALLY_BUILD_DIR") + "/tests/tally_startup_probe",
                {"--root", QUrl::fromLocalFile(dir.filePath("root.qml")).toString(), "--quit", "--update-url",
                 server.url("/info.json"), "--update-ca", dir.filePath("ca.pem"), "--update-dir", dir.path(),
                 "--answer", answer});
    }

    // The download folders in dir.
    QStringList download_folders() const
    {
        // A download folder is any subdirectory whose name starts with tally_hawk_update_.
        return QDir(dir.path()).entryList({"tally_hawk_update_*"}, QDir::Dirs);
    }

    QTemporaryDir dir, runtime;
    TestHttpsServer server;
    // This is empty unless a test fills it before it starts the probe.
    QMap<QString, QString> extra_environment;
};

} // namespace

// Answering "no" must print the question, reach the main window ("ready") and exit with 0. The
// only request the server may see is the info, so the package is never fetched.
TEST_F(UpdateAtStartup, ANoLetsTheStartGoOnToTheMainWindow)
{
    offer("package");
    const Run r = run_probe("no");
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    const qsizetype question = r.out.indexOf("question: 检测到最新1.8.0版本 需下载安装 \n是否要更新 -> no");
    EXPECT_GE(question, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("ready")) << r.out.toStdString();
    EXPECT_EQ(server.requests(), QList<QByteArray>{"/info.json"});
}

TEST_F(UpdateAtStartup, AYesEndsTheStartWithZeroWhateverTheDownloadGives)
{
    const QByteArray package(5000, 'p');
    offer(package);
    server.route("/tally_hawk_1.8.0.deb", {200, package});
    Run r = run_probe("yes");
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("ready")) << "no main window after an agreed update";
    ASSERT_TRUE(wait_until([&] { return QFile::exists(dir.filePath("record.txt")); }));
    QFile record(dir.filePath("record.txt"));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QString package_path = QString::fromUtf8(record.readAll()).trimmed();
    EXPECT_TRUE(package_path.endsWith("/tally_hawk_1.8.0.deb")) << package_path.toStdString();
    QFile saved(package_path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), package);

    // The offer stays the same and only the package fails. The start still ends with 0, prints the
    // message, and shows no main window.
    server.route("/tally_hawk_1.8.0.deb", {404, "gone"});
    r = run_probe("yes");
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("message: 请确保网络畅通")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("ready"));
}

TEST_F(UpdateAtStartup, TheFolderOfAKilledDownloadIsRemovedAtTheNextStart)
{
    // The server sends part of the package and then holds the connection, so
    // the probe is killed mid-download with its partial package on disk.
    const QByteArray package(100000, 'p');
    offer(package);
    // Per the comment above, the fourth value makes the server stop part way through the 100000
    // bytes and hold the connection.
    server.route("/tally_hawk_1.8.0.deb", {200, package, std::nullopt, 50000});
    QProcess killed;
    start_probe(killed, "yes");
    QString folder;
    // The wait ends only when exactly one download folder exists and its package file has some
    // bytes, so the kill lands in the middle of the download.
    ASSERT_TRUE(wait_until(
        [&] {
            const QStringList found = QDir(dir.path()).entryList({"tally_hawk_update_*"}, QDir::Dirs);
            if (found.size() != 1) return false;
            folder = dir.filePath(found[0]);
            return QFileInfo(folder + "/tally_hawk_1.8.0.deb").size() > 0;
        },
        60000));
    ::kill(pid_t(killed.processId()), SIGKILL);
    ASSERT_TRUE(wait_until([&] { return killed.state() == QProcess::NotRunning; }, 60000));
    ASSERT_TRUE(QFileInfo::exists(folder));
    // An owner killed but not yet reaped by its parent has ended too.
    const ZombieChild zombie;
    // The folder is named with this zombie's tag and a suffix, so its owner has ended but is still
    // listed as a process.
    ASSERT_EQ(zombie.state(), "Z");
    const QString zombie_folder =
        dir.filePath("tally_hawk_update_" + QString::fromStdString(zombie.tag()) + "-abcdef");
    ASSERT_TRUE(QDir().mkdir(zombie_folder));

    // The folders of a program that still runs (this test) and of another
    // host, and a folder without a tag, are not touched.
    const std::string own = tally::io::process_tag();
    // This keeps this process's tag from its first '-' onward and puts eight zeros in front of it,
    // so the name differs from the own tag only before the dash.
    const QString other_host = QString::fromStdString("00000000" + own.substr(own.find('-')));
    const QStringList kept = {"tally_hawk_update_" + QString::fromStdString(own) + "-abcdef",
                              "tally_hawk_update_" + other_host + "-abcdef", "tally_hawk_update_abcdef"};
    for (const QString& name : kept)
        ASSERT_TRUE(QDir(dir.path()).mkdir(name));

    // The answer is "no", so the package route is never asked for. The cleanup under test happens
    // during this start.
    server.route("/tally_hawk_1.8.0.deb", {404, "gone"});
    const Run r = run_probe("no");
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("ready")) << r.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
    EXPECT_FALSE(QFileInfo::exists(zombie_folder)) << zombie_folder.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(name))) << name.toStdString();
}

// The real update.sh takes the download folder over at the hand-over: a
// start while it waits (at its password prompt, here in an apt-get that
// holds until released) leaves the package and the script copy in place,
// and the script removes the folder when it ends. A script that dies leaves
// the folder to the next start.
TEST_F(UpdateAtStartup, AStartDuringTheHandOverLeavesThePackageToTheScript)
{
    QTemporaryDir stubs;
    const QString release = dir.filePath("release");
    const QString apt_record = dir.filePath("apt.txt");
    auto stub = [&](const QString& name, const QByteArray& text) {
        QFile f(stubs.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + text);
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    };
    stub("pkexec", "exec \"$@\"\n");
    // apt-get records its own pid and its parent's pid, again through a rename, and then blocks
    // until the release file exists. The wait is at most 600 × 0.05 s, which is 30 s.
    stub("apt-get",
         "echo \"$$ $PPID\" > \"$APT_RECORD.part\" && mv \"$APT_RECORD.part\" \"$APT_RECORD\"\n"
         // Bounded, so that a failed test leaves nothing running.
         "i=0; while [ ! -e \"$APT_RELEASE\" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n");
    extra_environment = {{"PATH", stubs.path() + ":" + qEnvironmentVariable("PATH")},
                         {"APT_RECORD", apt_record},
                         {"APT_RELEASE", release}};
    // The old file is removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(dir.filePath("update.sh"));
    ASSERT_TRUE(
        QFile::copy(qEnvironmentVariable("TALLY_BUILD_DIR") + "/update.sh", dir.filePath("update.sh")));
    const QByteArray package(5000, 'p');
    offer(package);
    server.route("/tally_hawk_1.8.0.deb", {200, package});

    struct Case {
        const char* name;
        bool script_dies;
    };
    // Both cases share one fixture. release and apt.txt are removed at the top of each case, so a
    // file left from the first case neither releases the new apt-get early nor satisfies the wait
    // for it.
    for (const Case& c : {Case{"the script ends", false}, Case{"the script dies", true}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(release);
        QFile::remove(apt_record);
        Run r = run_probe("yes");
        ASSERT_EQ(r.code, 0) << r.out.toStdString();
        ASSERT_TRUE(wait_until([&] { return QFile::exists(apt_record); })) << "the script did not install";
        QFile record(apt_record);
        ASSERT_TRUE(record.open(QIODevice::ReadOnly));
        // pids[0] is the apt-get stub and pids[1] is its parent, the script.
        const QList<QByteArray> pids = record.readAll().trimmed().split(' ');
        ASSERT_EQ(pids.size(), 2);
        ASSERT_EQ(download_folders().size(), 1);
        const QString folder = dir.filePath(download_folders()[0]);

        // This second start happens while apt-get still waits. It must reach the main window and
        // leave the package and the script copy alone.
        r = run_probe("no");
        EXPECT_EQ(r.code, 0) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("ready")) << r.out.toStdString();
        EXPECT_TRUE(QFileInfo::exists(folder + "/tally_hawk_1.8.0.deb"));
        EXPECT_TRUE(QFileInfo::exists(folder + "/ruq_update.sh"));

        // Both processes are killed so that nothing releases or removes the folder. has_ended
        // accepts a zombie, because no one here reaps them.
        if (c.script_dies) {
            ::kill(pid_t(pids[1].toInt()), SIGKILL);
            ::kill(pid_t(pids[0].toInt()), SIGKILL);
            EXPECT_TRUE(wait_until([&] { return has_ended(pids[1]) && has_ended(pids[0]); }));
            EXPECT_TRUE(QFileInfo::exists(folder));
            r = run_probe("no");
            EXPECT_EQ(r.code, 0) << r.out.toStdString();
        } else {
            // Creating the file lets apt-get end, so the script ends normally and removes the
            // folder itself.
            QFile(release).open(QIODevice::WriteOnly);
        }
        EXPECT_TRUE(wait_until([&] { return !QFileInfo::exists(folder); })) << folder.toStdString();
    }
}
