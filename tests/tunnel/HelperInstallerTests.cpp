// Reading the installed helper's file capability: CAP_NET_ADMIN, permitted and effective, and
// nothing less; installing as root where neither pkexec nor sudo is there; a package's own helper
// taken as the installed one, given its capability in place and never copied.

#include "tunnel/HelperInstaller.h"
#include "core/Defaults.h"
#include "tunnel/MacVPNApproval.h"

#include "core/tunnel/HelperOwner.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QProcess>
#include <QTemporaryDir>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tunnel_test {
namespace {

// The capability belongs to the file, so the test works on its own copy of an ordinary program,
// which is never run; a fresh copy starts with none.
TEST(HelperInstaller, ReadsTheHelpersFileCapability)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("vantle-tunnel"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), program));
    EXPECT_FALSE(HelperInstaller::hasNetAdmin(program));
    // True only for exit code 0. QProcess::execute gives a negative number when the program cannot
    // be started, so a machine without setcap ends in the skip below too.
    const auto setcap = [&](const char *caps) {
        return QProcess::execute(QStringLiteral("setcap"), {QString::fromLatin1(caps), program}) == 0;
    };
    if (!setcap("cap_net_admin+ep"))
        GTEST_SKIP() << "setcap cannot give file capabilities here (needs root and a file system with them)";
    EXPECT_TRUE(HelperInstaller::hasNetAdmin(program));
    // setcap replaces the whole set on the file, so nothing is left from the step before. From
    // here on a failing setcap is an error and no reason to skip, because it has just worked on
    // this same file.
    ASSERT_TRUE(setcap("cap_net_admin+p"));
    EXPECT_FALSE(HelperInstaller::hasNetAdmin(program)) << "permitted but not effective";
    // Another capability, permitted and effective, shows that the check looks at which capability
    // is there and not just at its flags.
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
    for (const char *tool : {"install", "setcap", "rm", "chown", "chmod", "mv"}) {
        // The folders are named outright because the PATH of the test run may lack the sbin ones,
        // where setcap and chown can live.
        const QString found = QStandardPaths::findExecutable(
            QString::fromLatin1(tool),
            {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin"), QStringLiteral("/bin")});
        if (found.isEmpty())
            GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(QFile::link(found, bin + u'/' + QString::fromLatin1(tool)));
    }
    const QString copy = dir.filePath(QStringLiteral("vantle-tunnel"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), copy));
    const QString target = dir.filePath(QStringLiteral("libexec/vantle/vantle-tunnel"));
    const QByteArray path = qgetenv("PATH");
    // The environment belongs to the whole process, so it is changed just before the installer is
    // made and put back as soon as the install has ended. That comes ahead of the checks, because
    // a skip or a failed ASSERT returns from the test and would leave the short PATH to the tests
    // after it.
    qputenv("PATH", bin.toUtf8());
    qputenv("VANTLE_TUNNEL_PROGRAM", copy.toUtf8());
    qputenv("VANTLE_TUNNEL_INSTALLED", target.toUtf8());
    HelperInstaller installer;
    const auto outcome = testing_support::wait(installer.install({}));
    qputenv("PATH", path);
    qunsetenv("VANTLE_TUNNEL_PROGRAM");
    qunsetenv("VANTLE_TUNNEL_INSTALLED");
    // Only a failure whose detail names setcap is put down to the file system. Any other failure
    // goes on to the ASSERT and fails the test with its detail.
    if (outcome.kind == HelperInstall::Outcome::Kind::failed && outcome.detail.contains(QStringLiteral("setcap")))
        GTEST_SKIP() << "no file capabilities on this file system: " << outcome.detail.toStdString();
    ASSERT_EQ(int(outcome.kind), int(HelperInstall::Outcome::Kind::installed)) << outcome.detail.toStdString();
    // Asked after the variables are gone, so the installer has to go by the places it took up
    // while they were set.
    EXPECT_TRUE(installer.installed());
    // Root's, runnable by root and the person's group only, and marked as this person's.
    const QFileInfo installed(target);
    EXPECT_EQ(installed.ownerId(), 0u);
    EXPECT_EQ(installed.groupId(), *HelperInstaller::groupFor({}));
    // The mask picks the rights that must be missing, and the result must be empty. Mode 0750
    // leaves nothing of it; 0755 would leave read and execute for others and fail.
    EXPECT_EQ(installed.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther | QFile::WriteGroup),
              QFile::Permissions());
    EXPECT_TRUE(installed.permissions() & QFile::ExeGroup);
    EXPECT_EQ(HelperOwner::readOwner(target), getuid());
    EXPECT_TRUE(HelperInstaller::hasNetAdmin(target));

    // Marked as someone else's, it is no install for this person.
    QFile owner(HelperOwner::ownerFile(target));
    ASSERT_TRUE(owner.open(QIODevice::WriteOnly | QIODevice::Truncate));
    owner.write("4242\n");
    owner.close();
    // Set again because a new installer is made for this check; without them it would look at
    // other places than the test's folder.
    qputenv("VANTLE_TUNNEL_PROGRAM", copy.toUtf8());
    qputenv("VANTLE_TUNNEL_INSTALLED", target.toUtf8());
    EXPECT_FALSE(HelperInstaller().installed());
    qunsetenv("VANTLE_TUNNEL_PROGRAM");
    qunsetenv("VANTLE_TUNNEL_INSTALLED");
}

