// Set Up against a real sshd on loopback: a whole run that installs vantled (carried as this
// build's own executable) and starts it, after which the connection reaches it; starting it again
// on connect once it stopped; removing it; and sudo refusing a wrong password.

#include "LiveConnectionFixture.h"

#include "core/setup/AgentPackages.h"
#include "core/setup/ServerSetup.h"
#include "core/setup/SetupRunner.h"
#include "core/ssh/SshSession.h"
#include "connection/SetupContext.h"
#include "servers/DaemonReleaseSource.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {
using live_connection::await;
using live_connection::describe;
using testing_support::eventually;
using testing_support::SshServer;
using testing_support::VantledProcess;
using Kind = ServerConnection::State::Kind;

// Gives the system and machine names as one line, for example "Linux x86_64": simplified() drops
// the line end. The loader is told that the test binary is for this platform.
QString thisPlatform()
{
    QProcess uname;
    uname.start(QStringLiteral("uname"), {QStringLiteral("-s"), QStringLiteral("-m")});
    uname.waitForFinished();
    return QString::fromUtf8(uname.readAllStandardOutput()).simplified();
}

// A scripted agent program packed as npm packs one, so that npm installs it without a network.
QString packScriptedAgent(const QTemporaryDir &folder)
{
    // An npm archive keeps its files under a folder named package.
    QDir(folder.path()).mkpath(QStringLiteral("package"));
    QFile manifest(folder.filePath(QStringLiteral("package/package.json")));
    manifest.open(QIODevice::WriteOnly);
    // The bin entry makes npm create node_modules/.bin/vantle-scripted-agent, the path the tests
    // look for.
    manifest.write(R"({"name":"vantle-scripted-agent","version":"1.0.0","bin":{"vantle-scripted-agent":"agent.js"}})");
    manifest.close();
    QFile agent(folder.filePath(QStringLiteral("package/agent.js")));
    agent.open(QIODevice::WriteOnly);
    agent.write("#!/usr/bin/env node\nprocess.stdin.pipe(process.stdout);\n");
    agent.close();
    QProcess tar;
    // Running tar inside the folder keeps the paths in the archive relative, starting with
    // package/.
    tar.setWorkingDirectory(folder.path());
    tar.start(QStringLiteral("tar"), {QStringLiteral("czf"), QStringLiteral("agent.tgz"), QStringLiteral("package")});
    tar.waitForFinished();
    // The archive lives in the caller's temporary folder and goes away with it, so that folder
    // must outlast every run that installs from this path.
    return folder.filePath(QStringLiteral("agent.tgz"));
}

// Keeps the order of the plan, which the removal test compares.
QStringList stepIDs(const SetupPlan &plan)
{
    QStringList out;
    for (const SetupStep &s : plan.steps)
        out << s.id;
    return out;
}

// Runs the real setup code against an sshd of its own, with the daemon and the agent packages
// supplied by the test. The release loader and the package list are set through static functions
// and outlive one test, so the constructor and destructor must stay paired.
class SetupRunTest : public ::testing::Test {
protected:
    ScopedManualClock time;
    SshServer sshd;
    testing_support::LiveConnectionApp app;

    SetupRunTest()
    {
        DaemonReleaseSource::setLoader(
            DaemonReleaseSource::fromFile(VantledProcess::binaryPath(), QStringLiteral("test"), {thisPlatform()}));
    }
    ~SetupRunTest() override
    {
        // Both get an empty value so that nothing carries over to the next test, such as a package
        // path in a deleted temporary folder. Members are destroyed only after this body, so
        // sshd's folders still exist for the stop below.
        DaemonReleaseSource::setLoader({});
        AgentPackages::replace({});
        // The daemon set-up started runs detached: it is stopped by its own pid file.
        vantled({QStringLiteral("stop")});
    }

