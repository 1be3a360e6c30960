// The start-up runs the update check after the single-instance guard and
// before the main window: the test probe (the real start-up) against a local
// HTTPS server that this test serves while the probe runs.
#include "feedback/window_driver.h"
#include "tools/update_test_server.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace tally::test;

namespace {

class UpdateAtStartup : public ::testing::Test {
  protected:
    void SetUp() override
    {
        QFile ca(dir.filePath("ca.pem"));
        ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
        ca.write(TestPki::get().ca.toPem());
        ca.close();
        write("root.qml", "import QtQuick\nWindow { visible: true; width: 200; height: 100 }\n");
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

    void offer(const QByteArray& package)
    {
        const QJsonObject info{
            {"version", "1.8.0"},
            {"link", server.url("/tally_hawk_1.8.0.deb")},
            {"sha256",
             QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex())}};
        server.route("/info.json", {200, QJsonDocument(info).toJson()});
    }

    struct Run {
        int code = -1;
        QString out;
    };
    // Runs the probe while this thread keeps serving the server.
    Run run_probe(const char* answer)
    {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("XDG_RUNTIME_DIR", runtime.path());
        p.setProcessEnvironment(e);
        p.start(qEnvironmentVariable("TALLY_BUILD_DIR") + "/tests/tally_startup_probe",
                {"--root", QUrl::fromLocalFile(dir.filePath("root.qml")).toString(), "--quit", "--update-url",
                 server.url("/info.json"), "--update-ca", dir.filePath("ca.pem"), "--update-dir", dir.path(),
                 "--answer", answer});
        EXPECT_TRUE(wait_until([&] { return p.state() == QProcess::NotRunning; }, 60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
    }

    QTemporaryDir dir, runtime;
    TestHttpsServer server;
};

} // namespace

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

    server.route("/tally_hawk_1.8.0.deb", {404, "gone"});
    r = run_probe("yes");
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("message: 请确保网络畅通")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("ready"));
}