TEST(HelperInstaller, TheWayTriedFirstAndTheOneAfterPkexecFoundNoAgent)
{
    using Way = HelperInstaller::Way;
    struct First {
        bool root, pkexec, sudo;
        std::optional<Way> way;
    };
    // Root goes first even when both tools are there, pkexec comes before sudo, and with none of
    // the three there is no way at all.
    const First firsts[] = {
        {true, true, true, Way::asRoot},
        {false, true, true, Way::pkexec},
        {false, false, true, Way::sudo},
        {false, false, false, std::nullopt},
    };
    for (const auto &c : firsts)
        EXPECT_EQ(HelperInstaller::firstWay(c.root, c.pkexec, c.sudo), c.way) << c.root << c.pkexec << c.sudo;

    const QString noAgent = QStringLiteral("Error executing command as another user: No authentication agent found.");
    // A second way exists in one case: pkexec ended for want of an agent and sudo is there. A no
    // from the person must not lead to another question through sudo.
    EXPECT_EQ(HelperInstaller::nextWay(Way::pkexec, noAgent, true), Way::sudo);
    EXPECT_EQ(HelperInstaller::nextWay(Way::pkexec, noAgent, false), std::nullopt) << "no sudo to fall back on";
    EXPECT_EQ(HelperInstaller::nextWay(Way::pkexec, QStringLiteral("Request dismissed"), true), std::nullopt)
        << "the person said no: that stands";
    // sudo wanting a password changes no way either; outcomeOf() turns that same text into
    // needsPassword, and the password is then asked for.
    EXPECT_EQ(HelperInstaller::nextWay(Way::sudo, QStringLiteral("sudo: a password is required"), true), std::nullopt);
}

