// update.sh lies beside the program and refuses anything but one absolute
// path to an existing .deb before it asks for any rights.
#include "support/test_support.h"

#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

TEST(UpdateScript, IsBesideTheProgramAndRefusesBadArguments)
{
    const QString script = qEnvironmentVariable("TALLY_BUILD_DIR") + "/update.sh";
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
