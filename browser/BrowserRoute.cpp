/*
 * Finds or starts the forward through which this device reaches a page on a server's loopback, and
 * rewrites addresses between its two ends. route prefers a saved forward, then the runner's page
 * forward for the port, then a new one, and waits while it is starting; systemBrowserAddress
 * builds on that for another browser. The state of forwards lives in the runner, so it is read
 * again after a wait, when it may have changed. Page forwards are stopped through
 * releasePageForward, which spares those still needed, or turnOffPageForward, which does not.
 */
#include "browser/BrowserRoute.h"

#include "browser/BrowserAddress.h"
#include "browser/BrowserItemStore.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/tunnel/TunnelWork.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/ForwardRunner.h"
#include "servers/ServerStore.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

using StateKind = ForwardRunner::State::Kind;

QString tr(const char *text)
{
    return QCoreApplication::translate("BrowserRoute", text);
}

bool isLoopbackTarget(const QString &host)
{
    const QString lower = host.toLower();
    return lower == QLatin1String("localhost") || lower == QLatin1String("127.0.0.1") || lower == QLatin1String("::1");
}

// `address` at localhost:port, or none when it does not rebuild.
std::optional<BrowserRoute::Route> routeAt(const QUrl &address, quint16 port)
{
    QUrl loaded = address;
    loaded.setHost(QStringLiteral("localhost"));
    loaded.setPort(port);
    if (!loaded.isValid())
        return std::nullopt;
    return BrowserRoute::Route{address, loaded, QStringLiteral("localhost"), port};
}

// Until the forward is no longer starting (another tab's start of it is under way).
QCoro::Task<void> whileStarting(QPointer<ForwardRunner> runner, QUuid id)
{
    // statesChanged does not say which forward changed, so the state is checked again after each
    // wake-up. The QPointer ends the loop once the runner is gone.
    while (runner && runner->state(id).kind == StateKind::starting) {
        Promise<void> changed;
        // Shared so that the handler can disconnect itself: the connection is known only after
        // connect returns, by which time the lambda already holds its copy.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(runner.data(), &ForwardRunner::statesChanged, runner.data(), [changed, connection] {
            QObject::disconnect(*connection);
            changed.fulfil();
        });
        // Without this the coroutine would stay suspended if the runner were destroyed mid-start.
        // Qt clears QPointers before it emits destroyed, so the loop condition then sees null.
        auto gone = QObject::connect(runner.data(), &QObject::destroyed, [changed] { changed.fulfil(); });
        co_await std::move(changed);
        // Dropped on each turn, or the handlers would pile up on the runner.
        QObject::disconnect(gone);
    }
}

} // namespace

// The base class is initialised first, so the message is built before `name` is moved into the
// member. Both values go into one arg call, so a "%1" inside a server's name is not taken for a
// placeholder.
BrowserRoute::NeedsVPN::NeedsVPN(QString name, quint16 port_, std::optional<SavedForward> forward_)
    : UserError(tr("localhost:%1 on %2 is reached through a forward to its port %1 in Vantle's VPN. Turn it on to open the page.")
                    .arg(QString::number(port_), name)),
      serverName(std::move(name)),
      port(port_),
      forward(std::move(forward_))
{}

QString BrowserRoute::NeedsVPN::offMessage() const
{
    return tr("Vantle reaches localhost:%1 on %2 through its VPN. Turn on the forward to open it in your browser.")
        .arg(QString::number(port), serverName);
}

QUrl BrowserRoute::Route::addressFor(const QUrl &url) const
{
    const QString urlHost = url.host(QUrl::FullyDecoded);
    if (urlHost.isEmpty() || urlHost != host)
        return url;
    const int urlPort = std::max(url.port(), 0);
    if (urlPort > 65535 || urlPort != port)
        return url;
    const auto serverPort = browser::localPort(address);
    if (!serverPort)
        return url;
    QUrl out = url;
    const QString serverHost = address.host(QUrl::FullyDecoded);
    out.setHost(serverHost.isEmpty() ? QStringLiteral("localhost") : serverHost);
    out.setPort(*serverPort);
    return out.isValid() ? out : url;
}

std::optional<SavedForward> BrowserRoute::servingForward(const ForwardLibrary &library, const QUuid &serverID, quint16 port)
{
    for (const auto &forward : library.forwards(serverID))
        if (forward.kind == SavedForward::Kind::local && forward.targetPort == port && isLoopbackTarget(forward.targetHost))
            return forward;
    return std::nullopt;
}

