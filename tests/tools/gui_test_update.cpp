// The update check, download and hand-over against a real HTTPS server on
// 127.0.0.1 that trusts only a certificate authority made for the test.
#include "feedback/dialogs.h"
#include "support/recording_dialog_service.h"
#include "support/test_support.h"
#include "support/update_test_server.h"
#include "support/window_driver.h"

#include "io/stale_files.h"

#include "tools/update_check.h"
#include "tools/update_client.h"
#include "tools/update_download.h"
#include "tools/update_version_info.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace tally::tools;
using namespace tally::test;
using tally::feedback::RecordingDialogService;
using tally::feedback::ScopedDialogService;

namespace {

// Builds n bytes that follow (i*7+3) mod 251, so byte 0 is 3, byte 1 is 10 and byte 36 is 4 after
// 255 wraps. The pattern is fixed, so every run serves the same package, and changing any one byte
// changes its hash.
QByteArray package_bytes(qsizetype n)
{
    QByteArray b(n, '\0');
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char((i * 7 + 3) % 251);
    return b;
}

// Lowercase hex of the SHA-256 digest, 64 characters, in the form the version document carries.
QString hex_sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The size goes in as a JSON number (a double) and only when given, so documents can be built both
// with and without the optional size.
QByteArray info_json(const QString& version, const QString& link, const QString& sha256,
                     std::optional<qint64> size = std::nullopt)
{
    QJsonObject o{{"version", version}, {"link", link}, {"sha256", sha256}};
    if (size) o.insert("size", double(*size));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Turns a list of byte arrays into std::strings so that gtest prints both sides of a failed
// comparison readably.
std::vector<std::string> as_std(const QList<QByteArray>& list)
{
    std::vector<std::string> out;
    for (const QByteArray& b : list)
        out.push_back(b.toStdString());
    return out;
}

// The folders and settings of one run: update.sh in its own folder, the
// temporary folder, and a starter that records what it was asked to start.
class UpdateTest : public ::testing::Test {
  protected:
    // Runs before each test, and looped tests call it again to undo what a case changed. The
    // recorder script writes its path, its argument count, its arguments and where its standard
    // output goes. It adds "own-session" when its session id (field 6 of /proc/$$/stat) equals its
    // pid. It writes to a .part file and renames it, so a reader polling for record.txt never sees
    // half a record.
    void SetUp() override
    {
        ASSERT_TRUE(program_dir.isValid() && temp_dir.isValid());
        record_path = program_dir.filePath("record.txt");
        write_script(QStringLiteral("#!/bin/sh\n"
                                    "sid=$(cut -d' ' -f6 /proc/$$/stat)\n"
                                    "out=$(readlink /proc/$$/fd/1)\n"
                                    "{ printf '%s\\n' \"$0\" \"$#\" \"$@\" \"$out\"; "
                                    "[ \"$sid\" = \"$$\" ] && echo own-session; } > '") +
                     record_path + ".part' && mv '" + record_path + ".part' '" + record_path + "'\n");
        settings.info_url = server.url("/info.json");
        settings.ca_certificates = QList<QSslCertificate>{TestPki::get().ca};
        settings.script_dir = program_dir.path();
        settings.temp_dir = temp_dir.path();
        // Records program and arguments in started instead of running anything.
        settings.start_detached = [this](const QString& program, const QStringList& args) {
            started.push_back(QStringList{program} + args);
            // The folder is handed on to a process that runs: this one.
            return DetachedStart{getpid(), {}};
        };
    }

    // Overwrites update.sh and leaves it readable, writable and executable by the owner only;
    // tests call it again to put a broken script in its place.
    void write_script(const QString& text)
    {
        QFile f(program_dir.filePath("update.sh"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Serves a version document at /info.json whose hash is that of package, so a download of
    // those same bytes passes the hash check.
    void offer(const QString& version, const QString& link, const QByteArray& package,
               std::optional<qint64> size = std::nullopt)
    {
        server.route("/info.json", {200, info_json(version, link, hex_sha256(package), size)});
    }

    // Every file left under the temporary folder, relative to it.
    QStringList temp_files() const
    {
        QStringList out;
        // Hidden files and subfolders are included, so an empty result means nothing at all was
        // left behind.
        QDirIterator it(temp_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(temp_dir.path()).relativeFilePath(it.next());
        return out;
    }

    // Goes straight to the download step, skipping the version document and the question; a fresh
    // client per call picks up any settings the test changed just before.
    bool download(const QString& version, const QString& link, const PackageCheck& check)
    {
        UpdateClient client(settings);
        return update_new_version(version, link, check, client, settings);
    }

    TestHttpsServer server;
    QTemporaryDir program_dir;
    QTemporaryDir temp_dir;
    QString record_path;
    UpdateSettings settings;
    // SetUp does not clear this, so a looped test's final check on it covers every case.
    std::vector<QStringList> started;
    RecordingDialogService dialogs;
    // Declared after dialogs, so it is destroyed before the recorder it was given.
    ScopedDialogService scoped{dialogs};
};

} // namespace

TEST(VersionInfo, ComparesVersionsNumerically)
{
    struct Case {
        const char* own;
        const char* latest;
        bool newer;
    };
    for (const Case& c :
         {Case{"1.7.9", "1.8.0", true}, Case{"1.7.9", "1.7.10", true}, Case{"1.7.9", "1.7.9", false},
          Case{"1.7.9", "1.7.8", false}, Case{"1.10.0", "1.9.0", false}, Case{"1.7.9", "2", true},
          Case{"1.7.9", "1.7.9.0", true}, Case{"1.7.9", "1.8.0-beta", false}, Case{"1.7.9", "v1.8.0", false},
          Case{"1.7.9", "", false}, Case{"1.7.9", "1..8", false}, Case{"1.7.9", "1.8.", false},
          Case{"1.7.9", "1.8/0", false}, Case{"1.7.9", " 1.8", false}, Case{"x", "1.8.0", false}}) {
        EXPECT_EQ(is_newer_version(c.own, c.latest), c.newer) << c.own << " vs " << c.latest;
    }
}

TEST(VersionInfo, AcceptsOnlyCompleteDocuments)
{
    // Sixty-four 'a' digits decode to 32 bytes of 0xaa, which the end of the test checks.
    const QString sha(64, 'a');
    struct Case {
        QByteArray document;
        bool accepted;
    };
    // Uppercase hex and extra keys are accepted. Refused are: a missing field, a 63-digit or
    // non-hex hash, a numeric version, a size that is negative, fractional or a string, anything
    // not a JSON object, and an empty document.
    const std::vector<Case> cases{
        {info_json("1.8.0", "https://h/p.deb", sha), true},
        {info_json("1.8.0", "https://h/p.deb", sha.toUpper(), 10000), true},
        {R"({"version":"1.8.0","link":"https://h/p.deb","sha256":")" + sha.toLatin1() + R"(","extra":1})",
         true},
        {R"({"version":"1.8.0","link":"https://h/p.deb"})", false},
        {info_json("1.8.0", "https://h/p.deb", sha.left(63)), false},
        {info_json("1.8.0", "https://h/p.deb", QString(63, 'a') + "g"), false},
        {R"({"version":1.8,"link":"https://h/p.deb","sha256":")" + sha.toLatin1() + R"("})", false},
        {R"({"version":"1.8.0","sha256":")" + sha.toLatin1() + R"("})", false},
        {R"({"version":"1.8.0","link":"https://h/p.deb","sha256":")" + sha.toLatin1() + R"(","size":-1})",
         false},
        {R"({"version":"1.8.0","link":"https://h/p.deb","sha256":")" + sha.toLatin1() + R"(","size":1.5})",
         false},
        {R"({"version":"1.8.0","link":"https://h/p.deb","sha256":")" + sha.toLatin1() + R"(","size":"9"})",
         false},
        {"[1, 2]", false},
        {"not json", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_version_info(c.document).has_value(), c.accepted) << c.document.toStdString();
    // The optional size lands in check.size next to the decoded digest.
    const auto info = parse_version_info(info_json("1.8.0", "https://h/p.deb", sha, 10000));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->check.sha256, QByteArray(32, char(0xaa)));
    EXPECT_EQ(info->check.size, 10000);
}

TEST_F(UpdateTest, OffersOnlyANewerVersionWithAnHttpsLink)
{
    const QByteArray package = package_bytes(100);
    const QString deb = server.url("/tally_hawk_1.8.0.deb");
    struct Case {
        const char* version;
        QString link;
        bool asked;
    };
    // Only a strictly newer plain numeric version whose https link has a host raises the question.
    // Links over http or ftp, without a scheme, or without a host are passed over silently, while
    // an .exe link is still offered.
    const std::vector<Case> cases{
        {"1.8.0", deb, true},
        {"1.7.10", deb, true},
        {"1.7.9", deb, false},
        {"1.7.8", deb, false},
        {"1.8.0-rc1", deb, false},
        {"1.8/0", deb, false},
        {"1.8.0", "http://127.0.0.1:1/tally_hawk_1.8.0.deb", false},
        {"1.8.0", "ftp://127.0.0.1/tally_hawk_1.8.0.deb", false},
        {"1.8.0", "tally_hawk_1.8.0.deb", false},
        {"1.8.0", "https:///tally_hawk_1.8.0.deb", false},
        {"1.8.0", server.url("/tally_hawk_1.8.0.exe"), true},
    };
    for (const Case& c : cases) {
        dialogs.clear();
        // Every case answers no, so check_update returns StartUpGoesOn and no download begins.
        dialogs.answers = {false};
        offer(c.version, c.link, package);
        EXPECT_EQ(check_update("1.7.9", settings), UpdateOutcome::StartUpGoesOn) << c.version;
        // The question text embeds the offered version exactly as the document gave it.
        const std::vector<std::string> expected =
            c.asked ? std::vector<std::string>{"检测到最新" + std::string(c.version) +
                                               "版本 需下载安装 \n是否要更新"}
                    : std::vector<std::string>{};
        EXPECT_EQ(dialogs.questions(), expected) << c.version << " " << c.link.toStdString();
        EXPECT_TRUE(dialogs.messages().empty());
    }
    // Saying no downloads nothing: only the version information was asked for.
    for (const QByteArray& path : server.requests())
        EXPECT_EQ(path, "/info.json");
    // No temporary file is made before a yes.
    EXPECT_TRUE(temp_files().isEmpty());
}

TEST_F(UpdateTest, MissingOrUntrustedVersionInformationOffersNothingSilently)
{
    const QByteArray package = package_bytes(100);
    const QString deb = server.url("/tally_hawk_1.8.0.deb");
    TestHttpsServer silent; // sends the headers, then nothing
    silent.route("/info.json", {200, info_json("1.8.0", deb, hex_sha256(package)), std::nullopt, 0});
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    // Each case breaks one thing: a 404, a cut-off document, a missing hash, a valid document
    // padded with 70000 spaces, a CA the server is not signed by, plain http, a closed port, a
    // stalled body under a 300 ms information time-out, or an empty address.
    const std::vector<Case> cases{
        {"not found",
         [&] {
             server.route("/info.json", {404, "gone"});
         }},
        {"malformed",
         [&] {
             server.route("/info.json", {200, "{\"version\": \"1.8.0\""});
         }},
        {"no sha256",
         [&] {
             server.route("/info.json", {200, R"({"version":"1.8.0","link":")" + deb.toUtf8() + "\"}"});
         }},
        {"too large",
         [&] {
             server.route("/info.json",
                          {200, info_json("1.8.0", deb, hex_sha256(package)) + QByteArray(70000, ' ')});
         }},
        {"wrong CA",
         [&] {
             offer("1.8.0", deb, package);
             settings.ca_certificates = QList<QSslCertificate>{TestPki::get().other_ca};
         }},
        {"plain http address", [&] { settings.info_url = "http://127.0.0.1:1/info.json"; }},
        {"nobody listening", [&] { settings.info_url = "https://127.0.0.1:1/info.json"; }},
        {"server stalls",
         [&] {
             settings.info_url = silent.url("/info.json");
             settings.info_timeout_ms = 300;
         }},
        {"switched off", [&] { settings.info_url.clear(); }},
    };
    for (const Case& c : cases) {
        // Calling SetUp again restores settings an earlier case changed, such as the CA list or
        // the information address.
        SetUp();
        dialogs.clear();
        // Any question would be answered yes, so a document that was wrongly accepted would show
        // up as a dialog event.
        dialogs.default_answer = true;
        c.arrange();
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(check_update("1.7.9", settings), UpdateOutcome::StartUpGoesOn) << c.name;
        // Four seconds bounds every case, the stall included, since its information time-out is
        // 300 ms.
        EXPECT_LT(clock.elapsed(), 4000) << c.name;
        EXPECT_TRUE(dialogs.events().empty()) << c.name;
    }
    EXPECT_TRUE(started.empty());
}

TEST_F(UpdateTest, DownloadsInChunksVerifiesAndHandsOverToTheScriptCopy)
{
    // 10000 bytes are read in three chunks, reaching 4096, 8192 and 10000 bytes.
    const QByteArray package = package_bytes(10000);
    server.route("/tally_hawk_1.8.0.deb", {200, package});
    // The link names an .exe, yet the requests checked below are for the .deb of the same name;
    // the announced size 10000 matches the package.
    offer("1.8.0", server.url("/tally_hawk_1.8.0.exe"), package, 10000);
    // The real starter is used here, so the recorder script actually runs.
    settings.start_detached = &start_detached_in_new_session;
    dialogs.answers = {true};

    // A yes followed by a verified download and a successful hand-over returns ProgramEnds.
    EXPECT_EQ(check_update("1.7.9", settings), UpdateOutcome::ProgramEnds);

    EXPECT_TRUE(dialogs.messages().empty());
    std::vector<std::string> updates;
    for (const auto& e : dialogs.progress_updates())
        updates.push_back(e.text.toStdString() + " " + std::to_string(e.percent) + " " +
                          e.percent_string.toStdString());
    // Each fraction is bytes read over 10000: 4096/10000 = 0.4096 shows as 41% and 8192/10000 =
    // 0.8192 as 82%. The 0% update comes before any request.
    EXPECT_EQ(updates, (std::vector<std::string>{"正在下载软件 0.000000 0%", "正在下载软件 0.409600 41%",
                                                 "正在下载软件 0.819200 82%", "正在下载软件 1.000000 100%"}));
    EXPECT_EQ(dialogs.open_windows(), 0);
    // The package is asked for twice: first the size request, then the download.
    EXPECT_EQ(as_std(server.requests()),
              (std::vector<std::string>{"/info.json", "/tally_hawk_1.8.0.deb", "/tally_hawk_1.8.0.deb"}));

    // The script copy ran in a session of its own with the package path only.
    ASSERT_TRUE(wait_until([&] { return QFile::exists(record_path); }));
    QFile record(record_path);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(record.readAll()).split('\n', Qt::SkipEmptyParts);
    // The five lines are the script path, the argument count, the one argument, the standard
    // output target and the session marker.
    ASSERT_EQ(lines.size(), 5) << lines.join('|').toStdString();
    const QFileInfo script(lines[0]);
    const QString package_path = lines[2];
    // What runs is a copy named ruq_update.sh beside the package, not update.sh in the program
    // folder.
    EXPECT_EQ(script.fileName(), "ruq_update.sh");
    EXPECT_EQ(lines[1], "1");
    EXPECT_EQ(QFileInfo(package_path).fileName(), "tally_hawk_1.8.0.deb");
    EXPECT_EQ(QFileInfo(package_path).absolutePath(), script.absolutePath());
    EXPECT_EQ(lines[3], "/dev/null");
    EXPECT_EQ(lines[4], "own-session");

    // Both live in a folder of the temporary folder that only this user can enter.
    const QFileInfo folder(script.absolutePath());
    // The private folder sits directly inside the temporary folder.
    EXPECT_EQ(folder.absolutePath(), QFileInfo(temp_dir.path()).absoluteFilePath());
    // The mask 0x0077 covers Qt's group and other permission bits; none may be set, while the
    // owner must still be able to enter.
    EXPECT_EQ(folder.permissions() & 0x0077, 0) << std::hex << folder.permissions();
    EXPECT_TRUE(folder.permissions() & QFileDevice::ExeOwner);
    QFile saved(package_path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), package);
}

TEST_F(UpdateTest, EveryFailureIsShownAndNothingUnverifiedIsHandedOver)
{
    const QByteArray package = package_bytes(10000);
    const QByteArray path = "/tally_hawk_1.8.0.deb";
    const PackageCheck good{QCryptographicHash::hash(package, QCryptographicHash::Sha256), std::nullopt};
    struct Case {
        const char* name;
        TestHttpsServer::Response response;
        PackageCheck check;
        QString message; // empty: the text starts with prefix
        QString prefix = {};
        bool file_kept = false;
        // The size request's answer, where it is not the download's.
        std::optional<TestHttpsServer::Response> size_answer = std::nullopt;
    };
    QByteArray tampered = package;
    // One changed byte keeps the size at 10000 but changes the hash.
    tampered[5000] = 'x';
    // 2147483649 is one byte over 2 GiB (2^31 = 2147483648) and is refused as too large. At
    // exactly 2147483648 the download goes ahead and fails only when the connection drops at 6000
    // bytes. The announced size 9999 differs from the 10000 served.
    const std::vector<Case> cases{
        {"hash mismatch", {200, tampered}, good, hash_mismatch_text},
        {"announced size differs", {200, package}, {good.sha256, 9999}, size_mismatch_text},
        {"connection lost mid-way", {200, package, std::nullopt, 6000, true}, good, connection_closed_text},
        {"over 2 GiB without a size", {200, package, "2147483649"}, good, too_large_text},
        {"2 GiB without a size, cut short",
         {200, package, "2147483648", 6000, true},
         good,
         connection_closed_text},
        {"not found", {404, "not found"}, good, network_failure_text},
        {"no length", {200, package, ""}, good, no_size_text},
        {"length zero", {200, package, "0"}, good, zero_size_text},
        {"length zero in the size request only",
         {200, package, ""},
         good,
         zero_size_text,
         {},
         false,
         TestHttpsServer::Response{200, "", "0"}},
        {"length not a number", {200, package, "ten"}, good, no_size_text},
    };
    for (const Case& c : cases) {
        SetUp();
        dialogs.clear();
        server.route(path, c.response);
        // route_once answers only the next request, the size request, so the download itself still
        // gets c.response.
        if (c.size_answer) server.route_once(path, *c.size_answer);
        EXPECT_FALSE(download("1.8.0", server.url(path), c.check)) << c.name;
        const std::vector<std::string> messages = dialogs.messages();
        ASSERT_EQ(messages.size(), 1u) << c.name;
        // The progress window has gone when the message comes up, so that a
        // click aimed at its stop button cannot land on the message.
        const std::vector<std::string> log = dialogs.log();
        ASSERT_GE(log.size(), 2u) << c.name;
        // The entry before the last is the progress window closing, and the last one is the
        // message.
        EXPECT_EQ(log[log.size() - 2], "progress 1 closed") << c.name;
        if (!c.message.isEmpty())
            EXPECT_EQ(messages[0], c.message.toStdString()) << c.name;
        else
            EXPECT_FALSE(messages[0].empty()) << c.name;
        EXPECT_TRUE(started.empty()) << c.name;
        // Each failure removes its folder, so no partial file stays behind.
        EXPECT_TRUE(temp_files().isEmpty()) << c.name << ": " << temp_files().join(',').toStdString();
    }
}

TEST_F(UpdateTest, TransportFailuresShowTheirOwnText)
{
    const QByteArray package = package_bytes(5000);
    server.route("/p.deb", {200, package});
    const PackageCheck check{QCryptographicHash::hash(package, QCryptographicHash::Sha256), std::nullopt};
    // The client trusts only other_ca, so the handshake with the test server fails; the message
    // must carry the TLS error's own wording.
    settings.ca_certificates = QList<QSslCertificate>{TestPki::get().other_ca};
    EXPECT_FALSE(download("1.8.0", server.url("/p.deb"), check));
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_NE(dialogs.messages()[0].find("SSL"), std::string::npos) << dialogs.messages()[0];

    dialogs.clear();
    settings.ca_certificates = QList<QSslCertificate>{TestPki::get().ca};
    EXPECT_FALSE(download("1.8.0", "https://127.0.0.1:1/p.deb", check));
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_NE(dialogs.messages()[0].find("refused"), std::string::npos) << dialogs.messages()[0];
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(temp_files().isEmpty());
}

TEST_F(UpdateTest, AStalledDownloadEndsWithItsCause)
{
    const QByteArray package = package_bytes(10000);
    const PackageCheck check{QCryptographicHash::hash(package, QCryptographicHash::Sha256), std::nullopt};
    // A request ends when no byte has come for this long.
    settings.transfer_timeout_ms = 1000;
    struct Case {
        const char* name;
        TestHttpsServer::Response response;
    };
    // "mid-way" sends part of the package and then goes quiet, and the second case never answers
    // at all. Both must end after 1000 ms of silence with stalled_text.
    const std::vector<Case> cases{
        {"mid-way", {200, package, std::nullopt, 6000}},
        {"before any answer", {200, package, std::nullopt, -1, false, {}, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        server.route("/p.deb", c.response);
        EXPECT_FALSE(download("1.8.0", server.url("/p.deb"), check));
        EXPECT_EQ(dialogs.messages(), std::vector<std::string>{stalled_text});
        // The progress window has been closed as well.
        EXPECT_EQ(dialogs.open_windows(), 0);
        EXPECT_TRUE(started.empty());
        EXPECT_TRUE(temp_files().isEmpty()) << temp_files().join(',').toStdString();
    }
}

TEST_F(UpdateTest, RedirectsAreFollowedOnlyToHttps)
{
    const QByteArray package = package_bytes(5000);
    const PackageCheck check{QCryptographicHash::hash(package, QCryptographicHash::Sha256), std::nullopt};
    server.route("/p.deb", {200, package});
    // A 302 to the same server over https is followed, and the download through it succeeds.
    server.route("/moved.deb",
                 {302, "", std::nullopt, -1, false, {"Location: " + server.url("/p.deb").toUtf8()}});
    EXPECT_TRUE(download("1.8.0", server.url("/moved.deb"), check));
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.messages()[0];
    EXPECT_EQ(started.size(), 1u);

    // A redirect to plain http is not followed: the answer is the redirect.
    dialogs.clear();
    started.clear();
    // The fake starter ran nothing after the successful run, so its folder stays; the failed run
    // must add nothing to this list.
    const QStringList handed_over = temp_files();
    server.route("/down.deb", {302, "", std::nullopt, -1, false, {"Location: http://127.0.0.1:1/p.deb"}});
    EXPECT_FALSE(download("1.8.0", server.url("/down.deb"), check));
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0], network_failure_text);
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(temp_files(), handed_over);
}

TEST_F(UpdateTest, StoppingEndsTheDownloadAtTheNextChunk)
{
    const QByteArray package = package_bytes(10000);
    server.route("/p.deb", {200, package});
    // The first update is the window's 0% before any request.
    dialogs.stop_after_updates = 2;
    // The second update is 41%, after the first 4096-byte chunk; the stop there ends the download
    // before the next chunk.
    EXPECT_FALSE(download("1.8.0", server.url("/p.deb"),
                          {QCryptographicHash::hash(package, QCryptographicHash::Sha256)}));
    EXPECT_EQ(dialogs.messages(), std::vector<std::string>{download_stopped_text});
    ASSERT_EQ(dialogs.progress_updates().size(), 2u);
    const std::vector<std::string> log = dialogs.log();
    EXPECT_EQ(
        std::vector<std::string>(log.end() - 2, log.end()),
        (std::vector<std::string>{"progress 1 closed", std::string("message: ") + download_stopped_text}));
    EXPECT_TRUE(started.empty());
    // The part written so far stays, in the private folder, which carries
    // this process's tag for a later start to clean up.
    const QStringList files = temp_files();
    ASSERT_EQ(files.size(), 1);
    // The folder name is the download prefix, this process's tag and a dash, followed by six more
    // characters that chopped(6) cuts off.
    EXPECT_EQ(files[0].section('/', 0, 0).chopped(6).toStdString(),
              download_folder_prefix + tally::io::process_tag() + "-");
    // Exactly one chunk, 4096 bytes, was written before the stop.
    EXPECT_EQ(QFileInfo(temp_dir.filePath(files[0])).size(), 4096);
}

TEST_F(UpdateTest, HandOverFailuresAreShown)
{
    const QByteArray package = package_bytes(3000);
    server.route("/p.deb", {200, package});
    const PackageCheck check{QCryptographicHash::hash(package, QCryptographicHash::Sha256), std::nullopt};
    settings.start_detached = &start_detached_in_new_session;

    // Without update.sh there is nothing to copy; rfind(x, 0) == 0 tests that the message starts
    // with the copy-failure text.
    QFile::remove(program_dir.filePath("update.sh"));
    EXPECT_FALSE(download("1.8.0", server.url("/p.deb"), check));
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].rfind(script_copy_failed_text, 0), 0u) << dialogs.messages()[0];

    dialogs.clear();
    // A script whose interpreter does not exist is copied but cannot start.
    write_script("#!/nonexistent/interpreter\n");
    EXPECT_FALSE(download("1.8.0", server.url("/p.deb"), check));
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].rfind(script_start_failed_text, 0), 0u) << dialogs.messages()[0];
    EXPECT_TRUE(temp_files().isEmpty());

    // A script that has gone before the folder could be handed to it.
    dialogs.clear();
    // The child exits at once and waitpid reaps it, so its pid names no process any more;
    // unreaped, it would stay a zombie under that pid.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    settings.start_detached = [gone](const QString&, const QStringList&) { return DetachedStart{gone, {}}; };
    EXPECT_FALSE(download("1.8.0", server.url("/p.deb"), check));
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].rfind(folder_hand_on_failed_text, 0), 0u) << dialogs.messages()[0];
    EXPECT_TRUE(temp_files().isEmpty());
}

