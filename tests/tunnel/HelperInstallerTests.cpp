// Reading the installed helper's file capability: CAP_NET_ADMIN, permitted and effective, and
// nothing less; installing as root where neither pkexec nor sudo is there; a package's own helper
// taken as the installed one, given its capability in place and never copied.

#include "tunnel/HelperInstaller.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace tunnel_test {
namespace {

TEST(HelperInstaller, ReadsTheHelpersFileCapability)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("vantle-tunnel"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), program));
    EXPECT_FALSE(HelperInstaller::hasNetAdmin(program));
    const auto setcap = [&](const char *caps) {
        return QProcess::execute(QStringLiteral("setcap"), {QString::fromLatin1(caps), program}) == 0;
    };
    if (!setcap("cap_net_admin+ep"))
        GTEST_SKIP() << "setcap cannot give file capabilities here (needs root and a file system with them)";
    EXPECT_TRUE(HelperInstaller::hasNetAdmin(program));
    ASSERT_TRUE(setcap("cap_net_admin+p"));
    EXPECT_FALSE(HelperInstaller::hasNetAdmin(program)) << "permitted but not effective";
    ASSERT_TRUE(setcap("cap_net_raw+ep"));
    EXPECT_FALSE(HelperInstaller::hasNetAdmin(program));
}

TEST(HelperInstaller, InstallsDirectlyWhenRunAsRootWithoutPkexecOrSudo)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "installing for itself needs root";
    QTemporaryDir dir;
    // A PATH with the two tools the install runs and neither pkexec nor sudo.
    const QString bin = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    for (const char *tool : {"install", "setcap"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(tool), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin"), QStringLiteral("/bin")});
        if (found.isEmpty())
            GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(QFile::link(found, bin + u'/' + QString::fromLatin1(tool)));
    }
    const QString copy = dir.filePath(QStringLiteral("vantle-tunnel"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), copy));
    const QString target = dir.filePath(QStringLiteral("libexec/vantle/vantle-tunnel"));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8());
    qputenv("VANTLE_TUNNEL_PROGRAM", copy.toUtf8());
    qputenv("VANTLE_TUNNEL_INSTALLED", target.toUtf8());
    HelperInstaller installer;
    const auto outcome = testing_support::wait(installer.install({}));
    qputenv("PATH", path);
    qunsetenv("VANTLE_TUNNEL_PROGRAM");
    qunsetenv("VANTLE_TUNNEL_INSTALLED");
    if (outcome.kind == HelperInstall::Outcome::Kind::failed && outcome.detail.contains(QStringLiteral("setcap")))
        GTEST_SKIP() << "no file capabilities on this file system: " << outcome.detail.toStdString();
    ASSERT_EQ(int(outcome.kind), int(HelperInstall::Outcome::Kind::installed)) << outcome.detail.toStdString();
    EXPECT_TRUE(installer.installed());
    EXPECT_EQ(QFileInfo(target).ownerId(), 0u);
    EXPECT_TRUE(HelperInstaller::hasNetAdmin(target));
}

ProgramPlaces::Places placesIn(const QString &folder, bool installed)
{
    return {.installed = installed, .app = folder + QStringLiteral("/vantle"), .helpers = folder, .modules = folder,
            .data = folder + QStringLiteral("/share/vantle")};
}

TEST(HelperInstaller, APackagesHelperIsTheInstalledOneAndABuildsIsCopied)
{
    const HelperInstaller packaged(placesIn(QStringLiteral("/usr/libexec/vantle"), true));
    EXPECT_EQ(packaged.appCopy(), QStringLiteral("/usr/libexec/vantle/vantle-tunnel"));
    EXPECT_EQ(packaged.installedPath(), packaged.appCopy());
    EXPECT_EQ(packaged.manualCommand(), QStringLiteral("sudo setcap cap_net_admin+ep '/usr/libexec/vantle/vantle-tunnel'"));

    const HelperInstaller built(placesIn(QStringLiteral("/home/me/vantle/build"), false));
    EXPECT_EQ(built.appCopy(), QStringLiteral("/home/me/vantle/build/vantle-tunnel"));
    EXPECT_EQ(built.installedPath(), QStringLiteral("/usr/local/libexec/vantle/vantle-tunnel"));
    EXPECT_TRUE(built.manualCommand().startsWith(QStringLiteral("sudo install -D -o root -g root -m 0755 '/home/me/vantle/build/vantle-tunnel' ")));
}

TEST(HelperInstaller, GivesAPackagesHelperItsCapabilityInPlace)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a capability needs root";
    QTemporaryDir dir;
    const QString helpers = dir.filePath(QStringLiteral("libexec/vantle"));
    ASSERT_TRUE(QDir().mkpath(helpers));
    ASSERT_EQ(QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("0755"), helpers, dir.path(),
                                                          dir.filePath(QStringLiteral("libexec"))}), 0);
    const QString program = helpers + QStringLiteral("/vantle-tunnel");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), program));
    const auto inode = [&] {
        struct stat info {};
        return stat(QFile::encodeName(program).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    const ino_t before = inode();
    HelperInstaller installer(placesIn(helpers, true));
    EXPECT_FALSE(installer.installed()) << "no capability yet";
    const auto outcome = testing_support::wait(installer.install({}));
    if (outcome.kind == HelperInstall::Outcome::Kind::failed && outcome.detail.contains(QStringLiteral("setcap")))
        GTEST_SKIP() << "no file capabilities on this file system: " << outcome.detail.toStdString();
    ASSERT_EQ(int(outcome.kind), int(HelperInstall::Outcome::Kind::installed)) << outcome.detail.toStdString();
    EXPECT_TRUE(installer.installed());
    EXPECT_TRUE(HelperInstaller::hasNetAdmin(program));
    // The same file, never copied over itself.
    EXPECT_EQ(inode(), before);
}

} // namespace
} // namespace tunnel_test