QUrl BrowserRoute::localAddress(const QUrl &address, const QUuid &serverID, const Sources &sources)
{
    const QString host = address.host(QUrl::FullyDecoded).toLower();
    if (host.isEmpty())
        return address;
    // The leading dot belongs to the suffix, so that cutting it off leaves the bare label for the
    // comparison below.
    const QString suffix = u'.' + tunnelNameSuffix();
    if (!host.endsWith(suffix) || !sources.servers || !sources.vpnNames)
        return address;
    const auto server = sources.servers->server(serverID);
    if (!server)
        return address;
    const auto names = sources.vpnNames(serverID);
    if (!names)
        return address;
    const QString label = host.chopped(suffix.size());
    // The two full names lose as many characters as the suffix has, while `label` is compared
    // whole. The minimum keeps chopped within its allowed range for a name shorter than the
    // suffix.
    const auto less = [&](const QString &name) { return name.toLower().chopped(std::min(suffix.size(), name.size())); };
    if (label != less(names->reported) && label != less(names->hostName) && label != names->label.toLower())
        return address;
    // The first local forward listening on this port gives the target. If one listens on 8080 for
    // target port 3000, port 8080 becomes localhost:3000; with no such forward it becomes
    // localhost:8080.
    const int port = address.port(80);
    int target = port;
    if (sources.library)
        for (const auto &forward : sources.library->forwards(serverID))
            if (forward.kind == SavedForward::Kind::local && forward.listenPort == port) {
                // Checked before the cast, so that a stored port out of range leaves the address
                // alone instead of being narrowed to another number.
                if (forward.targetPort < 0 || forward.targetPort > 65535)
                    return address;
                target = int(forward.targetPort);
                break;
            }
    QUrl out = address;
    out.setHost(QStringLiteral("localhost"));
    out.setPort(target);
    return out.isValid() ? out : address;
}

bool BrowserRoute::usesPort(const BrowserItem &item, quint16 port)
{
    // An empty optional does not equal a port, so an address without a local port gives false
    // here.
    return item.kind.isWeb() && browser::localPort(*item.kind.url) == port;
}

SavedForward BrowserRoute::newPageForward(const QUrl &address, const QUuid &serverID, quint16 port)
{
    SavedForward forward;
    forward.id = QUuid::createUuid();
    forward.serverID = serverID;
    forward.name = browser::hostAndPort(address);
    forward.kind = SavedForward::Kind::local;
    forward.listenHost = QStringLiteral("localhost");
    // The port really chosen is known only once the forward runs; route takes it from the runner's
    // status.
    forward.listenPort = 0;
    forward.targetHost = QStringLiteral("localhost");
    forward.targetPort = port;
    forward.startAutomatically = false;
    forward.updatedAt = Clock::current().now();
    return forward;
}

QCoro::Task<std::optional<BrowserRoute::Route>> BrowserRoute::route(QUrl address, QUuid serverID, Sources sources)
{
    const auto port = browser::localPort(address);
    if (!port)
        co_return std::nullopt;
    const auto server = sources.servers->server(serverID);
    if (!server)
        co_return std::nullopt;
    // The runner may be destroyed while this coroutine is suspended; the QPointer lets the code
    // after the waits notice.
    QPointer<ForwardRunner> runner(sources.runner);
    const auto saved = servingForward(*sources.library, serverID, *port);
    if (saved && sources.onlyThroughVPN && sources.onlyThroughVPN(serverID, saved->id))
        throw NeedsVPN(server->name, *port, saved);
    const auto page = runner->pageForward(serverID, *port);
    // Reusing the runner's page forward keeps its id, so the state lookup below finds a forward
    // that is already running or starting for another tab.
    const SavedForward forward = saved ? *saved : page ? *page : newPageForward(address, serverID, *port);

    const auto state = runner->state(forward.id);
    // Both must hold: a forward in the running state whose status is not running yet goes on to
    // the start below.
    if (state.kind == StateKind::running && state.status.running)
        co_return routeAt(address, state.status.port);

    if (state.kind != StateKind::starting) {
        if (saved)
            co_await runner->start(forward);
        else
            co_await runner->startForPage(forward);
    }
    // A start another tab made is still under way: its outcome is this route's too.
    co_await whileStarting(runner, forward.id);
    if (!runner)
        throw NotRunning(tr("The forward to port %1 on %2 didn't start.").arg(*port).arg(server->name));

    // Read afresh, as `state` dates from before the waits. Only `starting` is waited out: a
    // forward that is `waiting` ends the route with the runner's text, just as a failed one does.
    const auto after = runner->state(forward.id);
    switch (after.kind) {
    case StateKind::running:
        co_return routeAt(address, after.status.port);
    case StateKind::waiting:
    case StateKind::failed:
        throw NotRunning(after.text);
    case StateKind::inUse:
        throw NotRunning(after.inUse.message());
    case StateKind::starting:
    case StateKind::stopped:
        break;
    }
    throw NotRunning(tr("The forward to port %1 on %2 didn't start.").arg(*port).arg(server->name));
}

