// Pushes and relayed messages with every app closed, the road a person has: one app profile (its
// own home, keyring and session bus) and two servers (vantled behind a loopback sshd each). Set Up
// installs the account service on North through the sheet, reachable without the app; the app
// makes an account on it, and two chats, one on each server, are connected. Then the app is
// closed and the notification receiver started as the session starts it, from the start entry
// the app wrote. An approval South's agent asks arrives as a desktop notification (the desktop's
// notification server played by the test on the profile's bus); clicking it starts the build's
// app on that chat. A message North's agent sends South's chat goes through the relay meanwhile.
// Started again, the app still receives pushes, and a service that is gone is said to refuse
// the connection, never to present the wrong certificate; the server's page then offers to start
// it again as it was, and so does Set Up, and pushes come back with the same pin. The steps run in order on one rig,
// each its own test so that a failure names its step; a step after a failed one is skipped.

#include "DaemonControlLine.h"
#include "NotificationServerStandIn.h"
#include "PeerArrivals.h"
#include "ProfileChats.h"
#include "ProfileProcess.h"
#include "ShellRig.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using testing_support::ControlLine;

namespace {

constexpr const char *email = "owner@example.org";
constexpr const char *masterPassword = "a long master password";
const QString relayed = QStringLiteral("The nightly run failed at 03:12");
const QString pushesWhileClosed = QStringLiteral("This computer receives pushes, also while Vantle is closed.");

// Both servers' agents: told "Tell South: <text>", one sends <text> over its chat's link to South
// logs with its link tool, as an agent does when the person asks it to tell the other chat.
void writeAgentScript(const QString &path)
{
    const auto links = [](const char *tool, const QJsonObject &arguments) {
        return QJsonObject{{"mcp",
                            QJsonObject{{"server", "vantle_links"},
                                        {"calls", QJsonArray{QJsonObject{{"tool", tool}, {"arguments", arguments}}}}}}};
    };
    const QJsonObject turns{
        {QStringLiteral("Tell South: ") + relayed,
         QJsonArray{links("links_list", {}),
                    links("links_send", {{"link_id", QJsonObject{{"link_of", "South logs"}}}, {"text", relayed}})}}};
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(QJsonObject{{"turns", turns}}).toJson()) < 0)
        throw std::runtime_error("the agent's script could not be written");
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file of a server's login, owned by it.
bool putOwned(const QString &path, const QByteArray &bytes, uid_t uid, QFile::Permissions permissions)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return file.setPermissions(permissions) && ::chown(path.toLocal8Bit().constData(), uid, 0) == 0
        && ::chown(QFileInfo(path).path().toLocal8Bit().constData(), uid, 0) == 0;
}

