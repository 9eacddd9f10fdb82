// Installing the account service the app carries over a real sshd on loopback: the program
// arrives whole and starts as the login user (this login has no systemd user manager, so as a
// process of its own), its pin is read, and the account address points at a port forward to it
// that answers with that certificate. A copy already running is replaced, a taken port and a
// tampered carried copy are refused with a sentence, and nothing is sent then. With the app
// closed, the server's daemon still hands an approval's push to that service, at the address it
// reaches it by. Once it stops (killed, as when the server restarts), Set Up and the server's page
// offer to start it again as it was (its port, its addresses, its pin), and the server's daemon
// starts it again as it starts.

#include "DaemonControlLine.h"
#include "GuardedTask.h"
#include "SshServer.h"
#include "TestSupport.h"
#include "VantledProcess.h"

#include "app/model/AppModel.h"
#include "app/model/PushRegistrar.h"
#include "app/model/VantleApp.h"
#include "core/AppEnvironment.h"
#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/HttpClient.h"
#include "core/vault/SecretStore.h"
#include "connection/ServerConnection.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/ForwardRunner.h"
#include "servers/ServerStore.h"
#include "servers/DaemonInstall.h"
#include "servers/ServiceInstall.h"
#include "servers/screens/pages/ServerNoticesModel.h"
#include "servers/screens/setup/AccountServiceSetup.h"
#include "servers/screens/setup/SetupServerModel.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {
using Kind = ServerConnection::State::Kind;
using testing_support::eventually;
const QString carried = QStringLiteral(VANTLE_SERVICE_BUNDLE);

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool running(qint64 pid)
{
    const QByteArray stat = readBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.mid(close + 2, 1) != "Z";
}

// The carried platform of this machine, which is the test's server ("Linux x86_64").
QString thisPlatform()
{
    return DaemonInstall::platformName(QStringLiteral("Linux ") + QSysInfo::currentCpuArchitecture()).value_or(QString());
}

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

class ServiceInstallLive : public ::testing::Test {
protected:
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    MemorySecretStore secrets;
    ScopedSecretStore scopedSecrets{secrets};
    testing_support::SshServer sshd;
    Server record;
    std::unique_ptr<AppModel> app;