QCoro::Task<QUrl> BrowserRoute::systemBrowserAddress(QUrl address, QUuid serverID, Sources sources)
{
    const auto port = browser::localPort(address);
    if (!port)
        co_return address;
    const QString unforwarded = browser::hostAndPort(address) + tr(" couldn't be forwarded.");
    std::optional<Route> route;
    // The exception is carried out of the handler because co_await is not allowed inside a catch
    // block. The page forward can then be released before the failure is passed on.
    std::exception_ptr failure;
    try {
        route = co_await BrowserRoute::route(address, serverID, sources);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await releasePageForward(serverID, *port, sources);
        std::rethrow_exception(failure);
    }
    if (!route)
        throw NotRunning(unforwarded);
    QUrl out = address;
    out.setHost(QStringLiteral("127.0.0.1"));
    out.setPort(route->port);
    if (!out.isValid())
        throw NotRunning(unforwarded);
    // Marked only once the address is known to be valid, so the failures above leave no mark. The
    // mark is what makes releasePageForward spare this forward after the last entry on its port
    // closes.
    if (const auto page = sources.runner->pageForward(serverID, *port))
        sources.runner->keepForBrowser(page->id);
    co_return out;
}

std::optional<BrowserRoute::Carrier> BrowserRoute::forwardServing(const QUrl &address, const QUuid &serverID,
                                                                  const Sources &sources)
{
    const auto port = browser::localPort(address);
    if (!port)
        return std::nullopt;
    if (const auto saved = servingForward(*sources.library, serverID, *port)) {
        if (sources.runner->on().contains(saved->id))
            return Carrier{saved->id, true};
        // A saved forward that is off ends the search: a page forward for the same port is not
        // reported in its place.
        return std::nullopt;
    }
    if (const auto page = sources.runner->pageForward(serverID, *port))
        return Carrier{page->id, false};
    return std::nullopt;
}

QCoro::Task<void> BrowserRoute::releasePageForward(QUuid serverID, quint16 port, Sources sources, std::optional<QUuid> closing)
{
    const auto page = sources.runner->pageForward(serverID, port);
    if (!page || sources.runner->keptForBrowser().contains(page->id))
        co_return;
    // The closing entry may still be in the list, so it is passed over by id. With no `closing`
    // given, each of the server's entries counts.
    for (const auto &item : sources.items->items(serverID))
        if (item.id != closing && usesPort(item, port))
            co_return;
    co_await sources.runner->stopPageForward(page->id);
}

// The entry is taken by value, so it stays valid while the coroutine is suspended, even if the
// caller's copy goes away.
QCoro::Task<void> BrowserRoute::releasePageForward(BrowserItem closing, Sources sources)
{
    if (!closing.kind.isWeb())
        co_return;
    const auto port = browser::localPort(*closing.kind.url);
    if (!port)
        co_return;
    co_await releasePageForward(closing.serverID, *port, sources, closing.id);
}

QCoro::Task<bool> BrowserRoute::turnOffPageForward(QUuid id, Sources sources)
{
    const auto page = sources.runner->pages().constFind(id);
    if (page == sources.runner->pages().cend())
        co_return false;
    // Copied before the wait: `page` points into the runner's pages, and stopping the forward may
    // remove it from there.
    const QUuid serverID = page->serverID;
    const int port = int(page->targetPort);
    const auto told = sources.pageForwardTurnedOff;
    co_await sources.runner->stopPageForward(id);
    if (told)
        told(serverID, port);
    co_return true;
}