TEST(HelperInstaller, WhatEachWaysEndComesTo)
{
    using Kind = HelperInstall::Outcome::Kind;
    using Way = HelperInstaller::Way;
    struct Case {
        Way way;
        int code;
        const char *output;
        Kind kind;
        const char *detail;
    };
    // The exit code alone does not decide: pkexec's 127 is a dismissal with one text and a failure
    // with another. For a plain failure the detail is the last line of the output, so two lines
    // ending in "setcap: failed" give just that. With no output it is the exit code, as in "exit
    // code 2", and for -1 a fixed text.
    const Case cases[] = {
        {Way::pkexec, 0, "", Kind::installed, ""},
        {Way::pkexec, 126, "Error executing command as another user: Request dismissed", Kind::dismissed, ""},
        {Way::pkexec, 127, "Error executing command as another user: Not authorized", Kind::dismissed, ""},
        {Way::pkexec, 127, "Error executing command as another user: No authentication agent found.", Kind::failed,
         "no authentication agent runs here to ask for your password."},
        {Way::sudo, 1, "sudo: a password is required", Kind::needsPassword, "sudo asks for your password."},
        {Way::sudoPassword, 1, "Sorry, try again.\nsudo: no password was provided\nsudo: 1 incorrect password attempt",
         Kind::wrongPassword, ""},
        {Way::sudoPassword, 1, "me is not in the sudoers file.", Kind::failed, "me is not in the sudoers file."},
        {Way::asRoot, 1, "install: cannot stat 'x'\nsetcap: failed", Kind::failed, "setcap: failed"},
        {Way::asRoot, 2, "", Kind::failed, "exit code 2"},
        {Way::sudoPassword, -1, "", Kind::failed, "the install was ended"},
    };
    for (const Case &c : cases) {
        const auto outcome = HelperInstaller::outcomeOf(c.way, c.code, QString::fromLatin1(c.output));
        EXPECT_EQ(int(outcome.kind), int(c.kind)) << int(c.way) << " " << c.output;
        EXPECT_EQ(outcome.detail, QString::fromLatin1(c.detail)) << int(c.way) << " " << c.output;
    }
}

// A stand-in sudo on PATH: it takes the options the install gives it, reads one line from its
// input as the password, keeps its command line, and runs the command when the line is "right".
const char *standInSudo = R"(#!/bin/sh
printf '%s\n' "$*" > "$(dirname "$0")/argv"
while [ "$#" -gt 0 ]; do case "$1" in -S|-k|-n) shift;; -p) shift 2;; *) break;; esac; done
IFS= read -r typed || typed=""
if [ "$typed" != "right" ]; then echo "Sorry, try again." >&2; echo "sudo: 1 incorrect password attempt" >&2; exit 1; fi
exec "$@" </dev/null
)";

TEST(HelperInstaller, APasswordGoesToSudoOnItsInputAndAWrongOneIsSaidSo)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the install the stand-in sudo runs needs root";
    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    for (const char *tool : {"install", "setcap", "rm", "chown", "chmod", "mv", "dirname", "printf"}) {
        const QString found = QStandardPaths::findExecutable(
            QString::fromLatin1(tool),
            {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin"), QStringLiteral("/bin")});
        if (found.isEmpty())
            GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(QFile::link(found, bin + u'/' + QString::fromLatin1(tool)));
    }
    {
        QFile sudo(bin + QStringLiteral("/sudo"));
        ASSERT_TRUE(sudo.open(QIODevice::WriteOnly));
        sudo.write(standInSudo);
        // Closed before it is run, since Linux refuses to execute a file that is still open for
        // writing. It needs the read right beside the execute one because the shell opens the
        // script by its path.
        sudo.close();
        ASSERT_TRUE(sudo.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
    }
    const QString copy = dir.filePath(QStringLiteral("vantle-tunnel"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), copy));
    const QString target = dir.filePath(QStringLiteral("libexec/vantle/vantle-tunnel"));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8());
    qputenv("VANTLE_TUNNEL_PROGRAM", copy.toUtf8());
    qputenv("VANTLE_TUNNEL_INSTALLED", target.toUtf8());
    HelperInstaller installer;
    const auto wrong = testing_support::wait(installer.installWithPassword(QByteArrayLiteral("wrong")));
    const auto right = testing_support::wait(installer.installWithPassword(QByteArrayLiteral("right")));
    qputenv("PATH", path);
    qunsetenv("VANTLE_TUNNEL_PROGRAM");
    qunsetenv("VANTLE_TUNNEL_INSTALLED");

    // Checked ahead of the skip, because a wrong password never gets as far as setcap and must be
    // told apart on any file system.
    EXPECT_EQ(int(wrong.kind), int(HelperInstall::Outcome::Kind::wrongPassword)) << wrong.detail.toStdString();
    if (right.kind == HelperInstall::Outcome::Kind::failed && right.detail.contains(QStringLiteral("setcap")))
        GTEST_SKIP() << "no file capabilities on this file system: " << right.detail.toStdString();
    ASSERT_EQ(int(right.kind), int(HelperInstall::Outcome::Kind::installed)) << right.detail.toStdString();
    EXPECT_EQ(HelperOwner::readOwner(target), getuid());
    QFile argv(bin + QStringLiteral("/argv"));
    ASSERT_TRUE(argv.open(QIODevice::ReadOnly));
    const QByteArray line = argv.readAll();
    // -S has sudo read the password from its input, and -k has it ignore a remembered one, so that
    // the typed password is really tested. The prompt after -p is empty, and joined with spaces it
    // shows as two spaces in a row.
    EXPECT_TRUE(line.startsWith("-S -k -p  /bin/sh -c ")) << line.toStdString();
    EXPECT_FALSE(line.contains("right")) << "the password is never on the command line";
}

