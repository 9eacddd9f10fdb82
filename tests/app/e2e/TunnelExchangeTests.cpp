// The real app's VPN, end to end, in network namespaces the program makes before anything else
// runs: the app (and so the tunnel helper it starts) lives on a client side whose only way out is a
// veth pair to a server side with sshd (password logins of a throwaway account, the test daemon
// behind it), a web server on an address only the server reaches and a name server that its
// /etc/resolv.conf names. The client side's /etc/resolv.conf names the tunnel's DNS address, as a
// person whose system takes the tunnel's DNS would have it. In the window: the server is added
// with the wizard, "Use as VPN" is chosen from its menu, the privacy sheet's "Turn On" is the
// person's consent, the helper is installed as the app installs it (run as root: directly), its
// logins to the server (which takes this device's key) are signed by the app, and the server's
// VPN row shows the tunnel connected; a page of the server is then fetched by name
// through it, and the row's traffic grows; a saved forward to that page, served through the VPN
// from its menu, is fetched at the server's name inside the VPN. A page on the server's loopback
// whose forward is served in the VPN, opened while the VPN comes up, shows the VPN's panel; served
// no more, the VPN goes off, its helper ends, and the page's panel follows.
// Every wait is bounded, and a helper still running at the end is ended by its process id.
// Runs only as root with CI=true (the throwaway account's rule), with sshd and /dev/net/tun.

#include "AppWindowTest.h"
#include "GuardedTask.h"
#include "SshServer.h"
#include "TestDaemonProcess.h"
#include "ViewTest.h"
#include "WindowDriver.h"

#include "app/model/AppModel.h"
#include "browser/BrowserItem.h"
#include "browser/BrowserItemStore.h"
#include "browser/WebEngineStart.h"
#include "app/model/TunnelChoices.h"
#include "app/model/VantleApp.h"
#include "app/shell/AppShell.h"
#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/Json.h"
#include "core/vault/SecretStore.h"
#include "core/vault/Vaults.h"
#include "connection/ServerConnection.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/ForwardRunner.h"
#include "forwards/SavedForward.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "tunnel/DirectTunnel.h"
#include "tunnel/HelperTunnelSystem.h"
#include "tunnel/TunnelController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QQuickStyle>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace view_test {
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);
}

namespace {

constexpr const char *kPage = "a page of the server, reached through the VPN 7c21";
constexpr std::size_t kPadding = 4000;
constexpr const char *kServerAddress = "192.0.2.1";
constexpr const char *kPageAddress = "10.99.0.1";

// Why the test cannot run here (no namespaces), or why its rig failed once it could; both empty
// when the rig is up.
std::string skipReason;
std::string rigProblem;
// The server side as the client sees it.
struct ServerSide {
    QString user, password, hostKey;
    quint16 port = 0;
} serverSide;

bool shell(const std::string &command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool writeText(const std::string &path, const std::string &text)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    std::fputs(text.c_str(), f);
    return std::fclose(f) == 0;
}

std::string readSome(int fd, std::size_t size, int seconds, const char *until = nullptr)
{
    std::string out;
    for (int waited = 0; out.size() < size && waited < seconds * 10;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            ++waited;
            continue;
        }
        char buffer[4096];
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, size - out.size()));
        if (n <= 0)
            break;
        out.append(buffer, size_t(n));
        if (until && out.find(until) != std::string::npos)
            break;
    }
    return out;
}

int listenOn(const char *address, int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(quint16(port));
    inet_pton(AF_INET, address, &at.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 || listen(fd, 16) != 0)
        return -1;
    return fd;
}

// The server side's web server: every request gets the page and the Host it asked for.
void serveWeb(int listener)
{
    while (true) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0)
            return;
        const std::string request = readSome(fd, 1 << 16, 5, "\r\n\r\n");
        std::string host;
        static const std::string field = "\r\nHost: ";
        if (const auto at = request.find(field); at != std::string::npos)
            host = request.substr(at + field.size(), request.find("\r\n", at + field.size()) - at - field.size());
        // Large enough that the row's traffic (in steps of a tenth of a kB) visibly grows with it.
        const std::string body = std::string(kPage) + " for " + host + "\n" + std::string(kPadding, '.');
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: "
            + std::to_string(body.size()) + "\r\n\r\n" + body;
        [[maybe_unused]] const auto sent = write(fd, reply.data(), reply.size());
        close(fd);
    }
}