TEST_F(UpdateTest, AFailedDownloadAfterYesStillEndsTheProgram)
{
    // /missing.deb has no route, so the download fails with network_failure_text.
    server.route("/info.json", {200, info_json("1.8.0", server.url("/missing.deb"), QString(64, '0'))});
    dialogs.answers = {true};
    // Once the user said yes, even a failed download ends the program.
    EXPECT_EQ(check_update("1.7.9", settings), UpdateOutcome::ProgramEnds);
    EXPECT_EQ(dialogs.messages(), std::vector<std::string>{network_failure_text});
    EXPECT_TRUE(started.empty());
}

// The real progress window: it repaints while the server holds the download
// back, and its stop button ends the download there.
TEST_F(UpdateTest, TheRealProgressWindowStaysResponsiveAndItsStopButtonWorks)
{
    // With the recording service unset, the windows found below by title are the real ones.
    tally::feedback::set_dialog_service(nullptr);
    const QByteArray package = package_bytes(10000);
    // The server holds the download back partway through the package, after the first 4096-byte
    // chunk has arrived.
    server.route("/p.deb", {200, package, std::nullopt, 5000});
    bool clicked = false;
    QString stop_message;
    QTimer stopper;
    // Polls every 10 ms and clicks the stop button once, only when the window shows 41%, that is
    // after 4096 of 10000 bytes.
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        QQuickWindow* w = find_window(QStringLiteral("计算进度"));
        if (clicked || !w || w->property("percentString").toString() != QStringLiteral("41%")) return;
        clicked = true;
        mouse_click(w, "btnNo");
    });
    stopper.start(10);
    // The stop's message box is answered with its yes button, and its text is kept for the check.
    when_shown(QStringLiteral("消息框"), [&](QQuickWindow* w) {
        stop_message = w->property("message").toString();
        press(w, "btnYes");
    });
    EXPECT_FALSE(download("1.8.0", server.url("/p.deb"),
                          {QCryptographicHash::hash(package, QCryptographicHash::Sha256)}));
    EXPECT_TRUE(clicked);
    EXPECT_EQ(stop_message, QString::fromUtf8(download_stopped_text));
    EXPECT_TRUE(started.empty());
}