    QString installed() const { return sshd.daemonHome() + QStringLiteral("/bin/vantled"); }
    // The installed daemon run as the server's logins run it.
    int vantled(const QStringList &arguments)
    {
        // Tests that installed nothing, or removed it again, reach this from the destructor; -1
        // tells this apart from a successful exit code of 0.
        if (!QFile::exists(installed()))
            return -1;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Home and socket are set explicitly so that stop and status reach the daemon of this test
        // and not one belonging to the person running it.
        env.insert(QStringLiteral("VANTLED_HOME"), sshd.daemonHome());
        env.insert(QStringLiteral("VANTLED_SOCKET"), sshd.daemonSocketPath());
        env.insert(QStringLiteral("HOME"), sshd.homeFolder());
        process.setProcessEnvironment(env);
        process.start(installed(), arguments);
        process.waitForFinished(20000);
        return process.exitCode();
    }
    // The key is authorized before the server is added, so the first connect can already log in.
    // Each call adds another server, so a test calls it once and keeps the reference.
    ServerConnection &server()
    {
        sshd.authorize(app.key().publicLine);
        return app.connection(app.addServer(QStringLiteral("fresh box"), sshd).id);
    }
    // Starts a connect and waits until it has settled. True means only that the attempt ended,
    // also when it found no daemon or failed, so callers check the state themselves. The task has
    // to be gone as well, or the next step could overlap with the old attempt.
    bool reconnect(ServerConnection &c)
    {
        c.reset();
        c.connect(false);
        return eventually([&] { return !c.state().is(Kind::connecting) && !c.connectTask; });
    }
};

