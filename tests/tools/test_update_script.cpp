// update.sh lies beside the program and refuses anything but one absolute
// path to an existing .deb before it asks for any rights. Started as the
// program starts it, its copy removes the download folder when it ends.
#include "support/test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using tally::test::read_file;
using tally::test::write_file;

namespace {

QString build_script()
{
    return qEnvironmentVariable("TALLY_BUILD_DIR") + "/update.sh";
}

void write_program(const fs::path& path, const std::string& text)
{
    write_file(path, "#!/bin/sh\n" + text);
    fs::permissions(path, fs::perms::owner_all);
}

} // namespace

TEST(UpdateScript, IsBesideTheProgramAndRefusesBadArguments)
{
    const QString script = build_script();
    ASSERT_TRUE(QFileInfo(script).isExecutable()) << script.toStdString();
    tally::test::TempDir dir;
    tally::test::write_file(dir / "notes.txt", "x");
    const QString txt = QString::fromStdString((dir / "notes.txt").string());
    for (const QStringList& args : {QStringList{}, QStringList{"a.deb", "b.deb"}, QStringList{"relative.deb"},
                                    QStringList{"/nonexistent/tally_hawk_1.8.0.deb"}, QStringList{txt}}) {
        QProcess p;
        p.start(script, args);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 2) << args.join(' ').toStdString();
    }
}

// With apt-get, pkexec and id stood in for on PATH: the package goes to
// apt-get, through pkexec unless the script runs as root, and apt-get's
// status is the script's. The copy that the program started from its
// download folder removes that folder at its end, also when the installation
// failed; run by hand, or from a folder the program did not make, the
// script leaves every file as it is.
TEST(UpdateScript, ItsCopyRemovesTheDownloadFolderWhenItEnds)
{
    tally::test::TempDir dir;
    const fs::path stubs = dir / "stubs";
    fs::create_directory(stubs);
    const std::string record = (dir / "record.txt").string();
    write_program(stubs / "id", "echo \"$STUB_UID\"\n");
    write_program(stubs / "pkexec", "echo pkexec >> '" + record + "'\nexec \"$@\"\n");
    write_program(stubs / "apt-get",
                  "echo \"$DEBIAN_FRONTEND $*\" >> '" + record + "'\nexit \"$STUB_STATUS\"\n");
    struct Case {
        const char* name;
        const char* folder; // holds the package
        bool copy_beside;   // the script runs as a copy in that folder
        const char* uid;
        int apt_status;
        bool removed;
    };
    const Case cases[] = {
        {"the program's copy, as root", "tally_hawk_update_a-b-c-d-XYZ123", true, "0", 0, true},
        {"the program's copy, as a user", "tally_hawk_update_a-b-c-d-XYZ123", true, "1000", 0, true},
        {"the program's copy, installation failed", "tally_hawk_update_a-b-c-d-XYZ123", true, "1000", 100,
         true},
        {"run by hand on the program's folder", "tally_hawk_update_a-b-c-d-XYZ123", false, "1000", 0, false},
        {"a copy in a folder of another name", "Downloads", true, "1000", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / c.folder;
        fs::create_directory(folder);
        const fs::path package = folder / "tally_hawk_1.8.0.deb";
        write_file(package, "package");
        QString script = build_script();
        if (c.copy_beside) {
            ASSERT_TRUE(QFile::copy(script, QString::fromStdString((folder / "ruq_update.sh").string())));
            script = QString::fromStdString((folder / "ruq_update.sh").string());
        }
        fs::remove(record);
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("PATH", QString::fromStdString(stubs.string()) + ":" + e.value("PATH"));
        e.insert("STUB_UID", c.uid);
        e.insert("STUB_STATUS", QString::number(c.apt_status));
        p.setProcessEnvironment(e);
        p.start(script, {QString::fromStdString(package.string())});
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), c.apt_status) << p.readAllStandardError().toStdString();
        const std::string install = "noninteractive install -y " + package.string() + "\n";
        EXPECT_EQ(read_file(record), (c.uid == std::string("0") ? "" : "pkexec\n") + install);
        EXPECT_EQ(fs::exists(folder), !c.removed);
        if (!c.removed) {
            EXPECT_EQ(read_file(package), "package");
        }
        fs::remove_all(folder);
    }
}

// Without pkexec the script asks for an install by hand, so the package it
// names stays, in the program's folder too.
TEST(UpdateScript, WithoutPkexecThePackageStaysForAnInstallByHand)
{
    tally::test::TempDir dir;
    const fs::path bin = dir / "bin"; // the commands the script runs, pkexec not among them
    fs::create_directory(bin);
    for (const char* tool : {"dirname", "basename", "rm", "env"})
        fs::create_symlink(QStandardPaths::findExecutable(tool).toStdString(), bin / tool);
    write_program(bin / "id", "echo 1000\n");
    const fs::path folder = dir / "tally_hawk_update_a-b-c-d-XYZ123";
    fs::create_directory(folder);
    const fs::path package = folder / "tally_hawk_1.8.0.deb";
    write_file(package, "package");
    const QString script = QString::fromStdString((folder / "ruq_update.sh").string());
    ASSERT_TRUE(QFile::copy(build_script(), script));
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("PATH", QString::fromStdString(bin.string()));
    p.setProcessEnvironment(e);
    p.start("/bin/sh", {script, QString::fromStdString(package.string())});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_NE(p.readAllStandardError().toStdString().find("sudo apt install " + package.string()),
              std::string::npos);
    EXPECT_EQ(read_file(package), "package");
}
