// The set-up planner, from server probes recorded on the kinds of servers set-up meets.

#include "core/setup/AgentPackages.h"
#include "core/setup/NpmFailure.h"
#include "core/setup/ServerProbe.h"
#include "core/setup/SetupPlanner.h"
#include "core/ssh/DaemonStart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The common part of a probe: a user with a home, the daemon folder and free space.
QByteArray probeText(const QByteArray &specific)
{
    return "kernel=Linux\nmachine=x86_64\nuser=ann\nuid=1000\nhome=/home/ann\ndir=/home/ann/.vantled\n"
           "unit_path=/home/ann/.config/systemd/user/vantled.service\nfree_kib=50000000\n"
        + specific;
}

QStringList ids(const SetupPlan &plan)
{
    QStringList out;
    for (const SetupStep &s : plan.steps)
        out << s.id + (s.admin ? QStringLiteral("*") : QString());
    return out;
}

QStringList issueKinds(const SetupPlan &plan)
{
    QStringList out;
    for (const SetupIssue &i : plan.issues)
        out << i.kind;
    return out;
}

struct PlanCase {
    const char *name;
    QByteArray probe;
    QStringList agents;
    QStringList steps; // ids, "*" marking Admin steps
    QString sudo;
    QStringList issues;
};

class PlannerTable : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlannerTable, PlansTheStepsTheServerNeeds)
{
    const PlanCase &c = GetParam();
    const SetupPlan plan = SetupPlanner::plan(ServerProbe::parse(probeText(c.probe)), c.agents, QStringLiteral("0.2.0"),
                                              QStringLiteral("ab12"));
    EXPECT_EQ(ids(plan), c.steps);
    EXPECT_EQ(plan.sudo, c.sudo);
    EXPECT_EQ(issueKinds(plan), c.issues);
}

const QByteArray systemdBits = "has=systemctl\nhas=loginctl\nuser_manager=1\nlinger=no\n";