TEST_F(SetupRunTest, ARunInstallsTheDaemonStartsItAndTheAppConnects)
{
    ServerConnection &c = server();
    ASSERT_TRUE(reconnect(c));
    // The starting point: SSH works, but no daemon answers yet.
    ASSERT_TRUE(c.state().is(Kind::noDaemon)) << describe(c);

    // Declared at test level because the archive inside is read later, during runSetup.
    QTemporaryDir packages;
    AgentPackages::replace({{QStringLiteral("scripted"), QStringLiteral("Scripted"), packScriptedAgent(packages),
                             QStringLiteral("vantle-scripted-agent")}});
    const QStringList agents{QStringLiteral("scripted")};
    const SetupContext context = await(c.setupContext(agents));
    ASSERT_TRUE(context.daemon) << context.daemonProblem.value_or(QString()).toStdString();
    EXPECT_FALSE(context.daemonProblem);
    ASSERT_TRUE(context.plan.step(QStringLiteral("daemon"))) << stepIDs(context.plan).join(' ').toStdString();
    ASSERT_TRUE(context.plan.step(QStringLiteral("scripted"))) << stepIDs(context.plan).join(' ').toStdString();
    EXPECT_EQ(context.plan.sudo, QStringLiteral("root"));

    // Everything but the system packages (which would come from the network).
    QStringList steps;
    for (const SetupStep &s : context.plan.steps)
        if (!s.admin)
            steps << s.id;
    const QList<SetupStepResult> results = await(c.runSetup(steps, agents, context, std::nullopt));
    // One result for each requested step; the loop below would prove nothing on an empty list.
    ASSERT_EQ(results.size(), steps.size());
    for (const SetupStepResult &r : results)
        EXPECT_EQ(r.status, QStringLiteral("done")) << r.id.toStdString() << ": " << r.message.toStdString();
    EXPECT_FALSE(c.settingUp);
    // The run reconnected: the new daemon answered with its hello.
    EXPECT_TRUE(c.state().is(Kind::connected)) << describe(c);
    EXPECT_TRUE(c.hello().has_value());
    QFile program(installed());
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    QFile carried(VantledProcess::binaryPath());
    ASSERT_TRUE(carried.open(QIODevice::ReadOnly));
    // Compared byte for byte, so a cut or altered upload fails.
    EXPECT_TRUE(program.readAll() == carried.readAll());
    // The upload's temporary file must not stay beside the installed program.
    EXPECT_FALSE(QFile::exists(sshd.daemonHome() + QStringLiteral("/bin/vantled.upload")));

    // The agent program went into the daemon's shared prefix, where its updates go, listed for
    // removal with the daemon.
    const QString agentFolder = sshd.daemonHome() + QStringLiteral("/agents");
    const QString agentProgram = agentFolder + QStringLiteral("/node_modules/.bin/vantle-scripted-agent");
    EXPECT_TRUE(QFile::exists(agentProgram));
    QFile list(sshd.daemonHome() + QStringLiteral("/installed-agents"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(list.readAll(), agentFolder.toUtf8() + '\n');

    // Checked again, the same server needs neither the daemon nor the agent.
    const SetupContext again = await(c.setupContext(agents));
    // The installed program equals the carried one, so no daemon step is planned. The second
    // release below differs in content and brings the step back.
    EXPECT_FALSE(again.plan.step(QStringLiteral("daemon")));
    EXPECT_FALSE(again.plan.step(QStringLiteral("scripted")));

    // A newer release replaces the running daemon; the link comes back to the new one.
    QTemporaryDir releases;
    const QString newer = releases.filePath(QStringLiteral("vantled"));
    {
        // The inner block closes the copy, which writes out its data, before the loader is pointed
        // at it.
        QFile copy(newer);
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        QFile original(VantledProcess::binaryPath());
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        // Extra bytes after the end leave the program able to run but make its content differ.
        // They also serve as the mark by which the replaced file is recognized below.
        copy.write(original.readAll() + QByteArray("\n-- a newer build --\n"));
        // A file newly written by QFile is not executable.
        copy.setPermissions(copy.permissions() | QFile::ExeOwner);
    }
    DaemonReleaseSource::setLoader(DaemonReleaseSource::fromFile(newer, QStringLiteral("test-2"), {thisPlatform()}));
    const SetupContext update = await(c.setupContext(agents));
    ASSERT_TRUE(update.plan.step(QStringLiteral("daemon"))) << stepIDs(update.plan).join(' ').toStdString();
    EXPECT_FALSE(update.plan.step(QStringLiteral("scripted")));
    // The same step id covers both cases; the title shows that an installed daemon was found.
    EXPECT_EQ(update.plan.step(QStringLiteral("daemon"))->title, QStringLiteral("Update the Vantle Daemon"));
    const QList<SetupStepResult> updated = await(c.runSetup({QStringLiteral("daemon")}, agents, update, std::nullopt));
    ASSERT_EQ(updated.size(), 1);
    EXPECT_EQ(updated[0].status, QStringLiteral("done")) << updated[0].message.toStdString();
    EXPECT_TRUE(c.state().is(Kind::connected)) << describe(c);
    QFile replaced(installed());
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_TRUE(replaced.readAll().endsWith("-- a newer build --\n"));

    // Stopped (a restart of the server), the daemon is started again when the app connects.
    ASSERT_EQ(vantled({QStringLiteral("stop")}), 0);
    // Nothing but a connect happens between the stop and the status check, so the connect must
    // have started the daemon.
    ASSERT_TRUE(reconnect(c));
    EXPECT_TRUE(c.state().is(Kind::connected)) << describe(c);
    EXPECT_EQ(vantled({QStringLiteral("status")}), 0);

    // Removal: listed, removed item by item, and gone from the server.
    const SetupPlan removable = await(c.removalPlan());
    // The plan lists the agent before the daemon. The removal below names them the other way round
    // and must still remove both.
    EXPECT_EQ(stepIDs(removable), (QStringList{QStringLiteral("scripted"), QStringLiteral("daemon")}));
    const QList<SetupStepResult> removed = await(
        c.removeSetupItems({QStringLiteral("daemon"), QStringLiteral("scripted")}, std::nullopt));
    ASSERT_EQ(removed.size(), 2);
    for (const SetupStepResult &r : removed)
        EXPECT_EQ(r.status, QStringLiteral("done")) << r.id.toStdString() << ": " << r.message.toStdString();
    EXPECT_FALSE(QFile::exists(installed()));
    EXPECT_FALSE(QFile::exists(agentProgram));
    EXPECT_FALSE(QFile::exists(agentFolder + QStringLiteral("/node_modules/vantle-scripted-agent")));
    // The daemon's end was expected: the SSH link stays, without a daemon.
    EXPECT_TRUE(c.state().is(Kind::noDaemon)) << describe(c);
    // Planned again from the server, the removal no longer offers the daemon.
    EXPECT_FALSE(await(c.removalPlan()).step(QStringLiteral("daemon")));
    // Nothing to start any more: the next connect finds no daemon.
    ASSERT_TRUE(reconnect(c));
    EXPECT_TRUE(c.state().is(Kind::noDaemon)) << describe(c);
}

// Set Up's first install puts the daemon and the agent programs only in folders of this account
// alone: the daemon's folder or its bin folder a link to a folder open to all, open to others
// itself, or another account's, is refused with which folder, why and what to do, and nothing
// goes there. Once the folder is the account's own, the same run installs.
TEST_F(SetupRunTest, TheFirstInstallRefusesAFolderAnotherAccountCouldChange)
{
    ServerConnection &c = server();
    ASSERT_TRUE(reconnect(c));
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    AgentPackages::replace({{QStringLiteral("scripted"), QStringLiteral("Scripted"), packScriptedAgent(scratch),
                             QStringLiteral("vantle-scripted-agent")}});
    const QStringList agents{QStringLiteral("scripted")};
    const QString home = sshd.daemonHome();
    const QString bin = home + QStringLiteral("/bin");
    const QString shared = scratch.filePath(QStringLiteral("shared"));
    // chmod sets the exact bits, whereas a folder just made by mkpath has them reduced by the
    // umask. An ASSERT in these helpers leaves only the helper, not the test.
    const auto mode = [](const QString &path, int bits) { ASSERT_EQ(::chmod(path.toUtf8().constData(), mode_t(bits)), 0); };
    // symlink fails if the path already exists, so a row must clear it first.
    const auto link = [&](const QString &at) { ASSERT_EQ(::symlink(shared.toUtf8().constData(), at.toUtf8().constData()), 0); };
    // Each text is filled in two rounds, as arg() replaces the lowest marker left: %1 gets the
    // folder in the table, and %2 gets "the Vantle Daemon" or "Scripted" when a result is
    // compared.
    const QString linked = QStringLiteral(
        "%1 is a symbolic link, so %2 is not installed through it. Remove the link, or make it a "
        "folder of this account alone.");
    const QString open = QStringLiteral("%1 can be written by other accounts, which could replace %2 there. Make it a folder of "
                                        "this account alone (chmod go-w).");
    const QString foreign = QStringLiteral(
        "%1 belongs to another account, which could replace %2 there. Make it a folder of this "
        "account alone.");
    const struct {
        const char *name;
        std::function<void()> arrange;
        QString message; // %2: what is installed
    } cases[] = {
        {"bin a link to a folder open to all", [&] { link(bin); }, linked.arg(bin)},
        {"the daemon's folder a link to a folder open to all",
         [&] {
             // The preparation leaves a real folder here, which must go before a link can take its
             // name.
             QDir(home).removeRecursively();
             link(home);
         },
         linked.arg(home)},
        {"the daemon's folder open to all", [&] { mode(home, 0777); }, open.arg(home)},
        {"bin open to the group",
         [&] {
             // The preparation makes only the daemon's folder, so bin has to be created first.
             // With 0770, write access for the group alone is enough to be refused.
             QDir().mkpath(bin);
             mode(bin, 0770);
         },
         open.arg(bin)},
        {"the daemon's folder another account's", [&] { ASSERT_EQ(::chown(home.toUtf8().constData(), 65534, 65534), 0); },
         foreign.arg(home)},
    };
    // Returns to a known state before each row: a private daemon folder without bin, and an empty
    // shared folder open to all.
    const auto fresh = [&] {
        // A link is removed as such first; clearing the folder through it would work on the shared
        // folder and leave the link in place.
        if (QFileInfo(home).isSymLink())
            QFile::remove(home);
        QDir(home).removeRecursively();
        QDir(shared).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(home));
        ASSERT_TRUE(QDir().mkpath(shared));
        mode(home, 0700);
        mode(shared, 0777);
    };
    const QStringList steps{QStringLiteral("daemon"), QStringLiteral("scripted")};
    for (const auto &row : cases) {
        fresh();
        row.arrange();
        const SetupContext context = await(c.setupContext(agents));
        // The plan still lists both steps. The refusal comes only when they run, and as a failed
        // result.
        ASSERT_TRUE(context.plan.step(QStringLiteral("daemon"))) << row.name;
        ASSERT_TRUE(context.plan.step(QStringLiteral("scripted"))) << row.name;
        const QList<SetupStepResult> results = await(c.runSetup(steps, agents, context, std::nullopt));
        ASSERT_EQ(results.size(), 2) << row.name;
        for (const SetupStepResult &r : results)
            EXPECT_EQ(r.status, QStringLiteral("failed")) << row.name << ", " << r.id.toStdString();
        // Both steps fail for the same folder, each naming its own item. A bad bin folder
        // therefore stops the agent too, although agents go into another folder.
        EXPECT_EQ(results[0].message.toStdString(), row.message.arg(QStringLiteral("the Vantle Daemon")).toStdString())
            << row.name;
        EXPECT_EQ(results[1].message.toStdString(), row.message.arg(QStringLiteral("Scripted")).toStdString()) << row.name;
        // A file written through a link would land here, so looking at the daemon's folder alone
        // would not be enough.
        EXPECT_TRUE(QDir(shared).isEmpty()) << row.name << ": nothing was put in the shared folder";
        EXPECT_FALSE(QFileInfo::exists(installed())) << row.name;
    }

    fresh();
    const SetupContext context = await(c.setupContext(agents));
    // The same connection now succeeds, so the refusals above left nothing behind that blocks a
    // later run.
    const QList<SetupStepResult> results = await(c.runSetup(steps, agents, context, std::nullopt));
    ASSERT_EQ(results.size(), 2);
    for (const SetupStepResult &r : results)
        EXPECT_EQ(r.status, QStringLiteral("done")) << r.id.toStdString() << ": " << r.message.toStdString();
    EXPECT_TRUE(QFileInfo(installed()).isExecutable());
    EXPECT_TRUE(QFile::exists(home + QStringLiteral("/agents/node_modules/.bin/vantle-scripted-agent")));
    // Masks out all but the write bits for group and others; an empty set means that neither can
    // write.
    EXPECT_EQ(QFileInfo(bin).permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther), QFileDevice::Permissions());
}

