// vantle-tunnel: the tunnel helper the app starts. It listens on its socket in the user's runtime
// folder, runs and obeys only for the person who installed it (HelperOwner.h), and carries the
// tunnel's work over SSH hop chains.

#include "core/AppPaths.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/ssh/SshIo.h"
#include "core/tunnel/HelperOwner.h"
#include "helpers/tunnel/control/AppSignAgent.h"
#include "helpers/tunnel/device/LinkWatch.h"
#include "helpers/tunnel/engine/LwipPacketTunnel.h"
#include "helpers/tunnel/device/ResolvedDns.h"
#include "helpers/tunnel/control/SshHopSessions.h"
#include "helpers/tunnel/device/TunNetworkSettings.h"
#include "helpers/tunnel/control/TunnelProvider.h"
#include "helpers/tunnel/control/TunnelSocket.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QSocketNotifier>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = write(signalPipe[1], &byte, 1);
}

// Every flow holds two descriptors (both ends of its channel's socket pair): the usual soft limit
// of 1,024 would refuse flows from about 500 on, long before the hard limit. Nothing here uses
// select(), so the hard limit is safe to take.
void raiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The settings go to the device of the stack that runs now.
class CurrentDeviceSettings : public NetworkSettings {
public:
    std::weak_ptr<LwipPacketTunnel> tunnel;
    ResolvedDns dns;
    QCoro::Task<void> apply(const TunnelNetworkPlan &plan, const QString &remoteAddress) override
    {
        const auto running = tunnel.lock();
        if (!running)
            throw UserError(QStringLiteral("The tunnel has no device."));
        TunNetworkSettings settings(running->device(), &dns);
        co_await settings.apply(plan, remoteAddress);
    }
};
} // namespace

int main(int argc, char **argv)
{
    // Before anything else: the installed copy runs only for the person who installed it.
    if (const auto refused = HelperOwner::refusal(HelperOwner::runningProgram(), getuid(), HelperOwner::holdsCapabilities())) {
        std::fprintf(stderr, "vantle-tunnel: %s\n", qUtf8Printable(*refused));
        return 77;
    }
    raiseDescriptorLimit();
    QCoreApplication app(argc, argv);
    // Declared before everything that opens sessions, so run after all of it has gone: the hop
    // sessions' threads have finished before main returns and the process's cleanup at exit begins.
    // A login still reading its agent then (one whose signature the app never gave) finds the
    // agent's end closed first, or its thread would never finish.
    const auto sessionThreadsEnded = qScopeGuard([] {
        AppSignAgent::endAll();
        SshIo::endAll();
    });
    QString socketPath = TunnelSocket::defaultPath();
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == u"--socket" && i + 1 < args.size()) {
            socketPath = args[++i];
        } else {
            const bool help = args[i] == u"--help" || args[i] == u"-h";
            std::fprintf(help ? stdout : stderr,
                         "usage: vantle-tunnel [--socket PATH]\n"
                         "The app starts it: it carries the tunnel the app asks for.\n");
            return help ? 0 : 2;
        }
    }

    Defaults defaults(AppPaths::config() + QStringLiteral("/tunnel-defaults.json"));
    TunnelProvider *running = nullptr;
    // A hop that logs in with a key only the app holds waits for the app's signature.
    SshHopSessions sessions([&running](const QUuid &server) { return running ? running->logins().login(server) : std::nullopt; },
                            [&running](std::optional<QString> fingerprint, QByteArray data) -> QCoro::Task<QByteArray> {
                                if (!running)
                                    throw UserError(QStringLiteral("The tunnel is not running."));
                                co_return co_await running->logins().requestSignature(std::move(fingerprint), std::move(data));
                            });
    TunnelProvider::Environment environment;
    environment.jobs.defaults = &defaults;
    environment.jobs.sessions = &sessions;
    CurrentDeviceSettings settings;
    environment.jobs.settings = &settings;
    environment.makeTunnel = [&settings]() -> PacketTunnelRef {
        auto tunnel = std::make_shared<LwipPacketTunnel>(std::make_unique<TunDevice>());
        settings.tunnel = tunnel;
        return tunnel;
    };
    // The path leaves the tunnel's own device out: its coming and going is no change of the path.
    const auto ownDevice = [&settings] {
        const auto tunnel = settings.tunnel.lock();
        return tunnel ? tunnel->device().name() : QString();
    };
    environment.currentPath = [ownDevice] { return currentNetworkPath(ownDevice()); };
    // The computer's own networks stay its own: the plan routes none of them into the tunnel.
    environment.jobs.localNetworks = [ownDevice] { return currentLocalNetworks(ownDevice()); };
    TunnelProvider provider(environment);
    running = &provider;
    // Links and addresses that come and go: a new path drops the chains and tries them again.
    std::unique_ptr<LinkWatch> links;
    try {
        links = std::make_unique<LinkWatch>();
        auto *notifier = new QSocketNotifier(links->fd(), QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&] {
            if (links->takeEvents())
                provider.pathChanged(currentNetworkPath(ownDevice()));
        });
    } catch (const UserError &e) {
        std::fprintf(stderr, "vantle-tunnel: %s\n", e.what());
    }
    TunnelSocket socket(provider);
    provider.logins().signThroughApp([&socket] { socket.noticeSign(); });
    QObject::connect(&socket, &TunnelSocket::stopped, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    // SIGTERM and SIGINT stop the tunnel as a stop line would, undoing what it set up.
    if (pipe(signalPipe) == 0) {
        auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&] {
            char byte;
            [[maybe_unused]] const auto got = read(signalPipe[0], &byte, 1);
            startTask("tunnel stop", [&](TaskHandle) -> QCoro::Task<void> {
                co_await provider.stop(QStringLiteral("the helper was asked to end"));
                QCoreApplication::quit();
            });
        });
        std::signal(SIGTERM, onSignal);
        // A flow's channel whose other end has gone fails its write instead of ending the helper.
        std::signal(SIGPIPE, SIG_IGN);
        std::signal(SIGINT, onSignal);
    }
    // Listening last: whoever finds the socket may also end the helper by a signal.
    try {
        socket.listen(socketPath);
    } catch (const UserError &e) {
        std::fprintf(stderr, "vantle-tunnel: %s\n", e.what());
        return 1;
    }
    const int code = app.exec();
    unlink(QFile::encodeName(socketPath).constData());
    return code;
}