INSTANTIATE_TEST_SUITE_P(
    RecordedServers, PlannerTable,
    ::testing::Values(
        // Debian with nothing but sshd: packages from apt, the daemon, its service, lingering, the agent.
        PlanCase{"debian",
                 "os_id=debian\nos_name=Debian GNU/Linux 12 (bookworm)\npm=apt-get\nhas=sudo\nsudo=password\n" + systemdBits,
                 {"claude"},
                 {"node*", "git*", "bubblewrap*", "daemon", "logon_task", "linger*", "claude"},
                 "password",
                 {}},
        // Ubuntu 22.04 with git and node already there.
        PlanCase{"ubuntu",
                 "os_id=ubuntu\nos_name=Ubuntu 22.04.4 LTS\npm=apt-get\nhas=sudo\nsudo=password\nhas=git\nhas=npm\nhas=node\n"
                 "has=bwrap\n"
                     + systemdBits,
                 {"claude", "codex"},
                 {"daemon", "logon_task", "linger*", "claude", "codex"},
                 "password",
                 {}},
        // Fedora with passwordless sudo, lingering already on and the service in place.
        PlanCase{"fedora",
                 "os_id=fedora\npm=dnf\nhas=sudo\nsudo=nopasswd\nhas=systemctl\nhas=loginctl\nuser_manager=1\nlinger=yes\n"
                 "unit_file=1\nunit_enabled=1\ndaemon_sha256=AB12\nhas=npm\nhas=git\nhas=bwrap\n",
                 {"claude"},
                 {"claude"},
                 "nopasswd",
                 {}},
        // Arch, logged in as root: nothing needs sudo.
        PlanCase{
            "arch", "os_id=arch\npm=pacman\n" + systemdBits + "uid=0\n", {}, {"daemon", "logon_task", "linger*"}, "root", {}},
        // Alpine in a container: no systemd user manager, so no service and no lingering.
        PlanCase{"alpine",
                 "os_id=alpine\npm=apk\ncontainer=1\nhas=sudo\nsudo=nopasswd\n",
                 {"opencode"},
                 {"node*", "git*", "bubblewrap*", "daemon", "opencode"},
                 "nopasswd",
                 {"container"}},
        // No sudo on the server: the Admin steps stay in the plan for an administrator.
        PlanCase{"no sudo",
                 "os_id=debian\npm=apt-get\nhas=npm\n" + systemdBits,
                 {"claude"},
                 {"git*", "bubblewrap*", "daemon", "logon_task", "linger*", "claude"},
                 "none",
                 {}},
        // An older daemon is replaced; the agent already installed at its pinned version is left alone.
        PlanCase{"update",
                 "os_id=debian\npm=apt-get\nhas=npm\nhas=git\nhas=bwrap\nhas=sudo\nsudo=nopasswd\ndaemon_sha256=ffff\n"
                 "agent=claude @zed-industries/claude-code-acp@0.16.2\n"
                     + systemdBits + "unit_file=1\nunit_enabled=1\n",
                 {"claude"},
                 {"daemon", "linger*"},
                 "nopasswd",
                 {}},
        // A second Set Up: an agent the daemon has since updated in the shared prefix stays as it is;
        // only the one not there yet is installed.
        PlanCase{"again",
                 "os_id=debian\npm=apt-get\nhas=npm\nhas=git\nhas=bwrap\ndaemon_sha256=AB12\n"
                 "agent=claude @zed-industries/claude-code-acp@0.17.0\n"
                     + systemdBits + "linger=yes\nunit_file=1\nunit_enabled=1\n",
                 {"claude", "codex"},
                 {"codex"},
                 "none",
                 {}},
        // A full disk and no known package manager; a login without a user manager outside a container.
        PlanCase{"full disk",
                 "os_id=gentoo\nfree_kib=10240\nhas=sudo\nsudo=password\n",
                 {"claude"},
                 {"daemon", "claude"},
                 "password",
                 {"disk", "packages", "sandbox", "service"}},
        // As root with no package manager, so no sandbox: Claude won't run, Codex and opencode do.
        PlanCase{"root without a sandbox",
                 "os_id=gentoo\nuid=0\n",
                 {"claude", "codex"},
                 {"daemon", "claude", "codex"},
                 "root",
                 {"packages", "sandbox", "root", "service"}},
        PlanCase{"root, codex only",
                 "os_id=gentoo\nuid=0\n",
                 {"codex", "opencode"},
                 {"daemon", "codex", "opencode"},
                 "root",
                 {"packages", "sandbox", "service"}},
        // As root where bubblewrap is installed with the rest: Claude runs in the sandbox.
        PlanCase{"root with a sandbox",
                 "os_id=debian\npm=apt-get\nuid=0\n" + systemdBits,
                 {"claude"},
                 {"node*", "git*", "bubblewrap*", "daemon", "logon_task", "linger*", "claude"},
                 "root",
                 {}},
        // Not Linux: nothing to do but say so.
        PlanCase{"freebsd", "kernel=FreeBSD\n", {"claude"}, {}, "none", {"system"}}),
    [](const ::testing::TestParamInfo<PlanCase> &info) {
        std::string name = info.param.name;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(SetupPlanner, AdminCommandsRunThroughSudoExceptAsRootAndQuoteWhatTheServerSays)
{
    ServerProbe probe = ServerProbe::parse(probeText("pm=apt-get\nhas=sudo\nsudo=password\n" + systemdBits + "user=o'brien\n"));
    SetupPlan plan = SetupPlanner::plan(probe, {QStringLiteral("claude")}, std::nullopt, std::nullopt);
    ASSERT_NE(plan.step(QStringLiteral("node")), nullptr);
    EXPECT_EQ(
        plan.step(QStringLiteral("node"))->command,
        QStringLiteral("sudo sh -c 'apt-get update -q && env DEBIAN_FRONTEND=noninteractive apt-get install -y -q nodejs npm'"));
    EXPECT_EQ(plan.step(QStringLiteral("linger"))->command, QStringLiteral("sudo loginctl enable-linger 'o'\\''brien'"));
    // The agent comes from npm at its pinned version, into the daemon's shared prefix.
    const QString agent = plan.step(QStringLiteral("claude"))->command;
    EXPECT_TRUE(agent.contains(QStringLiteral("cd '/home/ann/.vantled/agents' && "))) << agent.toStdString();
    EXPECT_FALSE(agent.contains(QStringLiteral("--prefix"))) << agent.toStdString();
    EXPECT_TRUE(agent.contains(QStringLiteral("'@zed-industries/claude-code-acp@0.16.2'"))) << agent.toStdString();
    EXPECT_FALSE(agent.contains(QStringLiteral("curl"))) << agent.toStdString();

    probe.root = true;
    plan = SetupPlanner::plan(probe, {QStringLiteral("claude")}, std::nullopt, std::nullopt);
    EXPECT_EQ(plan.step(QStringLiteral("git"))->command,
              QStringLiteral("apt-get update -q && env DEBIAN_FRONTEND=noninteractive apt-get install -y -q git"));
}

TEST(SetupPlanner, AsRootWithoutASandboxTheAgentsThatNeedOneAreNamed)
{
    const SetupPlan plan = SetupPlanner::plan(ServerProbe::parse(probeText("os_id=gentoo\nuid=0\n")),
                                              {QStringLiteral("codex"), QStringLiteral("claude")}, std::nullopt, std::nullopt);
    EXPECT_EQ(plan.rootRefusers, QStringList{QStringLiteral("Claude")});
    const auto root = std::find_if(plan.issues.begin(), plan.issues.end(),
                                   [](const SetupIssue &i) { return i.kind == QLatin1String("root"); });
    ASSERT_NE(root, plan.issues.end());
    EXPECT_EQ(
        root->text,
        QStringLiteral("Claude won't run as root outside the agent sandbox, and bubblewrap can't be installed on this server."));
    // An ordinary login needs nothing of the kind.
    EXPECT_TRUE(SetupPlanner::plan(ServerProbe::parse(probeText("os_id=gentoo\n")), {QStringLiteral("claude")}, std::nullopt,
                                   std::nullopt)
                    .rootRefusers.isEmpty());
}

TEST(SetupPlanner, TheDaemonIsCheckedAgainstItsReleaseBeforeItTakesThePlace)
{
    const ServerProbe probe = ServerProbe::parse(probeText(systemdBits));
    const QString command = SetupPlanner::stepCommand(probe, QStringLiteral("daemon"), QStringLiteral("ab12"));
    const int check = command.indexOf(QLatin1String("sha256sum -c"));
    const int move = command.indexOf(QLatin1String("mv -f vantled.upload vantled"));
    ASSERT_GE(check, 0);
    EXPECT_GT(move, check);
    EXPECT_TRUE(command.contains(QLatin1String("'ab12'")));
    // Without a service manager the daemon is started detached.
    EXPECT_TRUE(command.endsWith(QLatin1String("./vantled start; }"))) << command.toStdString();
    // With its service enabled, the service is restarted instead.
    const ServerProbe served = ServerProbe::parse(probeText(systemdBits + "unit_file=1\nunit_enabled=1\n"));
    EXPECT_TRUE(SetupPlanner::stepCommand(served, QStringLiteral("daemon"), QStringLiteral("ab12"))
                    .endsWith(QLatin1String("systemctl --user restart vantled.service")));
}

TEST(SetupPlanner, TheRemovalPlanListsWhatSetUpInstalled)
{
    const ServerProbe probe = ServerProbe::parse(
        probeText(systemdBits
                  + "linger=yes\nunit_file=1\ndaemon_sha256=ab\nhas=sudo\nsudo=password\n"
                    "agent=codex @zed-industries/codex-acp@0.17.0\n"
                    "agent=gemini gemini-acp@1.0.0\n"));
    const SetupPlan plan = SetupPlanner::removalPlan(probe);
    // An agent Set Up doesn't know is not its to remove.
    EXPECT_EQ(ids(plan), (QStringList{"codex", "logon_task", "linger*", "daemon"}));
    EXPECT_EQ(plan.step(QStringLiteral("codex"))->command,
              QStringLiteral("cd '/home/ann/.vantled/agents' && npm uninstall --no-audit --no-fund '@zed-industries/codex-acp'"));
    EXPECT_TRUE(SetupPlanner::removalPlan(ServerProbe::parse(probeText(""))).steps.isEmpty());
}

// The agent step run by this machine's sh and npm, from a local package: the program lands in the
// private folder, and npm still reads the machine's settings (here one that keeps it from writing
// a lock file), which `--prefix` would have made it look for inside the folder.
TEST(SetupScripts, TheAgentStepInstallsIntoThePrivateFolderWithTheMachinesNpmSettings)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir root(folder.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("package")) && root.mkpath(QStringLiteral("machine/etc"))
                && root.mkpath(QStringLiteral("home")));
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(root.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(QStringLiteral("package/package.json"),
          R"({"name":"vantle-scripted-agent","version":"1.0.0","bin":{"vantle-scripted-agent":"agent.js"}})");
    write(QStringLiteral("package/agent.js"), "#!/usr/bin/env node\n");
    write(QStringLiteral("machine/etc/npmrc"), "package-lock=false\n");
    QProcess tar;
    tar.setWorkingDirectory(folder.path());
    tar.start(QStringLiteral("tar"), {QStringLiteral("czf"), QStringLiteral("agent.tgz"), QStringLiteral("package")});
    ASSERT_TRUE(tar.waitForFinished());
    AgentPackages::replace({AgentPackage{QStringLiteral("claude"), QStringLiteral("Claude"),
                                         root.filePath(QStringLiteral("agent.tgz")), QStringLiteral("vantle-scripted-agent")}});
    const QString home = root.filePath(QStringLiteral("home"));
    const ServerProbe probe = ServerProbe::parse("kernel=Linux\nmachine=x86_64\nuser=ann\nuid=1000\nhome=" + home.toUtf8()
                                                 + "\ndir=" + home.toUtf8()
                                                 + "/.vantled\nfree_kib=50000000\nhas=npm\nhas=node\n");
    const QString command = SetupPlanner::stepCommand(probe, QStringLiteral("claude"), QString());
    AgentPackages::replace({});
    ASSERT_FALSE(command.isEmpty());

    QProcess sh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("PREFIX"), root.filePath(QStringLiteral("machine")));    // where npm finds the machine's settings
    env.insert(QStringLiteral("npm_config_offline"), QStringLiteral("true"));          // nothing from the network,
    env.insert(QStringLiteral("npm_config_update_notifier"), QStringLiteral("false")); // not even a look for a newer npm
    env.insert(QStringLiteral("npm_config_audit"), QStringLiteral("false"));
    env.insert(QStringLiteral("npm_config_cache"), root.filePath(QStringLiteral("cache")));
    sh.setProcessEnvironment(env);
    sh.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    ASSERT_TRUE(sh.waitForFinished(120000));
    ASSERT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
    const QString agents = home + QStringLiteral("/.vantled/agents");
    EXPECT_TRUE(QFile::exists(agents + QStringLiteral("/node_modules/.bin/vantle-scripted-agent")));
    EXPECT_FALSE(QFile::exists(agents + QStringLiteral("/package-lock.json")));
    EXPECT_FALSE(QFile::exists(agents + QStringLiteral("/etc")));
}