// The server side's name server, over TCP as the tunnel asks: "web.test" is the page's address
// (with no IPv6 address), every other name is unknown.
void serveNames(int listener)
{
    while (true) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0)
            return;
        for (;;) {
            const std::string length = readSome(fd, 2, 5);
            if (length.size() != 2)
                break;
            const std::string query = readSome(fd, std::size_t(quint8(length[0]) << 8 | quint8(length[1])), 5);
            if (query.size() < 17)
                break;
            // The question: labels from byte 12, then its type and class.
            std::string name;
            std::size_t at = 12;
            while (at < query.size() && query[at] != 0) {
                const std::size_t label = quint8(query[at]);
                name += (name.empty() ? "" : ".") + query.substr(at + 1, label);
                at += label + 1;
            }
            if (at + 5 > query.size())
                break;
            const int type = quint8(query[at + 1]) << 8 | quint8(query[at + 2]);
            const bool known = name == "web.test";
            std::string reply = query.substr(0, at + 5);
            reply[2] = char(0x81);
            reply[3] = char(known ? 0x80 : 0x83);
            reply[6] = reply[7] = reply[8] = reply[9] = reply[10] = reply[11] = 0;
            if (known && type == 1) {
                reply[7] = 1;
                reply.append("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04\x0a\x63\x00\x01", 16);
            }
            const std::string framed = std::string{char(reply.size() >> 8), char(reply.size())} + reply;
            [[maybe_unused]] const auto sent = write(fd, framed.data(), framed.size());
        }
        close(fd);
    }
}

// The server side's answer when it cannot serve: `skip` when this machine has no namespaces for
// it, a problem of the rig otherwise.
std::string skipLine(const std::string &why, bool skip = false)
{
    return QJsonDocument(QJsonObject{{skip ? QStringLiteral("skip") : QStringLiteral("problem"), QString::fromStdString(why)}})
               .toJson(QJsonDocument::Compact)
               .toStdString()
        + "\n";
}