    void SetUp() override
    {
        Defaults::setShared(&defaults);
        QDir(AppPaths::appSupport()).removeRecursively();
        // No user manager on this login, whatever the machine has: the service runs as a process.
        standIn("systemctl", "#!/bin/sh\necho 'Failed to connect to bus' >&2\nexit 1\n");

        record.name = QStringLiteral("Loopback");
        record.host = sshd.host();
        record.port = sshd.port();
        record.user = testing_support::SshServer::currentUser();
        record.hostKey = sshd.hostKey();
        QDir().mkpath(AppPaths::appSupport());
        QFile file(AppPaths::appSupport() + QStringLiteral("/servers.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonArray{record.toJson()}).toJson());
        file.close();
        app = VantleApp::makeModel();
        sshd.authorize(app->deviceKeyLine());
        app->connectAll();
        ServerConnection *c = app->existingConnection(record.id);
        ASSERT_TRUE(c);
        ASSERT_TRUE(eventually([&] { return c->ssh() && !c->state().is(Kind::connecting); })) << c->state().text.toStdString();
    }
    void TearDown() override
    {
        // The service the install started runs detached from the login: ended here, by its pid.
        for (const QString &file :
             {serviceHome() + QStringLiteral("/service.pid"), sshd.homeFolder() + QStringLiteral("/.units.pid")})
            if (const qint64 pid = readBytes(file).trimmed().toLongLong(); pid > 0)
                ::kill(pid_t(pid), SIGTERM);
        app.reset();
        testing_support::drainEvents();
        QDir(AppPaths::appSupport()).removeRecursively();
        Defaults::setShared(nullptr);
    }
    void standIn(const char *name, const QByteArray &script)
    {
        QFile stand(sshd.binFolder() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(stand.open(QIODevice::WriteOnly | QIODevice::Truncate));
        stand.write(script);
        stand.close();
        stand.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString serviceHome() const { return sshd.homeFolder() + QStringLiteral("/.local/share/vantle-service"); }
    // Ends the service as a restart of the server would, and waits until it is gone.
    void killService()
    {
        const qint64 pid = servicePid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
        ASSERT_TRUE(eventually([&] { return !running(pid); }));
    }
    QString program() const { return serviceHome() + QStringLiteral("/bin/vantle-service"); }
    qint64 servicePid() const { return readBytes(serviceHome() + QStringLiteral("/service.pid")).trimmed().toLongLong(); }
    SetupStepResult install(const QString &from, quint16 port, ServiceListen listen = ServiceListen::loopback)
    {
        return testing_support::awaitGuarded(AccountServiceSetup::install(*app, record.id, from, port, listen));
    }
    // Set Up on a port free when it is chosen. The service binds it only later, on the server,
    // and a program running beside the test may take it first: then it is said, and Set Up is
    // asked again on another port, as a person would. The port it ran on is kept in `port`.
    SetupStepResult installOnAFreePort(const QString &from, quint16 *port = nullptr,
                                       ServiceListen listen = ServiceListen::loopback)
    {
        for (int attempt = 0;; ++attempt) {
            const quint16 chosen = freePort();
            const SetupStepResult result = install(from, chosen, listen);
            if (port)
                *port = chosen;
            if (attempt == 9 || !result.message.contains(QStringLiteral("Port %1 on the server is in use").arg(chosen)))
                return result;
        }
    }
    // What the installed program says its pin is, asked directly.
    QString pinOnDisk() const
    {
        QProcess show;
        show.start(program(), {QStringLiteral("show-pin"), QStringLiteral("--data"), serviceHome()});
        show.waitForFinished(20000);
        return QString::fromUtf8(show.readAllStandardOutput()).trimmed();
    }
};
} // namespace

TEST_F(ServiceInstallLive, installsStartsReadsThePinAndPointsTheAccountAtAForwardToIt)
{
    quint16 port = 0;
    const SetupStepResult result = installOnAFreePort(carried, &port);
    ASSERT_EQ(result.status, QStringLiteral("done")) << result.message.toStdString();
    EXPECT_EQ(result.id, AccountServiceSetup::stepID);
    // Without a user manager the person is told what starts it again once it stops.
    EXPECT_TRUE(result.message.contains(QLatin1String("the Vantle Daemon starts it again"))) << result.message.toStdString();

    EXPECT_EQ(readBytes(program()), CarriedService::load(thisPlatform(), carried).binary);
    const qint64 first = servicePid();
    ASSERT_GT(first, 0);
    EXPECT_TRUE(running(first));

    // The address is a forward of this server to the service's loopback port, with its pin.
    const QString pin = pinOnDisk();
    ASSERT_TRUE(pin.startsWith(QLatin1String("sha256:"))) << pin.toStdString();
    const QList<SavedForward> forwards = app->forwards().forwards(record.id);
    ASSERT_EQ(forwards.size(), 1);
    const SavedForward forward = forwards[0];
    EXPECT_EQ(forward.targetHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(forward.targetPort, port);
    EXPECT_EQ(forward.listenHost, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(forward.startAutomatically);
    EXPECT_EQ(AppEnvironment::accountServiceAddress(),
              QStringLiteral("https://127.0.0.1:%1#%2").arg(forward.listenPort).arg(pin));
    ASSERT_TRUE(eventually([&] { return app->forwardRunner().state(forward.id).kind == ForwardRunner::State::Kind::running; }));

    // Through the forward the service answers with the pinned certificate, and only that one.
    HttpRequest request;
    request.url = QUrl(QStringLiteral("https://127.0.0.1:%1/v1/app-status").arg(forward.listenPort));
    request.timeout = seconds(20);
    request.pinnedCertificate = QByteArray::fromHex(pin.mid(7).toLatin1());
    const HttpResponse answer = testing_support::awaitGuarded(HttpClient::fetch(request));
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
    request.pinnedCertificate[0] = char(request.pinnedCertificate[0] ^ 1);
    EXPECT_THROW(testing_support::awaitGuarded(HttpClient::fetch(request)), HttpFailure);

    // Set Up again over the running copy: it is stopped and the new one starts on the same data
    // (the same pin) and the same forward.
    const SetupStepResult again = install(carried, port);
    ASSERT_EQ(again.status, QStringLiteral("done")) << again.message.toStdString();
    const qint64 second = servicePid();
    EXPECT_NE(second, first);
    EXPECT_TRUE(eventually([&] { return !running(first); }));
    EXPECT_TRUE(running(second));
    EXPECT_EQ(pinOnDisk(), pin);
    ASSERT_EQ(app->forwards().forwards(record.id).size(), 1);
    EXPECT_EQ(app->forwards().forwards(record.id)[0].listenPort, forward.listenPort);
    EXPECT_TRUE(QDir(serviceHome() + QStringLiteral("/bin"))
                    .entryList({QStringLiteral(".vantle-service-*")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
}

TEST_F(ServiceInstallLive, withTheAppClosedTheServersDaemonStillHandsAnApprovalToTheService)
{
    quint16 port = 0;
    ASSERT_EQ(installOnAFreePort(carried, &port).status, QStringLiteral("done"));
    const QString pin = pinOnDisk();
    const SavedForward forward = app->forwards().forwards(record.id).value(0);
    ASSERT_TRUE(eventually([&] { return app->forwardRunner().state(forward.id).kind == ForwardRunner::State::Kind::running; }));
    ASSERT_NE(forward.listenPort, port) << "the server is this machine: the forward listens elsewhere";

    // This device registers with the service's gateway, through the app's forward.
    const QString token = QString(64, QLatin1Char('c'));
    testing_support::awaitGuarded(app->registerPushToken(token));
    ASSERT_EQ(app->push().standing(), PushRegistrar::Standing::registered) << app->push().failure().toStdString();
    const PushTarget target = *app->push().target();
    EXPECT_EQ(app->serviceForwardedBy(), record.name) << "this computer reaches it only through the app";

    // The server's daemon is given the service at the server's own loopback port, never the
    // app's forward, and the device registers with it as its connection does.
    const auto push = app->devicePush(record.id);
    ASSERT_TRUE(push);
    EXPECT_EQ(push->gateway, QStringLiteral("https://127.0.0.1:%1/#%2").arg(port).arg(pin));
    testing_support::VantledProcess daemon;
    QString chatID;
    {
        testing_support::ControlLine line;
        line.open(daemon.socketPath());
        line.call(QStringLiteral("devices.register"),
                  {{"device_id", "D1"},
                   {"name", "Laptop"},
                   {"public_key", push->publicKey},
                   {"push",
                    QJsonObject{{"gateway", push->gateway},
                                {"target_id", push->targetId},
                                {"secret", push->secret},
                                {"public_key", push->publicKey}}}});
        chatID = line.call(QStringLiteral("session.create"), {{"agent", "claude"}, {"cwd", "~"}})
                     .value("session")
                     .toObject()
                     .value("id")
                     .toString();
        ASSERT_FALSE(chatID.isEmpty());
    }

    // The app closes, and its forward with it.
    app.reset();
    testing_support::drainEvents();
    // (Its listener closes on its own thread, a moment after the app.)
    EXPECT_TRUE(eventually([&] {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(forward.listenPort));
        return !probe.waitForConnected(500);
    })) << "the app's forward is gone";
    ASSERT_TRUE(testing_support::deviceLineEnded(daemon.socketPath(), QStringLiteral("D1")));

    // The agent asks for an approval; the push reaches the gateway once.
    {
        testing_support::ControlLine other;
        other.open(daemon.socketPath());
        other.call(QStringLiteral("test.request_approval"), {{"session_id", chatID}, {"approval_id", "a1"}, {"title", "Deploy"}});
    }
    const auto pushes = [&]() -> qsizetype {
        HttpRequest poll;
        poll.url = QUrl(
            QStringLiteral("https://127.0.0.1:%1/v1/push/targets/%2/pushes?since=0&timeout=0").arg(port).arg(target.targetID));
        poll.headers = {{"Authorization", "Bearer " + token.toUtf8()}};
        poll.timeout = seconds(20);
        poll.pinnedCertificate = target.pin;
        const HttpResponse answer = testing_support::awaitGuarded(HttpClient::fetch(poll));
        return answer.status == 200 ? QJsonDocument::fromJson(answer.body).object().value("pushes").toArray().size() : -1;
    };
    ASSERT_TRUE(eventually([&] { return pushes() == 1; }));
    QTest::qWait(500);
    EXPECT_EQ(pushes(), 1);
}

// By the person's choice the service listens on the server's own addresses too: this computer
// reaches it there, so the account's address is the server's own (no forward, nothing of the app
// in the way while it is closed), and the server's daemon is handed its loopback.
TEST_F(ServiceInstallLive, onEveryAddressTheAccountReachesTheServiceDirectlyWithoutAForward)
{
    quint16 port = 0;
    const SetupStepResult result = installOnAFreePort(carried, &port, ServiceListen::everyAddress);
    ASSERT_EQ(result.status, QStringLiteral("done")) << result.message.toStdString();
    EXPECT_TRUE(result.message.contains(QLatin1String("reaches it directly"))) << result.message.toStdString();
    const QString pin = pinOnDisk();
    ASSERT_TRUE(pin.startsWith(QLatin1String("sha256:"))) << pin.toStdString();
    EXPECT_EQ(AppEnvironment::accountServiceAddress(), AccountServiceSetup::directAddress(record.host, port, pin.toLatin1()));
    EXPECT_TRUE(app->forwards().forwards(record.id).isEmpty());

    // It listens beyond the loopback: the kernel's table has it on 0.0.0.0.
    const QByteArray tcp = readBytes(QStringLiteral("/proc/net/tcp"));
    EXPECT_TRUE(tcp.contains(QStringLiteral(": 00000000:%1 ").arg(port, 4, 16, QLatin1Char('0')).toUpper().toLatin1()));

    HttpRequest request;
    request.url = QUrl(QStringLiteral("https://%1:%2/v1/app-status").arg(record.host).arg(port));
    request.timeout = seconds(20);
    request.pinnedCertificate = QByteArray::fromHex(pin.mid(7).toLatin1());
    EXPECT_EQ(testing_support::awaitGuarded(HttpClient::fetch(request)).status, 200);

    // Set Up again without the choice: back on the loopback only, reached through a forward.
    ASSERT_EQ(install(carried, port).status, QStringLiteral("done"));
    EXPECT_EQ(app->forwards().forwards(record.id).size(), 1);
    EXPECT_FALSE(readBytes(QStringLiteral("/proc/net/tcp"))
                     .contains(QStringLiteral(": 00000000:%1 ").arg(port, 4, 16, QLatin1Char('0')).toUpper().toLatin1()));
}

TEST_F(ServiceInstallLive, aPortTakenByAnotherProgramIsSaidAndTheAddressIsLeftAlone)
{
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    AppEnvironment::setAccountServiceAddress(QStringLiteral("https://sync.example.org"));
    const SetupStepResult result = install(carried, other.serverPort());
    EXPECT_EQ(result.status, QStringLiteral("failed"));
    EXPECT_EQ(result.message,
              QStringLiteral("Port %1 on the server is in use by another program, so the account service "
                             "wasn't started. Stop that program and set up again.")
                  .arg(other.serverPort()));
    EXPECT_EQ(servicePid(), 0);
    EXPECT_EQ(AppEnvironment::accountServiceAddress(), QStringLiteral("https://sync.example.org"));
    EXPECT_TRUE(app->forwards().forwards(record.id).isEmpty());
}

// A fresh install's port, held by another program, gives way to the next free one, as a person
// would choose another: the service runs there and the account's forward points at it. (The
// port held is one of the test's own, never the default another test's service may be given.)
TEST_F(ServiceInstallLive, aPortTakenByAnotherProgramGivesWayToTheNextFreeOneWhereMovingOnIsAllowed)
{
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    const quint16 held = other.serverPort();
    quint16 ranOn = 0;
    const SetupStepResult result = testing_support::awaitGuarded(AccountServiceSetup::install(
        *app, record.id, carried, held, ServiceListen::loopback, ServiceInstall::portsAfterDefault, &ranOn));
    ASSERT_EQ(result.status, QStringLiteral("done")) << result.message.toStdString();
    EXPECT_GT(ranOn, held);
    EXPECT_LE(ranOn, held + ServiceInstall::portsAfterDefault);
    EXPECT_TRUE(result.message.contains(QStringLiteral("loopback port %1").arg(ranOn))) << result.message.toStdString();
    ASSERT_EQ(app->forwards().forwards(record.id).size(), 1);
    EXPECT_EQ(app->forwards().forwards(record.id)[0].targetPort, ranOn);
    const QByteArray tcp = readBytes(QStringLiteral("/proc/net/tcp"));
    EXPECT_TRUE(tcp.contains(QStringLiteral(":%1 00000000:0000 0A").arg(ranOn, 4, 16, QLatin1Char('0')).toUpper().toLatin1()));
}

// The account's forward to the service finds its port on this computer held by another program
// (the port a kept forward had, or one taken between its choice and the forward's start): the
// forward moves to a port free now, and the account's address with it, so that the account is
// never pointed at that program.
TEST_F(ServiceInstallLive, aForwardWhosePortAnotherProgramTookMovesAndTheAddressGoesWithIt)
{
    quint16 port = 0;
    const SetupStepResult result = installOnAFreePort(carried, &port);
    ASSERT_EQ(result.status, QStringLiteral("done")) << result.message.toStdString();
    const SavedForward first = app->forwards().forwards(record.id).value(0);
    ASSERT_TRUE(eventually([&] { return app->forwardRunner().state(first.id).kind == ForwardRunner::State::Kind::running; }));
    testing_support::awaitGuarded(app->forwardRunner().stop(first.id));
    QTcpServer other;
    ASSERT_TRUE(eventually([&] { return other.listen(QHostAddress::LocalHost, quint16(first.listenPort)); }));

    const SetupStepResult again = install(carried, port);
    ASSERT_EQ(again.status, QStringLiteral("done")) << again.message.toStdString();
    const QList<SavedForward> forwards = app->forwards().forwards(record.id);
    ASSERT_EQ(forwards.size(), 1);
    const SavedForward moved = forwards[0];
    EXPECT_EQ(moved.id, first.id);
    EXPECT_NE(moved.listenPort, first.listenPort);
    ASSERT_TRUE(eventually([&] { return app->forwardRunner().state(moved.id).kind == ForwardRunner::State::Kind::running; }));
    const QString pin = pinOnDisk();
    EXPECT_EQ(AppEnvironment::accountServiceAddress(), QStringLiteral("https://127.0.0.1:%1#%2").arg(moved.listenPort).arg(pin));

    HttpRequest request;
    request.url = QUrl(QStringLiteral("https://127.0.0.1:%1/v1/app-status").arg(moved.listenPort));
    request.timeout = seconds(20);
    request.pinnedCertificate = QByteArray::fromHex(pin.mid(7).toLatin1());
    EXPECT_EQ(testing_support::awaitGuarded(HttpClient::fetch(request)).status, 200);
}

// Set Up puts the service only in folders of this account alone: its folder or its bin folder a
// link to a folder open to all, or open to others itself, is refused with which folder, why and
// what to do, and nothing goes there.
TEST_F(ServiceInstallLive, aFolderAnotherAccountCouldChangeIsRefusedWithWhatToDo)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString shared = scratch.filePath(QStringLiteral("shared"));
    const QString bin = serviceHome() + QStringLiteral("/bin");
    const QString share = sshd.homeFolder() + QStringLiteral("/.local/share");
    const auto mode = [](const QString &path, int bits) { ASSERT_EQ(::chmod(path.toUtf8().constData(), mode_t(bits)), 0); };
    const auto link = [&](const QString &at) { ASSERT_EQ(::symlink(shared.toUtf8().constData(), at.toUtf8().constData()), 0); };
    const QString linked = QStringLiteral("%1 is a symbolic link, so the account service is not installed through it. Remove the "
                                          "link, or make it a folder of this account alone.");
    const QString open = QStringLiteral(
        "%1 can be written by other accounts, which could replace the account service there. Make "
        "it a folder of this account alone (chmod go-w).");
    const struct {
        const char *name;
        std::function<void()> arrange;
        QString detail;
    } cases[] = {
        {"bin a link to a folder open to all",
         [&] {
             QDir().mkpath(serviceHome());
             link(bin);
         },
         linked.arg(bin)},
        {"the service's folder a link",
         [&] {
             QDir().mkpath(share);
             link(serviceHome());
         },
         linked.arg(serviceHome())},
        {"the service's folder open to all",
         [&] {
             QDir().mkpath(serviceHome());
             mode(serviceHome(), 0777);
         },
         open.arg(serviceHome())},
        {"a folder on the way open to all",
         [&] {
             QDir().mkpath(share);
             mode(share, 0777);
         },
         open.arg(share)},
    };
    for (const auto &row : cases) {
        QDir(sshd.homeFolder() + QStringLiteral("/.local")).removeRecursively();
        QDir(shared).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(shared));
        mode(shared, 0777);
        row.arrange();
        const SetupStepResult result = installOnAFreePort(carried);
        EXPECT_EQ(result.status, QStringLiteral("failed")) << row.name;
        EXPECT_EQ(result.message.toStdString(),
                  "The account service's folder couldn't be made on the server: " + row.detail.toStdString())
            << row.name;
        EXPECT_TRUE(QDir(shared).isEmpty()) << row.name << ": nothing was put in the shared folder";
        EXPECT_FALSE(QFileInfo::exists(program())) << row.name;
    }
}

TEST_F(ServiceInstallLive, aTamperedCarriedCopyIsRefusedBeforeAnythingIsSent)
{
    QTemporaryDir copies;
    ASSERT_TRUE(copies.isValid());
    const QString packed = QStringLiteral("vantle-service-")
        + thisPlatform().toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    struct Case {
        const char *name;
        std::function<void(const QString &folder)> tamper;
        QString message;
    };
    const auto flipLastByte = [](const QString &path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x20);
        file.seek(0);
        file.write(bytes);
    };
    const std::vector<Case> cases{
        {"the packed program changed",
         [&](const QString &f) { flipLastByte(f + QLatin1Char('/') + packed + QStringLiteral(".zst")); },
         QStringLiteral("This build of Vantle has a damaged copy of %1.").arg(packed)},
        {"the manifest changed", [&](const QString &f) { flipLastByte(f + QStringLiteral("/manifest.json")); },
         QStringLiteral("The account service in this build isn't signed by Vantle's release key.")},
        {"the signature gone", [](const QString &f) { QFile::remove(f + QStringLiteral("/manifest.json.sig")); },
         QStringLiteral("This build of Vantle is missing manifest.json.sig.")},
    };
    for (const Case &c : cases) {
        const QString f = copies.filePath(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-')));
        ASSERT_TRUE(QDir().mkpath(f));
        for (const QString &name : QDir(carried).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(carried + QLatin1Char('/') + name, f + QLatin1Char('/') + name));
        c.tamper(f);
        const SetupStepResult result = installOnAFreePort(f);
        EXPECT_EQ(result.status, QStringLiteral("failed")) << c.name;
        EXPECT_EQ(result.message, c.message) << c.name;
        EXPECT_FALSE(QFileInfo::exists(serviceHome())) << c.name << ": nothing reached the server";
    }
}

// A login with a user manager: the unit the service writes is enabled and started, and runs the
// service on the loopback port. The manager is a stand-in that runs the unit's ExecStart line and
// logs what it was asked.
TEST_F(ServiceInstallLive, withAUserManagerTheServiceRunsAsItsUnit)
{
    standIn("systemctl", R"SH(#!/bin/sh
[ "$1" = --user ] || exit 1; shift
unit="$HOME/.config/systemd/user/vantle-service.service"; pids="$HOME/.units.pid"
echo "$*" >> "$HOME/.units.log"
case "$1" in
  show-environment|daemon-reload|enable) exit 0 ;;
  cat) [ -f "$unit" ]; exit ;;
  stop) [ -f "$pids" ] && kill "$(cat "$pids")" 2>/dev/null; rm -f "$pids"; exit 0 ;;
  restart) [ -f "$pids" ] && kill "$(cat "$pids")" 2>/dev/null
    line=$(sed -n 's/^ExecStart=//p' "$unit")
    nohup $line >/dev/null 2>&1 </dev/null &
    echo $! > "$pids"; exit 0 ;;
  is-failed) ! kill -0 "$(cat "$pids")" 2>/dev/null; exit ;;
esac
exit 1
)SH");
    quint16 port = 0;
    const SetupStepResult result = installOnAFreePort(carried, &port);
    ASSERT_EQ(result.status, QStringLiteral("done")) << result.message.toStdString();
    EXPECT_TRUE(result.message.contains(QLatin1String("as a systemd user service"))) << result.message.toStdString();
    const QString unit = QString::fromUtf8(
        readBytes(sshd.homeFolder() + QStringLiteral("/.config/systemd/user/vantle-service.service")));
    EXPECT_TRUE(unit.contains(
        QStringLiteral("ExecStart=%1 serve --data %2 --address 127.0.0.1 --port %3\n").arg(program(), serviceHome()).arg(port)))
        << unit.toStdString();
    const QString asked = QString::fromUtf8(readBytes(sshd.homeFolder() + QStringLiteral("/.units.log")));
    EXPECT_TRUE(asked.contains(QLatin1String("enable vantle-service.service"))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QLatin1String("restart vantle-service.service"))) << asked.toStdString();
    EXPECT_EQ(servicePid(), 0); // no process of its own
    EXPECT_TRUE(running(readBytes(sshd.homeFolder() + QStringLiteral("/.units.pid")).trimmed().toLongLong()));
    EXPECT_TRUE(AppEnvironment::accountServiceAddress().endsWith(QLatin1Char('#') + pinOnDisk()));
}