TEST(HelperInstaller, GroupIsTheNamedOneOrThePersonsOwn)
{
    // A group may be given by name or by number. A name that is not found gives no group at all;
    // it does not fall back on the person's own.
    EXPECT_EQ(HelperInstaller::groupFor(QStringLiteral("root")), 0u);
    EXPECT_EQ(HelperInstaller::groupFor(QStringLiteral("0")), 0u);
    EXPECT_EQ(HelperInstaller::groupFor(QStringLiteral("no-such-group-here")), std::nullopt);
    const auto own = HelperInstaller::groupFor({});
    ASSERT_TRUE(own);
    // With no name given, the answer depends on the machine: the person's own group or netdev. The
    // test accepts both, and looks the name up only when the number is not the person's own.
    EXPECT_TRUE(*own == getgid() || QString::fromLocal8Bit(getgrgid(gid_t(*own))->gr_name) == u"netdev");
}

// Builds the places from a folder name without touching the disk, so tests can use paths that do
// not exist. The installed flag is what tells a package's folder from a build's; the paths are
// laid out alike for both.
ProgramPlaces::Places placesIn(const QString &folder, bool installed)
{
    return {.installed = installed,
            .app = folder + QStringLiteral("/vantle"),
            .helpers = folder,
            .modules = folder,
            .data = folder + QStringLiteral("/share/vantle")};
}

TEST(HelperInstaller, APackagesHelperIsTheInstalledOneAndABuildsIsCopied)
{
    const HelperInstaller packaged(placesIn(QStringLiteral("/usr/libexec/vantle"), true));
    EXPECT_EQ(packaged.appCopy(), QStringLiteral("/usr/libexec/vantle/vantle-tunnel"));
    // For a package the source and the target are one and the same file, which is why the command
    // below must not contain a copy.
    EXPECT_EQ(packaged.installedPath(), packaged.appCopy());
    // A package's copy is never copied again: it is only made this person's and given the capability.
    const QString inPlace = packaged.manualCommand();
    EXPECT_TRUE(inPlace.startsWith(QStringLiteral("sudo chown root:"))) << inPlace.toStdString();
    EXPECT_FALSE(inPlace.contains(QStringLiteral("install -D")));
    EXPECT_TRUE(inPlace.contains(QStringLiteral("sudo chmod 0750 '/usr/libexec/vantle/vantle-tunnel'")));
    EXPECT_TRUE(inPlace.contains(QStringLiteral("sudo tee '/usr/libexec/vantle/vantle-tunnel.owner'")));
    // setcap has to stay the last step: Linux drops a file's capabilities when its owner changes,
    // so a chown after it would undo it.
    EXPECT_TRUE(inPlace.endsWith(QStringLiteral("sudo setcap cap_net_admin+ep '/usr/libexec/vantle/vantle-tunnel'")));

    const HelperInstaller built(placesIn(QStringLiteral("/home/me/vantle/build"), false));
    EXPECT_EQ(built.appCopy(), QStringLiteral("/home/me/vantle/build/vantle-tunnel"));
    // For a build the target does not depend on the build folder. The command begins with install
    // -D, which makes the missing folders and sets owner, group and mode along with the copy.
    EXPECT_EQ(built.installedPath(), QStringLiteral("/usr/local/libexec/vantle/vantle-tunnel"));
    EXPECT_TRUE(built.manualCommand().startsWith(QStringLiteral("sudo install -D -o root -g ")));
    EXPECT_TRUE(built.manualCommand().contains(QStringLiteral(" -m 0750 '/home/me/vantle/build/vantle-tunnel' ")));
}