// The stop button acts while a request waits for the server's headers, the
// size request's and the download's: at once and with the stop's message,
// not at the transfer time-out with the stall's.
TEST_F(UpdateTest, TheStopButtonActsWhileTheServerHoldsItsHeaders)
{
    tally::feedback::set_dialog_service(nullptr);
    const QByteArray package = package_bytes(10000);
    // The transfer time-out of 8000 ms is far above the 2000 ms bound checked below, so a message
    // that came from the time-out would fail.
    settings.transfer_timeout_ms = 8000;
    const TestHttpsServer::Response held{200, package, std::nullopt, -1, false, {}, true};
    struct Case {
        const char* name;
        qsizetype held_request; // the request that is never answered, from 1
    };
    // In case 1 every /p.deb request is held, so the first one, the size request, waits. In case
    // 2, route_once serves the first request normally and the second is held.
    for (const Case& c : {Case{"the size request", 1}, Case{"the download request", 2}}) {
        SCOPED_TRACE(c.name);
        TestHttpsServer holding;
        if (c.held_request == 2) holding.route_once("/p.deb", {200, package});
        holding.route("/p.deb", held);
        QElapsedTimer since_held;
        QElapsedTimer since_click;
        QImage waiting; // the window while the first request waits
        QTimer stopper;
        QObject::connect(&stopper, &QTimer::timeout, [&] {
            QQuickWindow* w = find_window(QStringLiteral("计算进度"));
            // Waits until the window is exposed and the held request has reached the server, then
            // 300 ms more, and clicks only once.
            if (since_click.isValid() || !w || !w->isExposed() || holding.requests().size() < c.held_request)
                return;
            // Well inside the wait, as a user's click comes.
            if (!since_held.isValid()) since_held.start();
            if (since_held.elapsed() < 300) return;
            // The picture is taken only while the size request waits; that is the image saved at
            // the end.
            if (c.held_request == 1) waiting = w->grabWindow();
            since_click.start();
            mouse_click(w, "btnNo");
        });
        stopper.start(10);
        QString message;
        qint64 shown_after = -1;
        // The wait of 20000 for the message box lies well past the transfer time-out, so a late
        // message is still seen and answered.
        when_shown(
            QStringLiteral("消息框"),
            [&](QQuickWindow* w) {
                shown_after = since_click.isValid() ? since_click.elapsed() : -1;
                message = w->property("message").toString();
                press(w, "btnYes");
            },
            20000);
        EXPECT_FALSE(download("1.8.0", holding.url("/p.deb"),
                              {QCryptographicHash::hash(package, QCryptographicHash::Sha256)}));
        ASSERT_TRUE(since_click.isValid()) << "the held request never came";
        EXPECT_EQ(message, QString::fromUtf8(download_stopped_text));
        EXPECT_GE(shown_after, 0);
        // The message must come within 2000 ms of the click, long before the 8000 ms time-out
        // could raise it.
        EXPECT_LT(shown_after, 2000);
        // No further request follows the stop.
        EXPECT_EQ(holding.requests().size(), c.held_request);
        EXPECT_TRUE(started.empty());
        EXPECT_TRUE(temp_files().isEmpty()) << temp_files().join(',').toStdString();
        if (c.held_request == 1) {
            // The image goes into a render folder under TALLY_BUILD_DIR, or under the current
            // folder when that is unset.
            const QString dir =
                qEnvironmentVariable("TALLY_BUILD_DIR", QDir::currentPath()) + QStringLiteral("/render");
            QDir().mkpath(dir);
            EXPECT_TRUE(waiting.save(dir + QStringLiteral("/update_progress_waiting_for_the_server.png")));
        }
    }
}