// Killed, the service installed on every address of a port of its own is found stopped by Set Up,
// which offers to start it again with those choices (and says nothing is left to do only once it
// runs); started, it runs with its own pin, and the account reaches it at the same address.
TEST_F(ServiceInstallLive, setUpOffersToStartAStoppedServiceAsItWasAndStartsIt)
{
    quint16 port = 0;
    ASSERT_EQ(installOnAFreePort(carried, &port, ServiceListen::everyAddress).status, QStringLiteral("done"));
    const QString address = AppEnvironment::accountServiceAddress();
    const QString pin = pinOnDisk();
    EXPECT_EQ(readBytes(serviceHome() + QStringLiteral("/serve.conf")),
              QStringLiteral("how=process\naddress=0.0.0.0\nport=%1\n").arg(port).toUtf8());
    killService();

    SetupServerModel model(*app, record.id, {});
    model.setServiceFolder(carried);
    testing_support::awaitGuarded(model.check());
    ASSERT_EQ(model.phase(), QStringLiteral("ready")) << model.failure().toStdString();
    ASSERT_TRUE(model.installedService());
    EXPECT_TRUE(model.serviceStopped());
    EXPECT_EQ(model.installedService()->port, port);
    EXPECT_TRUE(model.installingService()) << "offered on";
    EXPECT_TRUE(model.serviceOnEveryAddress()) << "as it was";
    EXPECT_EQ(model.serviceSwitchText(), QStringLiteral("Start the account service on this server again"));
    EXPECT_TRUE(model.serviceFooter().contains(QStringLiteral("port %1 of every address of the server").arg(port)))
        << model.serviceFooter().toStdString();
    EXPECT_TRUE(model.nothingToDo().isEmpty()) << model.nothingToDo().toStdString();
    EXPECT_TRUE(model.canSetUp());

    // Only the service's start runs here (the plan's own steps would set up this machine).
    SetupContext serviceOnly = *model.context();
    serviceOnly.plan.steps.clear();
    testing_support::awaitGuarded(model.run(serviceOnly));
    const QVariantList rows = model.resultRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toMap().value("status").toString(), QStringLiteral("done"))
        << rows[0].toMap().value("message").toString().toStdString();
    EXPECT_FALSE(model.serviceStopped());
    const qint64 again = servicePid();
    EXPECT_TRUE(running(again));
    EXPECT_EQ(pinOnDisk(), pin);
    EXPECT_EQ(AppEnvironment::accountServiceAddress(), address);
    EXPECT_TRUE(readBytes(QStringLiteral("/proc/net/tcp"))
                    .contains(QStringLiteral(": 00000000:%1 ").arg(port, 4, 16, QLatin1Char('0')).toUpper().toLatin1()));

    // Found running, it is not offered again, and a new sheet keeps its choice of every address.
    SetupServerModel next(*app, record.id, {});
    next.setServiceFolder(carried);
    testing_support::awaitGuarded(next.check());
    EXPECT_FALSE(next.serviceStopped());
    EXPECT_FALSE(next.installingService());
    EXPECT_TRUE(next.serviceOnEveryAddress());
}