// The server side, in its own network and mount namespaces: waits for its end of the veth pair,
// starts what it serves, tells the client how to log in (one JSON line), and keeps it all up until
// the client side closes the pipe.
[[noreturn]] void runServerSide(int fromClient, int toClient, const std::string &folder)
{
    // No parent-death signal: the pipe's end tells this side to go, and it removes the account.
    const auto fail = [&](const std::string &why, bool skip = false) {
        const std::string line = skipLine(why, skip);
        [[maybe_unused]] const auto told = write(toClient, line.data(), line.size());
        _exit(0);
    };
    if (!writeText(folder + "/server-resolv.conf", "nameserver 127.0.0.1\n"))
        fail("no resolv.conf for the server side");
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || mount((folder + "/server-resolv.conf").c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
        fail("no network namespace for the server side", true);
    if (!shell(std::string("ip link set lo up && ip addr add ") + kPageAddress + "/32 dev lo"))
        fail("the server side's loopback could not be set up");
    // The client side moves the far end of the pair in here only once this namespace is there.
    const std::string made =
        QJsonDocument(QJsonObject{{QStringLiteral("namespace"), true}}).toJson(QJsonDocument::Compact).toStdString() + "\n";
    if (write(toClient, made.data(), made.size()) != ssize_t(made.size()))
        _exit(0);
    char byte = 0;
    if (read(fromClient, &byte, 1) != 1
        || !shell(std::string("ip addr add ") + kServerAddress + "/24 dev up1 && ip link set up1 up"))
        fail("the veth pair did not come");
    const int web = listenOn(kPageAddress, 8080), names = listenOn("127.0.0.1", 53);
    if (web < 0 || names < 0)
        fail("the web or name server could not listen");
    std::thread(serveWeb, web).detach();
    std::thread(serveNames, names).detach();

    int argc = 1;
    char name[] = "tunnel-server-side";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    {
        testing_support::ThrowawayAccount account;
        std::unique_ptr<testing_support::SshServer> sshd;
        std::unique_ptr<testing_support::TestDaemonProcess> daemon;
        std::string line;
        if (!account.isReady()) {
            line = skipLine(account.reason().toStdString());
        } else {
            try {
                testing_support::SshServer::Options options;
                options.passwordLogins = true;
                options.extraConfig << QStringLiteral("ListenAddress %1").arg(QString::fromLatin1(kServerAddress));
                sshd = std::make_unique<testing_support::SshServer>(options);
                daemon = std::make_unique<testing_support::TestDaemonProcess>(QStringList{}, sshd->daemonSocketPath());
            } catch (const std::exception &e) {
                line = skipLine(e.what());
            }
        }
        if (line.empty()) {
            const uid_t uid = ::getpwnam(account.name().toLocal8Bit().constData())->pw_uid;
            if (::chmod(sshd->folder().toLocal8Bit().constData(), 0711) != 0
                || ::chmod(sshd->daemonSocketPath().toLocal8Bit().constData(), 0777) != 0
                || ::chown(sshd->homeFolder().toLocal8Bit().constData(), uid, 0) != 0
                || ::chown((sshd->homeFolder() + "/.ssh").toLocal8Bit().constData(), uid, 0) != 0
                || ::chown(sshd->authorizedKeysPath().toLocal8Bit().constData(), uid, 0) != 0)
                line = skipLine("the sshd's folders could not be handed to the account");
        }
        if (line.empty())
            line = QJsonDocument(QJsonObject{{QStringLiteral("user"), account.name()},
                                             {QStringLiteral("password"), account.password()},
                                             {QStringLiteral("port"), int(sshd->port())},
                                             {QStringLiteral("hostKey"), sshd->hostKey()}})
                       .toJson(QJsonDocument::Compact)
                       .toStdString()
                + "\n";
        [[maybe_unused]] const auto told = write(toClient, line.data(), line.size());
        // Until the client side is done (its end of the pipe closes); then the account goes.
        while (read(fromClient, &byte, 1) > 0) {
        }
    }
    std::fflush(stderr);
    _exit(0);
}

// Makes both sides; leaves this process on the client side. Fills `skipReason` when it cannot.
void makeNamespaces(const std::string &folder)
{
    if (geteuid() != 0 || qgetenv("CI") != "true") {
        skipReason = "the VPN's end-to-end run needs root and CI=true (network namespaces, a throwaway account)";
        return;
    }
    if (access("/usr/sbin/sshd", X_OK) != 0 || access("/dev/net/tun", R_OK | W_OK) != 0) {
        skipReason = "the VPN's end-to-end run needs sshd and /dev/net/tun";
        return;
    }
    int toServer[2], fromServer[2];
    if (pipe2(toServer, O_CLOEXEC) != 0 || pipe2(fromServer, O_CLOEXEC) != 0) {
        skipReason = "no pipes";
        return;
    }
    signal(SIGPIPE, SIG_IGN);
    std::fflush(nullptr);
    const pid_t server = fork();
    if (server == 0) {
        close(toServer[1]);
        close(fromServer[0]);
        runServerSide(toServer[0], fromServer[1], folder);
    }
    close(toServer[0]);
    close(fromServer[1]);
    // The far end of the pair goes to the server side's namespace only once that has one of its
    // own: before, it would land in the namespace the server side was forked in. A server side
    // that stopped before says why instead.
    std::string line = readSome(fromServer[0], 1 << 16, 60, "\n");
    if (QJsonDocument::fromJson(QByteArray::fromStdString(line)).object().contains(QStringLiteral("namespace"))) {
        const std::string veth = "ip link set lo up && ip link add up0 type veth peer name up1 netns " + std::to_string(server)
            + " && ip addr add 192.0.2.2/24 dev up0 && ip link set up0 up && ip route add default via " + kServerAddress
            + " dev up0";
        // Names are looked up in the hosts file and by DNS only, never through a resolver service of
        // the machine outside the namespace.
        if (!writeText(folder + "/client-resolv.conf", "nameserver 198.18.0.2\noptions timeout:5 attempts:2\n")
            || !writeText(folder + "/client-nsswitch.conf", "hosts: files dns\n") || unshare(CLONE_NEWNET | CLONE_NEWNS) != 0
            || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || mount((folder + "/client-resolv.conf").c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0
            || mount((folder + "/client-nsswitch.conf").c_str(), "/etc/nsswitch.conf", nullptr, MS_BIND, nullptr) != 0
            || !shell(veth)) {
            skipReason = "no network namespace for the client side";
            kill(server, SIGKILL);
            return;
        }
        [[maybe_unused]] const auto told = write(toServer[1], "1", 1);
        // The server side holds its end until this program ends.
        line = readSome(fromServer[0], 1 << 16, 60, "\n");
    }
    const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    if (answer.contains(QStringLiteral("skip"))) {
        skipReason = answer.value(QStringLiteral("skip")).toString().toStdString();
        return;
    }
    if (!answer.contains(QStringLiteral("port"))) {
        rigProblem = "the server side did not come up: "
            + (line.empty() ? std::string("no answer") : answer.value(QStringLiteral("problem")).toString().toStdString());
        return;
    }
    serverSide.user = answer.value(QStringLiteral("user")).toString();
    serverSide.password = answer.value(QStringLiteral("password")).toString();
    serverSide.hostKey = answer.value(QStringLiteral("hostKey")).toString();
    serverSide.port = quint16(answer.value(QStringLiteral("port")).toInt());
}

// The helpers running the test's own installed copy, by process id.
QList<pid_t> helperProcesses()
{
    const QString installed = QFileInfo(qEnvironmentVariable("VANTLE_TUNNEL_INSTALLED")).canonicalFilePath();
    QList<pid_t> out;
    if (installed.isEmpty())
        return out;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (number && pid != getpid() && QFileInfo(proc.filePath(entry + QStringLiteral("/exe"))).symLinkTarget() == installed)
            out << pid_t(pid);
    }
    return out;
}

// Ends what is left of the helpers this run started: asked by a signal, then killed. They write to
// this program's output, so one left running would keep ctest waiting.
void endHelpers()
{
    QList<pid_t> left = helperProcesses();
    for (const pid_t pid : left)
        ::kill(pid, SIGTERM);
    for (int i = 0; i < 50 && !left.isEmpty(); ++i) {
        QThread::msleep(100);
        left = helperProcesses();
    }
    for (const pid_t pid : left) {
        std::fprintf(stderr, "[ note ] the tunnel helper %d did not end; it is killed\n", int(pid));
        ::kill(pid, SIGKILL);
    }
}

using testing_support::eventually;
using Kind = ServerConnection::State::Kind;

class TunnelExchangeTest : public AppWindowTest {
protected:
    // The VPN row's status line; empty while it shows none.
    QString vpnStatus() const
    {
        QQuickItem *status = main.item(QStringLiteral("vpnStatus"));
        return status ? WindowDriver::textOf(status) : QString();
    }
};

// The bytes a row's "Connected · <count> · <connections>" says, in bytes.
double bytesIn(const QString &status)
{
    const auto match = QRegularExpression(QStringLiteral("Connected · ([0-9.,]+)\\s*(bytes|byte|kB|KB|MB|GB)")).match(status);
    if (!match.hasMatch())
        return -1;
    QString number = match.captured(1);
    number.remove(u',');
    const QString unit = match.captured(2);
    const double scale = unit.compare(QLatin1String("kB"), Qt::CaseInsensitive) == 0 ? 1e3
        : unit == QLatin1String("MB")                                                ? 1e6
        : unit == QLatin1String("GB")                                                ? 1e9
                                                                                     : 1;
    return number.toDouble() * scale;
}

// The page at `url`, or the error's text. The helper now and then aborts a new flow as it opens
// (its log says "flow on port … aborted"), and the page then comes back cut or empty: one more
// fetch, said in the output.
QByteArray fetch(QNetworkAccessManager &network, const QUrl &url, const QByteArray &expected)
{
    QByteArray body;
    for (int attempt = 0; attempt < 2 && body != expected; ++attempt) {
        if (attempt > 0)
            std::fprintf(stderr, "[ note ] the first fetch of %s failed; fetching again\n", qPrintable(url.toString()));
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 60000))
            return QByteArrayLiteral("error: no answer in a minute");
        body = reply->error() == QNetworkReply::NoError ? reply->readAll()
                                                        : QByteArray("error: ") + reply->errorString().toUtf8();
    }
    return body;
}

