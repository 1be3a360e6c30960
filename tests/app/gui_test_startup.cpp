// Start-up and the single-instance guard with real processes: the test probe
// (the real start-up with report hooks) and the real program.
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <unistd.h>

namespace {

// Reads the build folder from TALLY_BUILD_DIR; when it is unset the result is empty, so both
// programs resolve to paths under the filesystem root and the fixture's executable check on the
// probe fails before any test runs.
QString build_dir()
{
    return qEnvironmentVariable("TALLY_BUILD_DIR");
}
QString probe_program()
{
    return build_dir() + "/tests/tally_startup_probe";
}
QString real_program()
{
    return build_dir() + "/tally_hawk";
}

// The defaults (code -1, crashed) describe a process that never ran and are overwritten by parse;
// report holds the probe's key=value output lines.
struct Finished {
    int code = -1;
    bool crashed = true;
    std::map<std::string, std::string> report;
    std::string out, err;
};

// Meant for a process that has ended: it reads everything left on both channels at once.
Finished parse(QProcess& p)
{
    Finished f;
    f.code = p.exitCode();
    f.crashed = p.exitStatus() != QProcess::NormalExit;
    f.out = p.readAllStandardOutput().toStdString();
    f.err = p.readAllStandardError().toStdString();
    // Each output line is split at its first '=', so "server=/run/x" becomes key "server", value
    // "/run/x"; a later line with the same key overwrites the earlier one.
    for (const QString& line : QString::fromStdString(f.out).split('\n')) {
        const qsizetype eq = line.indexOf('=');
        // eq > 0 skips lines with no '=' (such as "ready") and lines that begin with '='.
        if (eq > 0) f.report[line.left(eq).toStdString()] = line.mid(eq + 1).toStdString();
    }
    return f;
}

// A program that keeps running in the background, read line by line.
class Background {
  public:
    // The start result is not checked; a program that failed to start shows up as wait_for_line
    // returning false, because the process is NotRunning.
    Background(const QString& program, const QStringList& args, const QProcessEnvironment& env)
    {
        p_.setProcessEnvironment(env);
        p_.start(program, args);
        p_.waitForStarted();
    }
    // Kills a process that is still running, so a test that stops early leaves nothing behind
    // holding the socket.
    ~Background()
    {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished();
        }
    }
    // Waits for a line that starts with prefix; consumes the lines before it.
    bool wait_for_line(const QString& prefix, int timeout_ms = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        // Complete lines are drained before the NotRunning check, so lines printed just before the
        // program exited are still found; after that it waits up to 100 ms for more output. Lines
        // that do not match are discarded, so the next call resumes after the matched line, and a
        // partial line without a newline waits for the rest.
        while (clock.elapsed() < timeout_ms) {
            while (p_.canReadLine()) {
                const QString line = QString::fromUtf8(p_.readLine()).trimmed();
                if (line.startsWith(prefix)) {
                    last_ = line;
                    return true;
                }
            }
            if (p_.state() == QProcess::NotRunning) return false;
            p_.waitForReadyRead(100);
        }
        return false;
    }
    // The whole trimmed line that matched, so tests can compare it exactly, as in "activated
    // visible=1 minimized=0".
    QString last_line() const { return last_; }
    bool running() const { return p_.state() == QProcess::Running; }
    QProcess& process() { return p_; }

  private:
    QProcess p_;
    QString last_;
};

// Every test gets its own runtime and work folders; SetUp writes root.qml, a visible 200 by 100
// Window, and keeps its file URL for probe_args.
class Startup : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(probe_program()).isExecutable()) << probe_program().toStdString();
        tally::test::write_file(dir() / "root.qml",
                                "import QtQuick\nWindow { visible: true; width: 200; height: 100 }\n");
        root_url_ = QUrl::fromLocalFile(path("root.qml")).toString();
    }

    std::filesystem::path dir() const { return std::filesystem::path(work_.path().toStdString()); }
    QString path(const QString& rel) const { return QDir(work_.path()).filePath(rel); }
    // The path the guard is expected to use when XDG_RUNTIME_DIR is set: the runtime folder plus
    // the application name.
    QString socket() const { return QDir(runtime_.path()).filePath("TallyHawkofRuqsoft"); }

    // The test environment (offscreen) with a runtime folder of this test's own.
    QProcessEnvironment env() const
    {
        // Starts from the current environment, so TALLY_BUILD_DIR and the like still reach the
        // child processes.
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("XDG_RUNTIME_DIR", runtime_.path());
        return e;
    }

    Finished run(const QString& program, const QStringList& args, const QProcessEnvironment& e,
                 const QString& working_dir = {})
    {
        QProcess p;
        p.setProcessEnvironment(e);
        if (!working_dir.isEmpty()) p.setWorkingDirectory(working_dir);
        p.start(program, args);
        // After 60 seconds the process is killed and the test marked failed, but parse still runs,
        // so callers get whatever output there was.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << program.toStdString() << " did not end";
        }
        return parse(p);
    }

    // --root always comes first and points at this test's root.qml, so the probe loads that window
    // instead of the main window.
    QStringList probe_args(const QStringList& extra) const
    {
        return QStringList{"--root", root_url_} + extra;
    }

    QTemporaryDir runtime_, work_;
    QString root_url_;
};

} // namespace