// The server's page shows the stopped service among its notices, and its "Start Account Service"
// starts it again on its loopback port, reached through the same forward.
TEST_F(ServiceInstallLive, theServersPageNoticesAStoppedServiceAndStartsIt)
{
    quint16 port = 0;
    ASSERT_EQ(installOnAFreePort(carried, &port).status, QStringLiteral("done"));
    const QString address = AppEnvironment::accountServiceAddress();
    const SavedForward forward = app->forwards().forwards(record.id).value(0);
    ServerNoticesModel notices;
    notices.bind(app.get(), record.id);
    testing_support::drainEvents();
    EXPECT_TRUE(eventually([&] { return !notices.stoppedServiceShown(); }));
    killService();
    // A look runs each time the connection comes up.
    app->connection(record.id).reset();
    testing_support::awaitGuarded(app->connection(record.id).connect(false));
    ASSERT_TRUE(eventually([&] { return notices.stoppedServiceShown(); }));
    EXPECT_TRUE(notices.shown());
    EXPECT_EQ(notices.stoppedServiceTitle(), QStringLiteral("The account service on Loopback isn't running"));
    EXPECT_TRUE(notices.stoppedServiceDetail().endsWith(
        QStringLiteral("on port %1 of the server's loopback, with its own certificate.").arg(port)))
        << notices.stoppedServiceDetail().toStdString();

    testing_support::awaitGuarded(notices.startServiceNow());
    EXPECT_EQ(notices.startProblem(), QString());
    EXPECT_FALSE(notices.stoppedServiceShown());
    EXPECT_TRUE(running(servicePid()));
    EXPECT_EQ(AppEnvironment::accountServiceAddress(), address);
    ASSERT_EQ(app->forwards().forwards(record.id).size(), 1);
    EXPECT_EQ(app->forwards().forwards(record.id)[0].listenPort, forward.listenPort);
}

