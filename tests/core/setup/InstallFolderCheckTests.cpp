// The folder check Set Up and the updates run before a carried program goes on a server, run by
// the shell in a home of the test's own: what it says of each folder it refuses, a folder name
// that is shell text staying a name, and the folders it makes open to no one else whatever the
// umask.

#include "core/setup/InstallFolderCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ShellRun {
    int status = -1;
    QString out;
    QString err;
};

// The script for `folder` as Set Up runs it: the folder as its single-quoted first argument.
ShellRun check(const QString &home, const QString &folder, const QString &umask = QStringLiteral("022"))
{
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    shell.setProcessEnvironment(env);
    const QString script = QStringLiteral("umask ") + umask + QStringLiteral("; ")
        + QString::fromUtf8(InstallFolderCheck::prepareScript("\"$1\"", "the Vantle Daemon"));
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("check"), folder});
    if (!shell.waitForFinished(20000))
        return {};
    return {shell.exitCode(), QString::fromUtf8(shell.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(shell.readAllStandardError()).trimmed()};
}

void setMode(const QString &path, int bits)
{
    ASSERT_EQ(::chmod(path.toUtf8().constData(), mode_t(bits)), 0);
}

} // namespace

TEST(InstallFolderCheck, SaysWhichFolderWhyAndWhatToDo)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString home = scratch.filePath(QStringLiteral("home"));
    const QString dir = home + QStringLiteral("/apps/vantled");
    const struct {
        const char *name;
        std::function<void()> arrange;
        QString folder;
        QString message;
    } cases[] = {
        {"the program's folder a file",
         [&] {
             QDir().mkpath(home + QStringLiteral("/apps"));
             QFile(dir).open(QIODevice::WriteOnly);
         },
         dir,
         dir
             + QStringLiteral(
                 " is not a folder, so the Vantle Daemon is not installed there. Remove it, or make it a folder of this "
                 "account alone.")},
        // The folder nearest the home that lets others in is the one named, not the ones inside it.
        {"open folders on the way and below",
         [&] {
             QDir().mkpath(dir + QStringLiteral("/bin"));
             for (const QString &f : {home + QStringLiteral("/apps"), dir, dir + QStringLiteral("/bin")})
                 setMode(f, 0777);
         },
         dir,
         home
             + QStringLiteral(
                 "/apps can be written by other accounts, which could replace the Vantle Daemon there. Make it a folder "
                 "of this account alone (chmod go-w).")},
        {"a relative folder", [] {}, QStringLiteral("apps/vantled"),
         QStringLiteral("The folder for the Vantle Daemon is not an absolute path.")},
    };
    for (const auto &row : cases) {
        QDir(home).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(home));
        setMode(home, 0700);
        row.arrange();
        const ShellRun run = check(home, row.folder);
        EXPECT_NE(run.status, 0) << row.name;
        EXPECT_EQ(run.err.toStdString(), row.message.toStdString()) << row.name;
        EXPECT_TRUE(run.out.isEmpty()) << row.name;
    }
}

TEST(InstallFolderCheck, AFolderNamedLikeShellTextIsMadeForThisAccountAloneUnderAnyUmask)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString home = scratch.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    setMode(home, 0700);
    const QString dir = home + QStringLiteral("/it's $(touch made) `touch made` -x/.vantled");
    const ShellRun run = check(home, dir, QStringLiteral("000"));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, dir + QStringLiteral("/bin"));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("made")));
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/made")));
    for (const QString &made : {dir.section(QLatin1Char('/'), 0, -2), dir, dir + QStringLiteral("/bin")}) {
        struct stat info {};
        ASSERT_EQ(::stat(made.toUtf8().constData(), &info), 0) << made.toStdString();
        EXPECT_EQ(info.st_mode & 0077, 0u) << made.toStdString();
    }
    // Checked again, the folders it made pass.
    EXPECT_EQ(check(home, dir).status, 0);
}