// Three Qt variables are set to wrong values; the report must show start-up replacing them.
// Comparing the whole map also means the probe prints exactly these eight keys.
TEST_F(Startup, ReplacesTheQtEnvironmentAndSetsTheFont)
{
    QProcessEnvironment e = env();
    e.insert("QT_QPA_PLATFORM_PLUGIN_PATH", "/nowhere/platforms");
    e.insert("QT_QUICK_BACKEND", "opengl");
    e.insert("QML_USE_SOFTWARE_RENDERER", "0");
    const Finished f = run(probe_program(), probe_args({"--report", "--quit"}), e);
    ASSERT_FALSE(f.crashed) << f.err;
    EXPECT_EQ(f.code, 0) << f.err;
    const std::map<std::string, std::string> expected{
        {"QT_QPA_PLATFORM_PLUGIN_PATH",
         (QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms").toStdString()},
        {"QT_QUICK_BACKEND", "software"},
        {"QML_USE_SOFTWARE_RENDERER", "1"},
        {"font", "Noto Sans SC"},
        {"application_name", "TallyHawkofRuqsoft"},
        {"server", socket().toStdString()},
        {"backend_published", "1"},
        {"base_dir", QFileInfo(probe_program()).absolutePath().toStdString()},
    };
    EXPECT_EQ(f.report, expected) << f.err;
}

TEST_F(Startup, BaseDirIsTheFolderOfTheStartPathAsGiven)
{
    const QString probe_dir = QFileInfo(probe_program()).absolutePath();
    const QString links = path("links");
    QDir().mkpath(links);
    ASSERT_TRUE(QFile::link(probe_program(), links + "/th-probe"));
    const QString args = probe_args({"--report", "--quit"}).join(' ');

    struct Case {
        const char* name;
        QString command; // run by /bin/sh, so argv[0] is exactly what it names
        QString working_dir;
        QString path_env;
        QString expected;
    };
    // argv[0] is taken exactly as sh passes it: "relative with .." run from the probe's folder
    // must come out as that folder with the .. folded away, and "through a link" must give the
    // links folder, not the folder of the link's target. The PATH case puts links first so sh
    // finds th-probe there.
    const std::vector<Case> cases{
        {"absolute", "exec " + probe_program() + " " + args, work_.path(), {}, probe_dir},
        {"relative", "exec ./tally_startup_probe " + args, probe_dir, {}, probe_dir},
        {"relative with ..", "exec ../tests/tally_startup_probe " + args, probe_dir, {}, probe_dir},
        {"through a link", "exec " + links + "/th-probe " + args, work_.path(), {}, links},
        {"bare name through PATH", "exec th-probe " + args, work_.path(), links + ":/usr/bin:/bin", links},
    };
    for (const Case& c : cases) {
        QProcessEnvironment e = env();
        // PATH is replaced only for the case that gives one; the others keep the inherited PATH.
        if (!c.path_env.isEmpty()) e.insert("PATH", c.path_env);
        Finished f = run("/bin/sh", {"-c", c.command}, e, c.working_dir);
        EXPECT_EQ(f.code, 0) << c.name << f.err;
        EXPECT_EQ(f.report["base_dir"], c.expected.toStdString()) << c.name;
    }
}

TEST_F(Startup, ARootFileThatCreatesNoWindowFailsWithItsErrors)
{
    tally::test::write_file(dir() / "broken.qml", "import QtQuick\nWindow { width: }\n");
    tally::test::write_file(dir() / "item.qml", "import QtQuick\nItem { }\n");
    struct Case {
        const char* file;
        const char* error;
    };
    // A syntax error must be reported with its file and line, an Item root (no window) with the
    // window message, and a missing file by its name; each ends non-zero without crashing and
    // never prints "ready".
    for (const Case& c :
         {Case{"broken.qml", "broken.qml:2"}, Case{"item.qml", "did not create the main window"},
          Case{"missing.qml", "missing.qml"}}) {
        const Finished f =
            run(probe_program(), {"--root", QUrl::fromLocalFile(path(c.file)).toString(), "--quit"}, env());
        EXPECT_FALSE(f.crashed) << c.file;
        EXPECT_NE(f.code, 0) << c.file;
        EXPECT_NE(f.err.find(c.error), std::string::npos) << c.file << ": " << f.err;
        EXPECT_EQ(f.out.find("ready"), std::string::npos) << c.file;
    }
}

TEST_F(Startup, LaterStartsEndAndBringTheFirstWindowToTheFront)
{
    // The first instance is minimised and watches, so each activation line shows the window's
    // state after the guard has acted.
    Background first(probe_program(), probe_args({"--watch", "--minimize"}), env());
    ASSERT_TRUE(first.wait_for_line("ready"));
    // Two later starts check that the server keeps accepting after its first request.
    for (int i = 0; i < 2; ++i) {
        const Finished later = run(real_program(), {}, env());
        EXPECT_FALSE(later.crashed);
        EXPECT_EQ(later.code, 0) << later.err;
        ASSERT_TRUE(first.wait_for_line("activated")) << "start " << i;
        EXPECT_EQ(first.last_line(), "activated visible=1 minimized=0");
    }
    EXPECT_TRUE(first.running());
}

TEST_F(Startup, ASocketLeftByAKilledInstanceDoesNotDisableTheGuard)
{
    {
        // kill() ends the process without clean-up, so its socket file stays behind, which the
        // next assertion confirms.
        Background killed(probe_program(), probe_args({}), env());
        ASSERT_TRUE(killed.wait_for_line("ready"));
        killed.process().kill();
        killed.process().waitForFinished();
    }
    ASSERT_TRUE(QFileInfo::exists(socket())) << "the killed instance left its socket";

    Background next(probe_program(), probe_args({"--watch"}), env());
    // "ready" appears only if this start became the primary instance despite the stale file.
    ASSERT_TRUE(next.wait_for_line("ready")) << "the next start runs as the primary instance";
    const Finished later = run(real_program(), {}, env());
    EXPECT_EQ(later.code, 0) << later.err;
    EXPECT_TRUE(next.wait_for_line("activated"));
}

TEST_F(Startup, OtherUsersSocketsDoNotStopThisStart)
{
    // Without a runtime folder the socket lives in the temporary folder, where
    // other users' sockets lie too.
    QTemporaryDir tmp;
    QProcessEnvironment e = env();
    // With no runtime folder the guard falls back to the temporary folder, pointed at tmp through
    // TMPDIR, so its expected name is tmp/TallyHawkofRuqsoft-<uid>.
    e.remove("XDG_RUNTIME_DIR");
    e.insert("TMPDIR", tmp.path());
    std::vector<std::unique_ptr<QLocalServer>> foreign;
    auto listen = [&](const QString& name) {
        foreign.push_back(std::make_unique<QLocalServer>());
        EXPECT_TRUE(foreign.back()->listen(QDir(tmp.path()).filePath(name))) << name.toStdString();
    };
    listen("TallyHawkofRuqsoft");                                    // one name for all users
    listen("TallyHawkofRuqsoft-" + QString::number(::getuid() + 1)); // another user's
    const QString own = QDir(tmp.path()).filePath("TallyHawkofRuqsoft-" + QString::number(::getuid()));
    // Only root can give a listening socket at this user's own path to another owner (uid 65534);
    // the start must then still pick its own path and go on.
    if (::getuid() == 0) {
        listen("TallyHawkofRuqsoft-" + QString::number(::getuid()));
        ASSERT_EQ(::chown(QFile::encodeName(own).constData(), 65534, 65534), 0); // squatted by someone else
    }

    Background start(probe_program(), probe_args({"--report"}), e);
    // In the report, "server=" is printed before "ready", so the second wait finds a line that
    // comes later in the output.
    ASSERT_TRUE(start.wait_for_line("server="));
    EXPECT_EQ(start.last_line(), "server=" + own);
    EXPECT_TRUE(start.wait_for_line("ready")) << "the start was not stopped";
    // Gives the foreign servers a chance to register any connection before checking that none came
    // in.
    QCoreApplication::processEvents();
    for (const auto& server : foreign)
        EXPECT_FALSE(server->hasPendingConnections()) << server->fullServerName().toStdString();
}

TEST_F(Startup, TheRealProgramRunsOnceAndASecondStartEndsWithZero)
{
    // The scene graph reports on standard error when the first window (the
    // main window) is made, which happens after the server listens.
    QProcessEnvironment e = env();
    // Turns on the scene graph log category so the first window's creation appears as a line on
    // standard error.
    e.insert("QT_LOGGING_RULES", "qt.scenegraph.general=true");
    Background first(real_program(), {}, e);
    // canReadLine and readLine now read standard error, where that log line appears.
    first.process().setReadChannel(QProcess::StandardError);
    ASSERT_TRUE(first.wait_for_line("qt.scenegraph.general: Loading backend")) << "the main window loads";
    ASSERT_TRUE(QFileInfo::exists(socket()));
    ASSERT_TRUE(first.running()) << "the main window loads";

    // The second start uses the plain environment, without the logging rule.
    const Finished later = run(real_program(), {}, env());
    EXPECT_FALSE(later.crashed);
    EXPECT_EQ(later.code, 0) << later.err;
    EXPECT_TRUE(first.running());
}