TEST_F(TunnelExchangeTest, APersonTurnsOnTheVPNAndAPageOfTheServerIsFetchedByNameThroughIt)
{
    if (!skipReason.empty())
        GTEST_SKIP() << skipReason;
    ASSERT_TRUE(rigProblem.empty()) << rigProblem;
    ASSERT_NO_FATAL_FAILURE(start(QSize(1100, 900)));
    ASSERT_TRUE(main.addServerWithWizard(QStringLiteral("Exit"), QString::fromLatin1(kServerAddress), serverSide.port,
                                         serverSide.user, serverSide.password));
    const Server server = app().store().servers().first();
    EXPECT_EQ(server.hostKey, serverSide.hostKey);
    ServerConnection &c = app().connection(server.id);
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::connected); })) << c.state().text.toStdString();

    // The server logs in with this device's key, which the wizard installed, and no password is
    // kept for it: the helper's logins to it are signed by the app.
    app().sshKeys().setLoginMethod(LoginMethod::deviceKey(), server.id);
    PasswordVault::remove(uuidText(server.id));

    // "Use as VPN" from the server's menu; the first time, the privacy sheet asks.
    ASSERT_TRUE(main.click(main.itemWithText(QStringLiteral("serverName"), QStringLiteral("Exit")), Qt::RightButton));
    main.frame();
    ASSERT_TRUE(main.click(QStringLiteral("entry:useAsVPN")));
    QQuickItem *sheet = main.waitFor(QStringLiteral("tunnelPrivacySheet"));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(main.click(WindowDriver::within(sheet, QStringLiteral("confirmButton"))));

    // The helper is installed (its copy beside the test program, to the place the environment
    // names), started with the work, and the row says the tunnel is connected.
    ASSERT_NE(main.waitFor(QStringLiteral("serverVPNRow")), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vpnStatus().startsWith(QStringLiteral("Connected · ")); }, 90000))
        << "the row says: " << vpnStatus().toStdString()
        << "; the tunnel: " << app().tunnel().problem().value_or(QString()).toStdString();
    EXPECT_TRUE(app().directTunnel().failure() == std::nullopt);
    const double before = bytesIn(vpnStatus());
    ASSERT_GE(before, 0) << vpnStatus().toStdString();

    // By name: the client side asks the tunnel's DNS, which the server's resolver answers; the
    // page's address is reached only through the tunnel.
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    const QByteArray expected = QByteArray(kPage) + " for web.test:8080\n" + QByteArray(qsizetype(kPadding), '.');
    QByteArray body = fetch(network, QUrl(QStringLiteral("http://web.test:8080/")), expected);
    EXPECT_EQ(body.left(200), expected.left(200));
    EXPECT_EQ(body.size(), expected.size());

    // The row's traffic grew with the page (the status is polled every second while on screen).
    ASSERT_TRUE(QTest::qWaitFor([&] { return bytesIn(vpnStatus()) > before; }, 20000)) << vpnStatus().toStdString();
    EXPECT_EQ(app().tunnel().phase(), TunnelController::Phase::on);

    // A saved forward to the page, served through the VPN from its menu in the sidebar: the page
    // is fetched at the server's name inside the VPN, over the served forward's own chain.
    SavedForward web = SavedForward::newFor(server.id);
    web.name = QStringLiteral("Web");
    web.listenPort = 8080;
    web.targetHost = QString::fromLatin1(kPageAddress);
    web.targetPort = 8080;
    app().forwards().put(web);
    // The server's forwards are folded under their group: opened as a person opens it.
    ASSERT_NE(main.waitFor(QStringLiteral("forwardsGroup")), nullptr);
    if (!main.itemWithText(QStringLiteral("forwardTitle"), QStringLiteral("Web"))) {
        ASSERT_TRUE(main.click(QStringLiteral("forwardsGroup")));
    }
    ASSERT_TRUE(eventually([&] { return main.itemWithText(QStringLiteral("forwardTitle"), QStringLiteral("Web")) != nullptr; }));
    ASSERT_TRUE(main.click(main.itemWithText(QStringLiteral("forwardTitle"), QStringLiteral("Web")), Qt::RightButton));
    main.frame();
    ASSERT_TRUE(main.click(QStringLiteral("entry:serveVPN")));
    ASSERT_TRUE(eventually([&] { return app().tunnelChoices().servedAddress(web).has_value(); }));
    EXPECT_EQ(app().tunnelChoices().servedAddress(web), QStringLiteral("exit.vantle.internal:8080"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return app().tunnel().report() && app().tunnel().report()->served.contains(QStringLiteral("exit")); }, 60000))
        << "the helper's problem: " << app().tunnel().report().value_or(TunnelReport{}).problems.value(server.id).toStdString();
    const QByteArray servedPage = QByteArray(kPage) + " for exit.vantle.internal:8080\n" + QByteArray(qsizetype(kPadding), '.');
    body = fetch(network, QUrl(QStringLiteral("http://exit.vantle.internal:8080/")), servedPage);
    EXPECT_EQ(body.left(200), servedPage.left(200));
    EXPECT_EQ(body.size(), servedPage.size());
    // Served no more, from the same menu.
    ASSERT_TRUE(main.click(main.itemWithText(QStringLiteral("forwardTitle"), QStringLiteral("Web")), Qt::RightButton));
    main.frame();
    ASSERT_TRUE(main.click(QStringLiteral("entry:unserveVPN")));
    ASSERT_TRUE(eventually([&] { return app().tunnel().work().served.isEmpty(); }));

    // "Turn Off VPN" from the same menu: the helper undoes the tunnel and ends.
    ASSERT_TRUE(main.click(main.itemWithText(QStringLiteral("serverName"), QStringLiteral("Exit")), Qt::RightButton));
    main.frame();
    ASSERT_TRUE(main.click(QStringLiteral("entry:vpnOff")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app().tunnel().phase() == TunnelController::Phase::off; }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(HelperTunnelSystem::defaultSocketPath()); }, 15000));
    EXPECT_EQ(vpnStatus(), QString());
}