TEST(NpmFailure, NpmsManyLinesBecomeOneWithItsCause)
{
    const struct {
        const char *output;
        std::optional<QString> line;
    } cases[] = {
        {"npm error code SELF_SIGNED_CERT_IN_CHAIN\n"
         "npm error errno SELF_SIGNED_CERT_IN_CHAIN\n"
         "npm error request to https://registry.npmjs.org/x failed, reason: self-signed certificate in certificate chain\n"
         "npm error A complete log of this run can be found in: /home/ann/.npm/_logs/x-debug-0.log\n",
         QStringLiteral("npm couldn't install it: request to https://registry.npmjs.org/x failed, reason: self-signed "
                        "certificate in certificate chain (SELF_SIGNED_CERT_IN_CHAIN)")},
        {"npm ERR! code E404\nnpm ERR! 404 Not Found - GET https://registry.npmjs.org/nope - Not found\nnpm ERR! 404\n",
         QStringLiteral("npm couldn't install it: 404 Not Found - GET https://registry.npmjs.org/nope - Not found (E404)")},
        {"npm error code ENOSPC\nnpm error A complete log of this run can be found in: /x.log\n",
         QStringLiteral("npm couldn't install it: ENOSPC")},
        {"sh: 1: npm: not found\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(npmFailureLine(QString::fromUtf8(c.output)), c.line) << c.output;
}

// The scripts are real shell: this machine's sh runs the probe, and its answer reads back.
TEST(SetupScripts, TheProbeRunsOnThisMachineAndReadsBack)
{
    QProcess sh;
    sh.start(QStringLiteral("sh"), {QStringLiteral("-s")});
    ASSERT_TRUE(sh.waitForStarted());
    sh.write(ServerProbe::script());
    sh.closeWriteChannel();
    ASSERT_TRUE(sh.waitForFinished(30000));
    EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
    const ServerProbe probe = ServerProbe::parse(sh.readAllStandardOutput());
    EXPECT_EQ(probe.kernel, QStringLiteral("Linux"));
    EXPECT_FALSE(probe.user.isEmpty());
    EXPECT_FALSE(probe.daemonFolder.isEmpty());
    EXPECT_TRUE(probe.freeKiB.has_value());

    // An agent program in the shared prefix is seen, with the version its package gives; one
    // in a folder of its own under the prefix is not.
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("agents/node_modules/@zed-industries/codex-acp"));
    QDir(home.path()).mkpath(QStringLiteral("agents/claude/node_modules/@zed-industries/claude-code-acp"));
    for (const QString &manifest : {QStringLiteral("agents/node_modules/@zed-industries/codex-acp/package.json"),
                                    QStringLiteral("agents/claude/node_modules/@zed-industries/claude-code-acp/package.json")}) {
        QFile file(home.filePath(manifest));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\n  \"name\": \"x\",\n  \"version\": \"0.17.1\",\n  \"bin\": {}\n}\n");
    }
    QProcess withAgents;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTLED_HOME"), home.path());
    withAgents.setProcessEnvironment(env);
    withAgents.start(QStringLiteral("sh"), {QStringLiteral("-s")});
    ASSERT_TRUE(withAgents.waitForStarted());
    withAgents.write(ServerProbe::script());
    withAgents.closeWriteChannel();
    ASSERT_TRUE(withAgents.waitForFinished(30000));
    const ServerProbe found = ServerProbe::parse(withAgents.readAllStandardOutput());
    EXPECT_EQ(found.agents,
              (QMap<QString, QString>{{QStringLiteral("codex"), QStringLiteral("@zed-industries/codex-acp@0.17.1")}}));

    QProcess check;
    check.start(QStringLiteral("sh"), {QStringLiteral("-n")});
    ASSERT_TRUE(check.waitForStarted());
    check.write(daemon_start::script());
    check.closeWriteChannel();
    ASSERT_TRUE(check.waitForFinished(10000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
}

} // namespace