// The program and arguments of a desktop entry's Exec line, unquoted as a session manager does
// (quoted arguments, field codes dropped); empty without one.
QStringList execOf(const QByteArray &entry)
{
    for (const QByteArray &raw : entry.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.startsWith(QLatin1String("Exec=")))
            continue;
        QStringList words;
        static const QRegularExpression word(QStringLiteral(R"re("((?:[^"\\]|\\.)*)"|(\S+))re"));
        for (auto it = word.globalMatch(line.mid(5)); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString text = m.capturedLength(1) > 0
                ? m.captured(1).replace(QRegularExpression(QStringLiteral(R"(\\(.))")), QStringLiteral("\\1"))
                : m.captured(2);
            if (!(text.size() == 2 && text.startsWith(QLatin1Char('%'))))
                words << text;
        }
        return words;
    }
    return {};
}

// The processes of a program now running as `uid`: pid and arguments each.
QList<QPair<pid_t, QStringList>> runningAs(const QString &program, uid_t uid)
{
    QList<QPair<pid_t, QStringList>> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        struct stat info {};
        if (::stat(QStringLiteral("/proc/%1").arg(pid).toLocal8Bit().constData(), &info) != 0 || info.st_uid != uid)
            continue;
        QStringList arguments;
        for (const QByteArray &part : readBytes(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0'))
            arguments << QString::fromLocal8Bit(part);
        if (!arguments.isEmpty() && arguments.last().isEmpty())
            arguments.removeLast();
        if (!arguments.isEmpty() && QFileInfo(arguments.first()).canonicalFilePath() == QFileInfo(program).canonicalFilePath())
            found.append({pid, arguments});
    }
    return found;
}

bool eventually(const std::function<bool()> &done, int ms = 60000)
{
    return QTest::qWaitFor(done, ms);
}

// What every step shares. Made by the first step, gone with the program.
struct PushesRig {
    ShellRig north; // the account service goes here
    ShellRig south;
    QTemporaryDir scripts;
    std::unique_ptr<ProfileProcess> desk;
    QString northChat, southChat;
    QProcess receiver;
    std::unique_ptr<NotificationServerStandIn> notifications;
    QDBusConnection bus{QString()};
    QStringList opening; // the arguments the clicked notification started the app with
    bool broken = false;

    ~PushesRig()
    {
        if (receiver.state() != QProcess::NotRunning) {
            receiver.terminate();
            receiver.waitForFinished(5000);
        }
        desk.reset();
        // The service Set Up started runs detached from the login: ended here, by its pid.
        if (north.sshd)
            if (const qint64 pid = readBytes(serviceHome() + QStringLiteral("/service.pid")).trimmed().toLongLong(); pid > 0)
                ::kill(pid_t(pid), SIGTERM);
    }
    QString serviceHome() const { return north.sshd->homeFolder() + QStringLiteral("/.local/share/vantle-service"); }
};

PushesRig *rig = nullptr;

class Pushes : public ::testing::Test {
protected:
    static void TearDownTestSuite()
    {
        delete rig;
        rig = nullptr;
    }
    void SetUp() override
    {
        if (rig && rig->broken)
            GTEST_SKIP() << "an earlier step failed";
    }
    void TearDown() override
    {
        if (!rig)
            return;
        if (HasFailure()) {
            rig->broken = true;
            if (rig->desk && desk().running()) {
                const QString path = QDir::temp().filePath(QStringLiteral("vantle-e2e-pushes-%1").arg(::getpid()));
                std::fprintf(stderr, "the windows at the end: %s\n",
                             qPrintable(desk().ask({{"op", "picture"}, {"path", path}}).value("text").toString()));
            }
        }
        if (rig->desk && desk().running()) {
            const QString warnings = desk().ask({{"op", "warnings"}}).value("text").toString();
            EXPECT_TRUE(warnings.isEmpty()) << warnings.toStdString();
        }
    }

    static ProfileProcess &desk() { return *rig->desk; }
    static std::unique_ptr<ControlLine> control(ShellRig &server) { return profile_chats::control(server); }
    static QString newChat(ShellRig &server, const QString &name, const QString &message, const QString &title)
    {
        return profile_chats::newChat(desk(), server, name, message, title);
    }
    // The account page of Settings, from the sidebar's account corner.
    static ::testing::AssertionResult openAccountPage()
    {
        if (!desk().click(QStringLiteral("accountButton")) || !desk().click(QStringLiteral("entry:account"))
            || !desk().wait(QStringLiteral("serviceAddress")))
            return ::testing::AssertionFailure() << desk().lastProblem().toStdString();
        return ::testing::AssertionSuccess();
    }
    // Waits until the account page's push line shows `part`.
    static ::testing::AssertionResult pushStatusShows(const QString &part, int ms)
    {
        QDeadlineTimer deadline(ms);
        QString text;
        do {
            text = desk().shown(QStringLiteral("pushStatus"), 1000);
            if (text.contains(part))
                return ::testing::AssertionSuccess();
        } while (!deadline.hasExpired());
        return ::testing::AssertionFailure()
            << "the push line never said \"" << part.toStdString() << "\"; it says: " << text.toStdString();
    }
};

TEST_F(Pushes, Step1SetUpInstallsTheServiceOnNorthAndTheAppMakesAnAccountThere)
{
    rig = new PushesRig;
    const QString script = rig->scripts.filePath(QStringLiteral("agent.json"));
    writeAgentScript(script);
    ::chmod(rig->scripts.path().toLocal8Bit().constData(), 0755);
    ::chmod(script.toLocal8Bit().constData(), 0644);
    if (!rig->north.start(true, testing_support::VantledProcess::scriptedAgentArguments(script))
        || !rig->south.start(true, testing_support::VantledProcess::scriptedAgentArguments(script))) {
        rig->broken = true;
        GTEST_SKIP() << "password logins need the throwaway accounts (root, CI=true): "
                     << rig->north.account.reason().toStdString();
    }
    // North's daemon is the one installed there (so Set Up has nothing left but the service), and
    // its login has no user manager whatever this machine has: the service runs as a process.
    ShellRig &north = rig->north;
    ASSERT_TRUE(putOwned(north.sshd->daemonHome() + QStringLiteral("/bin/vantled"),
                         readBytes(testing_support::VantledProcess::binaryPath()), north.uid,
                         QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_TRUE(putOwned(north.sshd->binFolder() + QStringLiteral("/systemctl"),
                         "#!/bin/sh\necho 'Failed to connect to bus' >&2\nexit 1\n", north.uid,
                         QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));

    rig->desk = std::make_unique<ProfileProcess>(QStringLiteral("desk"));
    ASSERT_TRUE(desk().problem().isEmpty()) << desk().problem().toStdString();
    const QString started = desk().start();
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    for (ShellRig *server : {&rig->north, &rig->south}) {
        const QString name = server == &rig->north ? QStringLiteral("North") : QStringLiteral("South");
        const QJsonObject added = desk().ask({{"op", "addServer"},
                                              {"server", name},
                                              {"host", server->sshd->host()},
                                              {"port", server->sshd->port()},
                                              {"user", server->account.name()},
                                              {"password", server->account.password()},
                                              {"ms", 120000}});
        ASSERT_TRUE(added.value("ok").toBool()) << name.toStdString() << ": " << added.value("why").toString().toStdString();
    }

    // Set Up from North's menu, with the account service, reachable without Vantle running.
    ASSERT_TRUE(desk().click(QStringLiteral("serverName"), QStringLiteral("North"), true)) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().click(QStringLiteral("entry:setUp"))) << desk().lastProblem().toStdString();
    // The sheet looks at the server first.
    const QJsonObject offered = desk().ask(
        {{"op", "within"}, {"parent", "accountServiceSection"}, {"name", "installAccountService"}, {"ms", 120000}});
    ASSERT_TRUE(offered.value("ok").toBool()) << offered.value("why").toString().toStdString();
    ASSERT_TRUE(desk().clickWithin(QStringLiteral("accountServiceSection"), QStringLiteral("accountServiceEveryAddress")))
        << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().clickWithin(QStringLiteral("setUpSheet"), QStringLiteral("confirmButton")))
        << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().wait(QStringLiteral("doneSection"), {}, 240000)) << desk().lastProblem().toStdString();
    const QString done = desk().shown(QStringLiteral("doneSection"));
    ASSERT_TRUE(QFileInfo::exists(rig->serviceHome() + QStringLiteral("/service.pid"))) << done.toStdString();
    ASSERT_TRUE(desk().clickWithin(QStringLiteral("setUpSheet"), QStringLiteral("cancelButton")))
        << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().gone(QStringLiteral("setUpSheet"))) << desk().lastProblem().toStdString();

    // The account address is North's own, with the service's pin: no forward of the app's.
    ASSERT_TRUE(openAccountPage());
    const QString address = desk().shown(QStringLiteral("serviceAddress"));
    EXPECT_TRUE(address.startsWith(QStringLiteral("https://") + rig->north.sshd->host() + QLatin1Char(':'))
                && address.contains('#'))
        << address.toStdString();

    // An account on it; this device registers for pushes there, and so with both daemons.
    ASSERT_TRUE(desk().click(QStringLiteral("createAccount"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().type(QStringLiteral("email"), QString::fromLatin1(email)));
    ASSERT_TRUE(desk().type(QStringLiteral("password"), QString::fromLatin1(masterPassword)));
    ASSERT_TRUE(desk().type(QStringLiteral("again"), QString::fromLatin1(masterPassword)));
    ASSERT_TRUE(desk().click(QStringLiteral("confirmButton"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().click(QStringLiteral("joinAdd"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().wait(QStringLiteral("ready"), {}, 60000)) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().click(QStringLiteral("cancelButton"))) << desk().lastProblem().toStdString();
    EXPECT_TRUE(pushStatusShows(pushesWhileClosed, 60000));
    for (ShellRig *server : {&rig->north, &rig->south}) {
        const auto line = control(*server);
        EXPECT_TRUE(eventually([&] {
            return line->call(QStringLiteral("test.state")).value("push_devices").toArray().size() == 1;
        })) << QJsonDocument(line->call(QStringLiteral("test.state"))).toJson().toStdString();
    }
    ASSERT_TRUE(desk().ask({{"op", "escape"}}).value("ok").toBool());
}

TEST_F(Pushes, Step2TwoChatsOnTwoServersAreConnected)
{
    ASSERT_NE(rig, nullptr);
    rig->northChat = newChat(rig->north, QStringLiteral("North"), QStringLiteral("Ask South for the logs"),
                             QStringLiteral("North logs"));
    rig->southChat = newChat(rig->south, QStringLiteral("South"), QStringLiteral("Collect the logs"),
                             QStringLiteral("South logs"));
    ASSERT_FALSE(rig->northChat.isEmpty() || rig->southChat.isEmpty());
    // South's chat, open in the window, is connected to North's from its menu.
    ASSERT_TRUE(desk().click(QStringLiteral("chatMenuButton"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().click(QStringLiteral("entry:Connect to Another Chat\u2026"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().type(QStringLiteral("searchField"), QStringLiteral("North logs")));
    ASSERT_TRUE(desk().clickWithin(QStringLiteral("chooserSection"), QStringLiteral("chatRow")))
        << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().wait(QStringLiteral("chosenMark"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().clickWithin(QStringLiteral("connectChatSheet"), QStringLiteral("confirmButton")))
        << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().gone(QStringLiteral("connectChatSheet"))) << desk().lastProblem().toStdString();
    const auto north = control(rig->north);
    const auto south = control(rig->south);
    const auto linked = [](ControlLine &line, const QString &chat) {
        return !line.call(QStringLiteral("links.get"), {{"session_id", chat}}).value("links").toArray().isEmpty();
    };
    ASSERT_TRUE(eventually([&] { return linked(*north, rig->northChat) && linked(*south, rig->southChat); }));
}

TEST_F(Pushes, Step3WithTheAppClosedTheReceiverStartsFromItsEntryAndARelayedMessageArrives)
{
    ASSERT_NE(rig, nullptr);
    ASSERT_FALSE(rig->southChat.isEmpty());
    // The desktop's notification server, on the person's session bus.
    rig->notifications = std::make_unique<NotificationServerStandIn>();
    rig->bus = desk().connectToBus(QStringLiteral("notifications"));
    ASSERT_TRUE(rig->notifications->serveOn(rig->bus));

    const QString warnings = desk().quit();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.toStdString();
    ASSERT_FALSE(desk().running());

    // The app set the receiver to start at log-in: with no user manager here, an autostart entry,
    // whose Exec line the session runs as it is.
    const QByteArray entry = readBytes(desk().home() + QStringLiteral("/.config/autostart/vantle-notify.desktop"));
    ASSERT_FALSE(entry.isEmpty()) << "the app wrote no autostart entry for the receiver";
    const QStringList exec = execOf(entry);
    ASSERT_FALSE(exec.isEmpty()) << entry.toStdString();
    EXPECT_EQ(QFileInfo(exec.first()).canonicalFilePath(),
              QFileInfo(desk().runnable(QStringLiteral(VANTLE_NOTIFY_PATH))).canonicalFilePath())
        << entry.toStdString();
    ASSERT_TRUE(desk().startAsOwner(rig->receiver, exec.first(), exec.mid(1)));

    // North's agent, asked to, tells South's chat something: it goes, sealed, through the relay.
    const auto north = control(rig->north);
    const auto south = control(rig->south);
    const QJsonArray content{QJsonObject{{"type", "text"}, {"text", QStringLiteral("Tell South: ") + relayed}}};
    ASSERT_TRUE(north->call(QStringLiteral("session.prompt"), {{"session_id", rig->northChat}, {"content", content}})
                    .contains(QStringLiteral("queued")));
    EXPECT_TRUE(eventually(
        [&] {
            south->call(QStringLiteral("test.relay_collect"));
            return testing_support::peerArrivals(*south, rig->southChat, relayed) == 1;
        },
        30000))
        << "the relayed message did not arrive with the app closed";
}

TEST_F(Pushes, Step4AnApprovalOnSouthIsANotificationWhoseClickStartsTheAppOnItsChat)
{
    ASSERT_NE(rig, nullptr);
    ASSERT_EQ(rig->receiver.state(), QProcess::Running);
    NotificationServerStandIn &shown = *rig->notifications;
    const auto south = control(rig->south);
    south->call(QStringLiteral("test.request_approval"),
                {{"session_id", rig->southChat}, {"approval_id", "deploy-1"}, {"title", "Deploy the site"}});
    // Within seconds: the receiver holds a long poll at the gateway, which answers it at once.
    ASSERT_TRUE(eventually([&] { return !shown.summaries.isEmpty(); }, 20000)) << "no notification was shown";
    ASSERT_EQ(shown.summaries.size(), 1);
    EXPECT_EQ(shown.summaries.first(), QStringLiteral("South: South logs"));
    EXPECT_EQ(shown.bodies, QStringList{QStringLiteral("Asks for approval: Deploy the site")});

    // Clicked, it starts the app of this build (where the receiver finds it) on that chat.
    ASSERT_TRUE(shown.clickLast(rig->bus));
    const uid_t owner = ::geteuid() == 0 ? uid_t(QFileInfo(desk().home()).ownerId()) : ::geteuid();
    QList<QPair<pid_t, QStringList>> apps;
    ASSERT_TRUE(
        eventually([&] { return !(apps = runningAs(desk().runnable(QStringLiteral(VANTLE_APP_PATH)), owner)).isEmpty(); }, 20000))
        << "the receiver did not start the app";
    ASSERT_EQ(apps.size(), 1);
    const auto [pid, arguments] = apps.first();
    ::kill(pid, SIGTERM);
    EXPECT_TRUE(eventually(
        [&, pid = pid] {
            return runningAs(desk().runnable(QStringLiteral(VANTLE_APP_PATH)), owner).isEmpty() || ::kill(pid, 0) != 0;
        },
        20000));
    ASSERT_EQ(arguments.size(), 3) << arguments.join(' ').toStdString();
    EXPECT_EQ(arguments.at(1), QStringLiteral("--notification"));
    const QJsonObject opening = QJsonDocument::fromJson(arguments.at(2).toUtf8()).object();
    EXPECT_EQ(opening.value("session_id").toString(), rig->southChat) << arguments.at(2).toStdString();
    rig->opening = arguments.mid(1);
}

TEST_F(Pushes, Step5StartedAgainTheAppOpensTheChatAndStillReceivesPushes)
{
    ASSERT_NE(rig, nullptr);
    ASSERT_FALSE(rig->opening.isEmpty());
    rig->receiver.terminate();
    rig->receiver.waitForFinished(5000);
    // With what the click gave it, the app opens South's chat, its approval waiting there.
    const QString opened = desk().start(rig->opening);
    ASSERT_TRUE(opened.isEmpty()) << opened.toStdString();
    ASSERT_TRUE(desk().wait(QStringLiteral("approvalTitle"), QStringLiteral("Deploy the site"), 60000))
        << desk().lastProblem().toStdString();
    EXPECT_TRUE(desk().wait(QStringLiteral("titleText"), QStringLiteral("South logs"))) << desk().lastProblem().toStdString();
    // The relayed message is in South's chat.
    EXPECT_TRUE(desk().wait(QStringLiteral("peerText"), relayed, 60000)) << desk().lastProblem().toStdString();
    ASSERT_TRUE(openAccountPage());
    EXPECT_TRUE(pushStatusShows(pushesWhileClosed, 60000));
    ASSERT_TRUE(desk().ask({{"op", "escape"}}).value("ok").toBool());
}

TEST_F(Pushes, Step6AServiceThatIsGoneRefusesTheConnectionAndIsNeverAWrongPin)
{
    ASSERT_NE(rig, nullptr);
    const QString warnings = desk().quit();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.toStdString();
    const qint64 pid = readBytes(rig->serviceHome() + QStringLiteral("/service.pid")).trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    ASSERT_TRUE(eventually([&] { return ::kill(pid_t(pid), 0) != 0; }, 20000));

    const QString started = desk().start();
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    ASSERT_TRUE(openAccountPage());
    EXPECT_TRUE(pushStatusShows(QStringLiteral("refused the connection"), 60000));
    const QString said = desk().shown(QStringLiteral("pushStatus"));
    EXPECT_FALSE(said.contains(QStringLiteral("certificate")) || said.contains(QStringLiteral("pin"))) << said.toStdString();
}

// The service that stopped (as when North restarts): North's page notices it and starts it again
// as it was, on every address with its own pin; stopped again, Set Up offers to start it as it
// was, and does.
TEST_F(Pushes, Step7AStoppedServiceIsStartedAgainAsItWasFromTheServersPageAndFromSetUp)
{
    ASSERT_NE(rig, nullptr);
    const QString address = desk().shown(QStringLiteral("serviceAddress"));
    ASSERT_TRUE(address.contains('#')) << address.toStdString();
    ASSERT_TRUE(desk().ask({{"op", "escape"}}).value("ok").toBool());
    const auto servicePid = [&] {
        return pid_t(readBytes(rig->serviceHome() + QStringLiteral("/service.pid")).trimmed().toLongLong());
    };
    const auto runs = [&] { return servicePid() > 0 && ::kill(servicePid(), 0) == 0; };
    ASSERT_FALSE(runs());

    ASSERT_TRUE(desk().click(QStringLiteral("serverName"), QStringLiteral("North"))) << desk().lastProblem().toStdString();
    const QJsonObject notice = desk().ask({{"op", "wait"}, {"name", "stoppedServiceNotice"}, {"ms", 60000}});
    ASSERT_TRUE(notice.value("ok").toBool()) << notice.value("why").toString().toStdString();
    EXPECT_TRUE(notice.value("all").toString().contains(QStringLiteral("The account service on North isn't running")))
        << notice.value("all").toString().toStdString();
    EXPECT_TRUE(notice.value("all").toString().contains(QStringLiteral("of every address of the server")))
        << notice.value("all").toString().toStdString();
    ASSERT_TRUE(desk().click(QStringLiteral("startService"))) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().gone(QStringLiteral("stoppedServiceNotice"), 60000)) << desk().lastProblem().toStdString();
    EXPECT_TRUE(runs());
    ASSERT_TRUE(openAccountPage());
    EXPECT_EQ(desk().shown(QStringLiteral("serviceAddress")), address);
    EXPECT_TRUE(pushStatusShows(pushesWhileClosed, 60000));
    ASSERT_TRUE(desk().ask({{"op", "escape"}}).value("ok").toBool());

    const pid_t first = servicePid();
    ASSERT_EQ(::kill(first, SIGTERM), 0);
    ASSERT_TRUE(eventually([&] { return ::kill(first, 0) != 0; }, 20000));
    ASSERT_TRUE(desk().click(QStringLiteral("serverName"), QStringLiteral("North"), true)) << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().click(QStringLiteral("entry:setUp"))) << desk().lastProblem().toStdString();
    const QJsonObject offered = desk().ask({{"op", "wait"}, {"name", "installAccountService"}, {"ms", 120000}});
    ASSERT_TRUE(offered.value("ok").toBool()) << offered.value("why").toString().toStdString();
    EXPECT_EQ(offered.value("text").toString(), QStringLiteral("Start the account service on this server again"));
    EXPECT_TRUE(offered.value("checked").toBool());
    const QJsonObject everyAddress = desk().ask({{"op", "wait"}, {"name", "accountServiceEveryAddress"}});
    EXPECT_TRUE(everyAddress.value("checked").toBool()) << "its choice of every address is kept";
    EXPECT_TRUE(desk().gone(QStringLiteral("nothingToDo"), 1000))
        << "nothing is said to be in place while the service is stopped";
    ASSERT_TRUE(desk().clickWithin(QStringLiteral("setUpSheet"), QStringLiteral("confirmButton")))
        << desk().lastProblem().toStdString();
    ASSERT_TRUE(desk().wait(QStringLiteral("doneSection"), {}, 120000)) << desk().lastProblem().toStdString();
    EXPECT_TRUE(runs()) << desk().shown(QStringLiteral("doneSection")).toStdString();
    EXPECT_NE(servicePid(), first);
    ASSERT_TRUE(desk().clickWithin(QStringLiteral("setUpSheet"), QStringLiteral("cancelButton")))
        << desk().lastProblem().toStdString();
    ASSERT_TRUE(openAccountPage());
    EXPECT_EQ(desk().shown(QStringLiteral("serviceAddress")), address);
    EXPECT_TRUE(pushStatusShows(pushesWhileClosed, 60000));
}

} // namespace