// A page on the server's own loopback whose saved forward the person serves in the VPN: opened
// while the VPN is still coming up, its web tab shows the VPN's panel in place of the page, and
// nothing is forwarded for it outside the VPN. Served no more (right after the VPN came up, while
// its chain may still be logging in), the VPN goes off and its helper ends; the page, opened
// again, no longer asks for the VPN.
TEST_F(TunnelExchangeTest, APageOnlyTheVPNReachesShowsTheVPNsPanelUntilItsForwardIsServedNoMore)
{
    if (!skipReason.empty())
        GTEST_SKIP() << skipReason;
    ASSERT_TRUE(rigProblem.empty()) << rigProblem;
    ASSERT_NO_FATAL_FAILURE(start(QSize(1100, 800)));
    ASSERT_TRUE(main.addServerWithWizard(QStringLiteral("Dev"), QString::fromLatin1(kServerAddress), serverSide.port,
                                         serverSide.user, serverSide.password));
    const Server server = app().store().servers().first();
    ServerConnection &c = app().connection(server.id);
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::connected); })) << c.state().text.toStdString();
    app().sshKeys().setLoginMethod(LoginMethod::deviceKey(), server.id);
    PasswordVault::remove(uuidText(server.id));

    SavedForward dev = SavedForward::newFor(server.id);
    dev.name = QStringLiteral("Dev");
    dev.listenPort = 5173;
    dev.targetHost = QStringLiteral("localhost");
    dev.targetPort = 5173;
    app().forwards().put(dev);
    BrowserItem page;
    page.id = QUuid::createUuid();
    page.serverID = server.id;
    page.kind = BrowserItem::Kind::web(QUrl(QStringLiteral("http://localhost:5173/")));
    page.createdAt = Clock::current().now();
    auto items = app().browserItems().items();
    items << page;
    app().browserItems().setItems(items);

    ASSERT_NE(main.waitFor(QStringLiteral("forwardsGroup")), nullptr);
    if (!main.itemWithText(QStringLiteral("forwardTitle"), QStringLiteral("Dev")))
        ASSERT_TRUE(main.click(QStringLiteral("forwardsGroup")));
    ASSERT_TRUE(eventually([&] { return main.itemWithText(QStringLiteral("forwardTitle"), QStringLiteral("Dev")) != nullptr; }));
    ASSERT_TRUE(main.click(main.itemWithText(QStringLiteral("forwardTitle"), QStringLiteral("Dev")), Qt::RightButton));
    main.frame();
    ASSERT_TRUE(main.click(QStringLiteral("entry:serveVPN")));
    if (QQuickItem *sheet = main.waitFor(QStringLiteral("tunnelPrivacySheet"), 3000))
        ASSERT_TRUE(main.click(WindowDriver::within(sheet, QStringLiteral("confirmButton"))));
    // Served now, and the VPN still coming up (its helper is installed, started and logged in
    // first): the page's entry is opened, as from its row in the sidebar.
    ASSERT_TRUE(eventually([&] { return app().tunnel().work().servedEntry(server.id) != nullptr; }));
    ASSERT_NE(app().tunnel().phase(), TunnelController::Phase::on);
    app().setBrowserSelection(BrowserSelection{server.id, page.id});
    const auto panelText = [&] {
        QQuickItem *panel = main.item(QStringLiteral("webProblem"));
        return panel && panel->isVisible() ? WindowDriver::allText(panel) : QString();
    };
    const QString vpnTitle = QStringLiteral("Opens through Vantle's VPN");
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelText().contains(vpnTitle); }, 30000))
        << "the panel says: " << panelText().toStdString();
    main.frame();
    // With VANTLE_E2E_PICTURES set, the window is saved there.
    if (const QString folder = qEnvironmentVariable("VANTLE_E2E_PICTURES"); !folder.isEmpty())
        main.window()->grabWindow().save(folder + QStringLiteral("/vpn-panel.png"));
    EXPECT_TRUE(panelText().contains(QStringLiteral(
        "localhost:5173 on Dev is reached through a forward to its port 5173 in Vantle's VPN. Turn it on to open the page.")))
        << panelText().toStdString();
    EXPECT_FALSE(app().forwardRunner().on().contains(dev.id)) << "the saved forward was not started beside the VPN";
    EXPECT_FALSE(app().forwardRunner().pageForward(server.id, 5173).has_value());

    // The VPN comes up; at once the forward is served no more, from its menu: the VPN goes off
    // and its helper ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app().tunnel().phase() == TunnelController::Phase::on; }, 90000))
        << "the tunnel: " << app().tunnel().problem().value_or(QString()).toStdString();
    ASSERT_TRUE(main.click(main.itemWithText(QStringLiteral("forwardTitle"), QStringLiteral("Dev")), Qt::RightButton));
    main.frame();
    ASSERT_TRUE(main.click(QStringLiteral("entry:unserveVPN")));
    ASSERT_TRUE(eventually([&] { return app().tunnel().work().served.isEmpty(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app().tunnel().phase() == TunnelController::Phase::off; }, 30000))
        << "the VPN reads " << int(app().tunnel().phase());
    EXPECT_TRUE(QTest::qWaitFor([&] { return helperProcesses().isEmpty(); }, 15000)) << "the helper still runs";
    EXPECT_FALSE(QFile::exists(HelperTunnelSystem::defaultSocketPath()));

    // Opened again, the page is no longer one only the VPN reaches: its panel no longer says so.
    ASSERT_TRUE(main.click(QStringLiteral("webReload")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panelText().contains(vpnTitle); }, 30000))
        << "the panel says: " << panelText().toStdString();
}