TEST(HelperInstaller, TheGuideNamesTheFolderTheHelperIsIn)
{
    // The package's helper stays in the package's folder; a build folder's goes to /usr/local.
    const struct {
        ProgramPlaces::Places places;
        QString folder;
    } cases[] = {
        {placesIn(QStringLiteral("/usr/libexec/vantle"), true), QStringLiteral("/usr/libexec/vantle")},
        {placesIn(QStringLiteral("/home/me/vantle/build"), false), QStringLiteral("/usr/local/libexec/vantle")},
    };
    for (const auto &c : cases) {
        HelperInstaller installer(c.places);
        QTemporaryDir dir;
        Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        // The tunnel is given the installer and the defaults, so they are declared before it and
        // destroyed after it.
        DirectTunnel tunnel(installer, defaults);
        EXPECT_EQ(tunnel.installedFolder(), c.folder);
        const auto steps = MacVPNApproval::steps(tunnel.manualCommand(), tunnel.installedFolder());
        // An ASSERT, because the next line indexes the list; with fewer steps it would read past
        // the end.
        ASSERT_EQ(steps.size(), 4);
        EXPECT_TRUE(steps[1].text.startsWith(QStringLiteral("The helper in ") + c.folder + QStringLiteral(" gets one right")))
            << steps[1].text.toStdString();
    }
}

TEST(HelperInstaller, GivesAPackagesHelperItsCapabilityInPlace)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a capability needs root";
    QTemporaryDir dir;
    const QString helpers = dir.filePath(QStringLiteral("libexec/vantle"));
    ASSERT_TRUE(QDir().mkpath(helpers));
    // A temporary folder is open to its owner alone, and mkpath follows the umask. Setting 0755 on
    // each level gives the tree an ordinary package folder's rights whatever the umask is.
    ASSERT_EQ(QProcess::execute(QStringLiteral("chmod"),
                                {QStringLiteral("0755"), helpers, dir.path(), dir.filePath(QStringLiteral("libexec"))}),
              0);
    const QString program = helpers + QStringLiteral("/vantle-tunnel");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), program));
    // Gives the file's inode number, or 0 when stat fails. It is taken before the install, to be
    // compared with the number afterwards.
    const auto inode = [&] {
        struct stat info {};
        return stat(QFile::encodeName(program).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    const ino_t before = inode();
    // The places are handed in directly, so unlike the tests above this one needs no environment
    // variables and keeps the PATH as it is.
    HelperInstaller installer(placesIn(helpers, true));
    EXPECT_FALSE(installer.installed()) << "no capability yet";
    const auto outcome = testing_support::wait(installer.install({}));
    if (outcome.kind == HelperInstall::Outcome::Kind::failed && outcome.detail.contains(QStringLiteral("setcap")))
        GTEST_SKIP() << "no file capabilities on this file system: " << outcome.detail.toStdString();
    ASSERT_EQ(int(outcome.kind), int(HelperInstall::Outcome::Kind::installed)) << outcome.detail.toStdString();
    EXPECT_TRUE(installer.installed());
    EXPECT_TRUE(HelperInstaller::hasNetAdmin(program));
    // The same file, never copied over itself, made this person's: closed to others, with its
    // owner file beside it.
    EXPECT_EQ(inode(), before);
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(program).constData(), &info), 0);
    // st_mode also holds the file type, so the mask keeps just the nine permission bits: 0100750
    // for a regular file becomes 0750.
    EXPECT_EQ(info.st_mode & 0777, 0750u);
    EXPECT_EQ(HelperOwner::readOwner(program), std::optional<uint>(getuid()));
}

} // namespace
} // namespace tunnel_test