// Without a user manager nothing else starts it: the server's daemon, started when the app
// connects, starts the stopped service again as Set Up left it, with its pin.
TEST_F(ServiceInstallLive, theServersDaemonStartsAStoppedServiceAsItStarts)
{
    quint16 port = 0;
    ASSERT_EQ(installOnAFreePort(carried, &port).status, QStringLiteral("done"));
    const QString pin = pinOnDisk();
    killService();
    const qint64 killed = servicePid();

    // The real daemon in the login's daemon folder, as Set Up installs it; the connection starts it.
    const QString daemon = sshd.daemonHome() + QStringLiteral("/bin/vantled");
    ASSERT_TRUE(QDir().mkpath(sshd.daemonHome() + QStringLiteral("/bin")));
    ASSERT_TRUE(QFile::copy(testing_support::VantledProcess::binaryPath(), daemon));
    ASSERT_TRUE(QFile(daemon).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const auto endDaemon = qScopeGuard([&] {
        if (const qint64 pid = readBytes(sshd.daemonHome() + QStringLiteral("/vantled.pid")).trimmed().toLongLong(); pid > 0)
            ::kill(pid_t(pid), SIGTERM);
    });
    ServerConnection &c = app->connection(record.id);
    c.reset();
    testing_support::awaitGuarded(c.connect(false));
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::connected); })) << c.state().text.toStdString();

    ASSERT_TRUE(eventually([&] { return servicePid() != killed && running(servicePid()); }))
        << readBytes(sshd.daemonHome() + QStringLiteral("/vantled.log")).toStdString();
    EXPECT_EQ(pinOnDisk(), pin);
    HttpRequest request;
    request.url = QUrl(QStringLiteral("https://127.0.0.1:%1/v1/app-status").arg(port));
    request.timeout = seconds(20);
    request.pinnedCertificate = QByteArray::fromHex(pin.mid(7).toLatin1());
    EXPECT_TRUE(eventually([&] {
        try {
            return testing_support::awaitGuarded(HttpClient::fetch(request)).status == 200;
        } catch (const std::exception &) {
            return false;
        }
    }));
    EXPECT_TRUE(readBytes(sshd.daemonHome() + QStringLiteral("/vantled.log")).contains("started the account service again"));
}