QtMessageHandler previousHandler = nullptr;

void recordingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    view_test::recordMessage(type, context, message);
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    const std::string folder = home.path().toStdString();
    ::chmod(folder.c_str(), 0755);
    // Before any thread starts: every thread after this one, and every program it starts, is on
    // the client side.
    makeNamespaces(folder);

    qputenv("VANTLE_HOME", home.path().toUtf8());
    // The helper's socket, its kept work and its installed copy stay in the test's folder.
    QDir().mkpath(home.filePath(QStringLiteral("runtime")));
    ::chmod(home.filePath(QStringLiteral("runtime")).toLocal8Bit().constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("runtime")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("VANTLE_TUNNEL_PROGRAM", VANTLE_TUNNEL_PATH);
    qputenv("VANTLE_TUNNEL_INSTALLED", home.filePath(QStringLiteral("libexec/vantle/vantle-tunnel")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    previousHandler = qInstallMessageHandler(recordingHandler);
    // As the app readies the web engine (a web tab is shown): before the application object.
    WebEngineStart::prepare();

    int result = 0;
    QStringList stray;
    {
        QGuiApplication app(argc, argv);
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
        // A helper a failed test left running is asked to end (it outlives the app on purpose),
        // and ended if it does not.
        QLocalSocket helper;
        helper.connectToServer(HelperTunnelSystem::defaultSocketPath());
        if (helper.waitForConnected(1000)) {
            helper.write("{\"stop\":\"the test ended\"}\n");
            helper.waitForBytesWritten(1000);
            helper.waitForReadyRead(5000);
        }
        endHelpers();
        Clock::current().abandonTimers();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        stray = view_test::takeWarnings();
    }
    for (const QString &warning : stray)
        std::fprintf(stderr, "QML warning outside a test: %s\n", qPrintable(warning));
    return result != 0 || !stray.isEmpty() ? 1 : 0;
}