TEST_F(SetupRunTest, WithoutACarriedDaemonTheContextSaysWhyAndTheStepFails)
{
    // Takes away the loader that the constructor has just set.
    DaemonReleaseSource::setLoader({});
    ServerConnection &c = server();
    ASSERT_TRUE(reconnect(c));
    const SetupContext context = await(c.setupContext({}));
    EXPECT_FALSE(context.daemon);
    EXPECT_EQ(context.daemonProblem, QStringLiteral("This build of Vantle doesn't include the Vantle Daemon."));
    // The step stays in the plan without a daemon to install, and running it gives a failed result
    // instead of an exception.
    ASSERT_TRUE(context.plan.step(QStringLiteral("daemon")));
    const QList<SetupStepResult> results = await(c.runSetup({QStringLiteral("daemon")}, {}, context, std::nullopt));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].status, QStringLiteral("failed"));
    EXPECT_FALSE(QFile::exists(installed()));
}

// Needs a login that is not root and must give sudo a password, so it uses a temporary account and
// no fixture. Machines that can't offer this skip the test.
TEST(SetupSudo, AWrongPasswordIsRefusedAndNeverShown)
{
    testing_support::ThrowawayAccount account;
    if (!account.isReady())
        GTEST_SKIP() << account.reason().toStdString();
    if (!account.allowSudo())
        GTEST_SKIP() << "sudo isn't installed here";
    SshServer::Options options;
    options.passwordLogins = true;
    SshServer sshd(options);
    // Opens a bare SSH session, without a ServerConnection, since only the steps themselves are
    // tested.
    auto session = await(
        SshSession::connectWithPassword(sshd.host(), sshd.port(), sshd.hostKey(), account.name(), account.password()));

    // An agent's plan on this machine asks for bubblewrap, an Admin step.
    const SetupPlan plan = await(ServerSetup(session).setupPlan({QStringLiteral("claude")}, std::nullopt, std::nullopt));
    EXPECT_EQ(plan.sudo, QStringLiteral("password"));
    QStringList admin;
    for (const SetupStep &s : plan.steps)
        if (s.admin)
            admin << s.id;
    // Without an Admin step sudo is never called, so there would be nothing to refuse.
    if (admin.isEmpty())
        GTEST_SKIP() << "this machine has every package an agent needs";
    for (const SetupStep &s : plan.steps)
        if (s.admin) {
            EXPECT_TRUE(s.command.startsWith(QLatin1String("sudo "))) << s.command.toStdString();
        }

    // Built from the real password plus a prefix, so it can't match by chance.
    const QString wrong = QStringLiteral("not-the-password-%1").arg(account.password());
    const QList<SetupStepResult> results = await(
        ServerSetup(session).runSteps(admin, {QStringLiteral("claude")}, std::nullopt, std::nullopt, std::nullopt, wrong));
    ASSERT_EQ(results.size(), admin.size());
    // The first Admin step reports the refusal with a status of its own, different from failed.
    EXPECT_EQ(results[0].status, QStringLiteral("password")) << results[0].message.toStdString();
    // Once refused, no further Admin step tries the password again.
    for (qsizetype i = 1; i < results.size(); ++i)
        EXPECT_EQ(results[i].status, QStringLiteral("skipped"));
    for (const SetupStepResult &r : results) {
        EXPECT_FALSE(r.message.contains(wrong));
        // The detail is optional; an empty text stands in when there is none.
        EXPECT_FALSE(r.detail.value_or(QString()).contains(wrong));
    }

    // Without a password the Admin steps go to an administrator, with their commands.
    const QList<SetupStepResult> handedOver = await(
        ServerSetup(session).runSteps(admin, {QStringLiteral("claude")}, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    ASSERT_FALSE(handedOver.isEmpty());
    EXPECT_EQ(handedOver[0].status, QStringLiteral("needs_admin"));
    // The administrator gets exactly the command the plan showed for this step.
    EXPECT_EQ(handedOver[0].detail, plan.step(admin[0])->command);
    // Waits for the close while the sshd, declared earlier, is still running.
    await(session->close());
}
} // namespace
