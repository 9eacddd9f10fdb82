/*
 * Opens, watches and closes port forwards, each known by its id. start() marks a forward as on and
 * opens it through launch(); on success it keeps the handle and starts a watcher, which turns
 * status changes into states until the forward ends. m_on holds what is wanted, m_handles what is
 * open and m_states what is shown, so a forward waiting for its server is on without a handle.
 * Other calls may run while a coroutine is suspended, so code that uses members after a co_await
 * first checks that the runner still exists and the forward is still wanted.
 */
#include "forwards/ForwardRunner.h"

#include "core/Log.h"
#include "core/platform/PortBinding.h"
#include "core/platform/ProcPortHolders.h"
#include "core/ssh/SshSession.h"
#include "connection/ServerConnection.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/ForwardRunnerApp.h"
#include "servers/ConnectionErrors.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace forward_runner {

QString forwardRunnerText(const char *text)
{
    return QCoreApplication::translate("ForwardRunner", text);
}

QString forwardWaitingText(const QString &server)
{
    return forwardRunnerText("Waiting for ") + server + forwardRunnerText(" to connect.");
}

QCoro::Task<void> awaitStopped(Promise<void> stopped)
{
    try {
        co_await std::move(stopped);
    } catch (const TaskCancelled &) {
        // The stop was dropped with its task: nothing is left to wait for.
    }
}

// The server a NotConnected failure waits for; none for any other failure.
std::optional<QString> waitingFor(const std::exception_ptr &failure)
{
    // Rethrowing is the way to learn the type of a stored exception.
    try {
        std::rethrow_exception(failure);
    } catch (const ForwardRunner::NotConnected &waiting) {
        return waiting.server();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace forward_runner

using namespace forward_runner;

// The base is initialised first, so the sentence is built before the name is moved into m_server.
ForwardRunner::NotConnected::NotConnected(QString server) : UserError(forwardWaitingText(server)), m_server(std::move(server)) {}

ForwardRunner::ForwardRunner(Starter starter, QObject *parent)
    : QObject(parent),
      portHolders(std::make_shared<ProcPortHolders>()),
      portIsFree(port_binding::portIsFree),
      m_starter(std::move(starter))
{}

ForwardRunner::~ForwardRunner()
{
    // The watch loops reach the runner through a QPointer, so one that wakes after this returns
    // without touching it.
    for (const TaskHandle &watcher : std::as_const(m_watchers))
        watcher.cancel();
}

void ForwardRunner::setApp(ForwardRunnerApp *app, QObject *lifetime)
{
    m_app = app;
    m_appLifetime = lifetime;
}

ForwardRunnerApp *ForwardRunner::liveApp() const
{
    // m_app is a plain pointer and cannot tell when its target is gone; m_appLifetime clears
    // itself when the lifetime object is destroyed, and then no app is handed out.
    return m_appLifetime ? m_app : nullptr;
}

QString ForwardRunner::serverName(const QUuid &serverID) const
{
    if (auto *app = liveApp())
        if (auto name = app->forwardServerName(serverID))
            return *name;
    return forwardRunnerText("the server");
}

bool ForwardRunner::isSavedRemote(const QUuid &id) const
{
    // False for a forward that is not in the library, so one started for a page counts as
    // listening locally.
    auto *app = liveApp();
    if (!app)
        return false;
    const auto saved = app->forwardLibrary().forward(id);
    return saved && saved->kind == SavedForward::Kind::remote;
}

ForwardRunner::State ForwardRunner::state(const QUuid &id) const
{
    return m_states.value(id, State::stopped());
}

void ForwardRunner::setState(const QUuid &id, State state)
{
    const auto found = m_states.constFind(id);
    if (found != m_states.constEnd() && *found == state)
        return;
    m_states.insert(id, std::move(state));
    Q_EMIT statesChanged();
}

void ForwardRunner::setOn(const QUuid &id, bool on)
{
    if (on == m_on.contains(id))
        return;
    if (on)
        m_on.insert(id);
    else
        m_on.remove(id);
    Q_EMIT onChanged();
}

QCoro::Task<void> ForwardRunner::start(SavedForward forward)
{
    const QUuid id = forward.id;
    // Being on is no reason to return: a waiting forward is on without a handle, and
    // serverConnected() starts it through here.
    if (m_handles.contains(id) || state(id).kind == State::Kind::starting)
        co_return;
    setOn(id, true);
    m_serverOf.insert(id, forward.serverID);
    setState(id, State::starting());

    QPointer<ForwardRunner> self(this);
    std::shared_ptr<ForwardHandle> handle;
    // A catch block cannot co_await, so the failure is carried out of it and handled below.
    std::exception_ptr failure;
    try {
        handle = co_await launch(forward);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        // With the runner gone nobody else would close the forward that has just opened.
        if (handle)
            co_await handle->stop();
        co_return;
    }
    if (handle) {
        if (!m_on.contains(id)) {
            // Stopped while it was opening.
            co_await handle->stop();
            co_return;
        }
        m_handles.insert(id, handle);
        const ForwardStatus status = handle->status();
        setState(id, State::running(status));
        // The watcher continues from the version shown here, so it waits for what follows this
        // status.
        startWatcher(id, handle, status.version);
        co_return;
    }
    if (const auto server = waitingFor(failure)) {
        // It stays on: it starts again when its server connects.
        setState(id, m_on.contains(id) ? State::waiting(forwardWaitingText(*server)) : State::stopped());
        co_return;
    }
    setOn(id, false);
    // A remote forward listens on the server, so a taken port there is not looked up on this
    // machine; it ends as failed with the error's text.
    const auto port = forward.kind != SavedForward::Kind::remote ? PortInUse::portIn(failure) : std::nullopt;
    if (!port) {
        setState(id, State::failed(describeConnectionError(failure)));
        co_return;
    }
    const PortInUse problem = co_await diagnose(*port, forward);
    // The state stays at starting during the diagnosis, which keeps a second start() out. Any
    // other state now means that something like stop() came in between, and the result is dropped.
    if (self && self->state(id).kind == State::Kind::starting)
        self->setState(id, State::portInUse(problem));
}

QCoro::Task<std::shared_ptr<ForwardHandle>> ForwardRunner::launch(SavedForward forward)
{
    QPointer<ForwardRunner> self(this);
    const ForwardSetup setup = forward.setup();
    std::exception_ptr failure;
    try {
        auto handle = co_await open(forward.serverID, setup);
        co_return handle;
    } catch (...) {
        failure = std::current_exception();
    }
    // Say 8080 is taken. If another of the runner's forwards holds it, freePort() closes that one
    // and the second open() gets its chance. If another program holds it, freePort() returns false
    // and the first failure goes on to start(), which reads 8080 from it for the diagnosis.
    const auto port = forward.kind != SavedForward::Kind::remote ? PortInUse::portIn(failure) : std::nullopt;
    if (!port || !self)
        std::rethrow_exception(failure);
    // One of our own forwards may hold the port: free it and try once more.
    const bool freed = co_await freePort(*port, forward);
    if (!self || !freed || !m_on.contains(forward.id))
        std::rethrow_exception(failure);
    auto handle = co_await open(forward.serverID, setup);
    co_return handle;
}

QCoro::Task<std::shared_ptr<ForwardHandle>> ForwardRunner::open(QUuid serverID, ForwardSetup setup)
{
    // A starter replaces the whole way through the app, its server names and its connections.
    if (m_starter) {
        auto handle = co_await m_starter(serverID, setup);
        co_return handle;
    }
    auto handle = co_await openOnServer(serverID, setup);
    co_return handle;
}

QCoro::Task<std::shared_ptr<ForwardHandle>> ForwardRunner::openOnServer(QUuid serverID, ForwardSetup setup)
{
    auto *app = liveApp();
    if (!app)
        throw NotConnected(forwardRunnerText("the server"));
    const auto name = app->forwardServerName(serverID);
    // A server no longer saved is never connected: no connection is made for it.
    if (!name)
        throw NotConnected(forwardRunnerText("the server"));
    // The connection may be destroyed while connect() is awaited, so it is held weakly and tested
    // again afterwards.
    QPointer<ServerConnection> connection(&app->forwardConnection(serverID));
    if (auto session = connection->ssh())
        co_return co_await session->openForward(setup);
    co_await connection->connect(false);
    // Whatever kept the session from coming up, the outcome is NotConnected, which start() shows
    // as waiting and not as failed.
    if (!connection || !connection->ssh())
        throw NotConnected(*name);
    auto session = connection->ssh();
    co_return co_await session->openForward(setup);
}

QCoro::Task<PortInUse> ForwardRunner::diagnose(qint64 port, SavedForward forward)
{
    // Ports not to offer: the other local and dynamic forwards' own ports, and the ports the
    // other running forwards listen on (remote ones listen on their servers).
    QSet<qint64> skipping;
    // A saved forward's port is skipped even while that forward is off: with 8081 saved elsewhere,
    // 8081 goes into the set although nothing listens on it yet.
    if (auto *app = liveApp())
        for (const SavedForward &other : app->forwardLibrary().forwards())
            if (other.id != forward.id && other.kind != SavedForward::Kind::remote)
                skipping.insert(other.listenPort);
    for (auto it = m_handles.cbegin(); it != m_handles.cend(); ++it)
        if (it.key() != forward.id && !isSavedRemote(it.key()))
            skipping.insert(it.value()->status().port);
    // Copied out of the members because the work runs on another thread and must not touch the
    // runner, which may be gone before it finishes.
    const std::shared_ptr<const PortHolderLookup> holders = portHolders;
    const auto isFree = portIsFree;
    const QString host = forward.listenHost;
    // Named locals: they live in the coroutine's frame until the work is done.
    auto work = [port, holders, isFree, host, skipping]() {
        PortInUse problem;
        problem.port = port;
        if (holders)
            if (const auto holder = holders->holder(port))
                problem.holder = holder->displayName();
        problem.nextFree = PortInUse::nextFreePort(port, host, skipping, isFree);
        return problem;
    };
    QFuture<PortInUse> future = QtConcurrent::run(std::move(work));
    PortInUse problem = co_await future;
    co_return problem;
}

QCoro::Task<bool> ForwardRunner::freePort(qint64 port, SavedForward forward)
{
    QPointer<ForwardRunner> self(this);
    bool freed = false;
    // A copy, because stop() takes entries out of m_handles during the loop and other calls may
    // change it while this one is suspended.
    const auto handles = m_handles;
    for (auto it = handles.cbegin(); it != handles.cend(); ++it) {
        if (it.key() == forward.id || isSavedRemote(it.key()) || it.value()->status().port != port)
            continue;
        // The other forward is switched off as well, so it does not come back by itself and
        // compete for the port.
        co_await stop(it.key());
        freed = true;
        if (!self)
            co_return freed;
    }
    // Handles set aside have left m_handles but may still be closing and holding their port. The
    // forward's own id is not passed over here: after a quick reconnect its previous handle can be
    // the one in the way.
    const auto leftovers = m_leftovers;
    for (auto it = leftovers.cbegin(); it != leftovers.cend(); ++it) {
        if (it.value().port != port)
            continue;
        co_await awaitStopped(it.value().stopped);
        if (!self)
            co_return true;
        m_leftovers.remove(it.key());
        freed = true;
    }
    // False means that none of the runner's own forwards was found on the port, so trying again
    // would be pointless.
    co_return freed;
}

void ForwardRunner::setAside(const QUuid &id, const std::shared_ptr<ForwardHandle> &handle)
{
    Promise<void> stopped;
    // The task's copy of the handle keeps the forward alive until it has stopped. The promise is
    // shared with m_leftovers, where freePort() can wait for it, so the caller need not wait
    // itself.
    startTask("stopping a forward set aside", [handle, stopped](TaskHandle) -> QCoro::Task<void> {
        co_await handle->stop();
        stopped.fulfil();
    });
    m_leftovers.insert(id, Leftover{handle->status().port, stopped});
}

void ForwardRunner::startWatcher(const QUuid &id, const std::shared_ptr<ForwardHandle> &handle, qint64 version)
{
    // One watcher per id: the previous one is cancelled before its place is taken.
    if (const auto old = m_watchers.constFind(id); old != m_watchers.constEnd())
        old->cancel();
    QPointer<ForwardRunner> self(this);
    // Weak, so that watching does not keep a forward open; stopAll() relies on this when it just
    // drops the handles.
    std::weak_ptr<ForwardHandle> weak = handle;
    TaskHandle task = startTask("watching a forward", [self, id, weak, version](TaskHandle task) -> QCoro::Task<void> {
        co_await watch(self, id, weak, version, task);
    });
    m_watchers.insert(id, task);
}

QCoro::Task<void> ForwardRunner::watch(QPointer<ForwardRunner> self, QUuid id, std::weak_ptr<ForwardHandle> weak, qint64 version,
                                       TaskHandle task)
{
    for (;;) {
        if (task.isCancelled())
            co_return;
        // Declared outside the block so that the pending wait outlives the strong handle taken
        // inside it.
        std::optional<QCoro::Task<ForwardStatus>> next;
        {
            // Only the wait is held, not the handle: a forward nothing else holds may end.
            const auto handle = weak.lock();
            if (!handle)
                co_return;
            next.emplace(handle->nextStatus(version));
        }
        const ForwardStatus status = co_await std::move(*next);
        if (task.isCancelled() || !self)
            co_return;
        const auto handle = weak.lock();
        // A forward stopped and started again has a new handle under the same id. This loop
        // belongs to the old one and must not write its status over the new state.
        if (!handle || self->m_handles.value(id) != handle)
            co_return;
        if (!status.running) {
            self->forwardEnded(id, handle, status);
            co_return;
        }
        self->setState(id, State::running(status));
        // Without this the next round would ask again from the version already shown.
        version = status.version;
    }
}

void ForwardRunner::forwardEnded(const QUuid &id, const std::shared_ptr<ForwardHandle> &handle, const ForwardStatus &status)
{
    m_handles.remove(id);
    // The handle moves to the leftovers, so its port can still be found and waited for while it
    // closes.
    setAside(id, handle);
    m_watchers.remove(id);
    // A forward still on goes back to waiting whatever ended it, which lets serverConnected()
    // start it again. The problem's text is shown only for one that is off.
    if (m_on.contains(id))
        setState(id, State::waiting(forwardWaitingText(serverName(m_serverOf.value(id)))));
    else if (status.problem)
        setState(id, State::failed(*status.problem));
    else
        setState(id, State::stopped());
}

QCoro::Task<void> ForwardRunner::stop(QUuid id)
{
    // Switched off before anything is awaited: a start() still opening this forward finds it
    // missing from m_on and closes the new handle itself.
    setOn(id, false);
    if (const auto watcher = m_watchers.constFind(id); watcher != m_watchers.constEnd()) {
        // Cancelled before the handle closes, so that the ending is not taken for a lost server
        // and the state stays stopped.
        watcher->cancel();
        m_watchers.remove(id);
    }
    setState(id, State::stopped());
    // Taken out before the wait, so hasHandle() is false at once and a new start() is not refused
    // while the old handle closes.
    const auto handle = m_handles.take(id);
    if (handle)
        co_await handle->stop();
}

void ForwardRunner::refreshStatus(const QUuid &id)
{
    const auto handle = m_handles.value(id);
    if (!handle)
        return;
    const ForwardStatus status = handle->status();
    // A status that is no longer running is left to the watcher, which also has to set the handle
    // aside.
    if (status.running)
        setState(id, State::running(status));
}

QCoro::Task<void> ForwardRunner::use(qint64 port, SavedForward forward)
{
    SavedForward moved = forward;
    auto *app = liveApp();
    if (app)
        if (const auto stored = app->forwardLibrary().forward(forward.id))
            moved = *stored;
    moved.listenPort = port;
    if (app)
        app->forwardLibrary().put(moved);
    co_await start(moved);
}

void ForwardRunner::serverConnected(const QUuid &serverID)
{
    auto *app = liveApp();
    if (!app)
        return;
    QPointer<ForwardRunner> self(this);
    for (const SavedForward &forward : app->forwardLibrary().forwards(serverID)) {
        if (!m_on.contains(forward.id) || m_handles.contains(forward.id))
            continue;
        // A task for each, so a slow start does not hold up the others. The forward is captured by
        // value because the list ends with this call.
        startTask("starting a forward", [self, forward](TaskHandle) -> QCoro::Task<void> {
            if (self)
                co_await self->start(forward);
        });
    }
}

void ForwardRunner::serverDisconnected(const QUuid &serverID, const QString &name)
{
    // Goes by m_serverOf and not by the library, so forwards that were never saved are covered
    // too. m_on is left alone: the forwards stay wanted and only lose their handles.
    for (auto it = m_serverOf.cbegin(); it != m_serverOf.cend(); ++it) {
        const QUuid id = it.key();
        if (it.value() != serverID || !m_on.contains(id))
            continue;
        if (const auto watcher = m_watchers.constFind(id); watcher != m_watchers.constEnd()) {
            watcher->cancel();
            m_watchers.remove(id);
        }
        // Closing goes on in the background; this call does not wait for it.
        if (const auto handle = m_handles.take(id))
            setAside(id, handle);
        setState(id, State::waiting(forwardWaitingText(name)));
    }
}

void ForwardRunner::startAutomatically()
{
    auto *app = liveApp();
    if (!app || m_startedAutomatically)
        return;
    // Set only once there is a live app, so a call made before setApp() does not use up the single
    // run.
    m_startedAutomatically = true;
    QPointer<ForwardRunner> self(this);
    for (const SavedForward &forward : app->forwardLibrary().forwards()) {
        if (!forward.startAutomatically || m_on.contains(forward.id))
            continue;
        startTask("starting a forward with the app", [self, forward](TaskHandle) -> QCoro::Task<void> {
            if (self)
                co_await self->start(forward);
        });
    }
}

void ForwardRunner::stopAll()
{
    for (const TaskHandle &watcher : std::as_const(m_watchers))
        watcher.cancel();
    m_watchers.clear();
    // The handles are let go: a forward nothing holds ends by itself.
    m_handles.clear();
    if (!m_on.isEmpty()) {
        // A start() still opening when this runs finds its id gone from m_on and closes its handle
        // on return.
        m_on.clear();
        Q_EMIT onChanged();
    }
    if (!m_states.isEmpty()) {
        m_states.clear();
        Q_EMIT statesChanged();
    }
    if (!m_pages.isEmpty()) {
        m_pages.clear();
        Q_EMIT pagesChanged();
    }
}

std::optional<SavedForward> ForwardRunner::pageForward(const QUuid &serverID, qint64 targetPort) const
{
    for (const SavedForward &forward : m_pages)
        if (forward.serverID == serverID && forward.targetPort == targetPort)
            return forward;
    return std::nullopt;
}

QCoro::Task<void> ForwardRunner::startForPage(SavedForward forward)
{
    // Recorded before the start, so the page is already listed while its forward is opening and
    // stays listed if that fails.
    m_pages.insert(forward.id, forward);
    Q_EMIT pagesChanged();
    co_await start(forward);
}

QCoro::Task<void> ForwardRunner::stopPageForward(QUuid id)
{
    if (m_pages.remove(id) > 0)
        Q_EMIT pagesChanged();
    // The mark goes with the page, so the same id would have to be kept anew.
    if (m_keptForBrowser.remove(id))
        Q_EMIT keptForBrowserChanged();
    co_await stop(id);
}

void ForwardRunner::keepForBrowser(const QUuid &id)
{
    if (m_keptForBrowser.contains(id))
        return;
    m_keptForBrowser.insert(id);
    Q_EMIT keptForBrowserChanged();
}

QList<SavedForward> ForwardRunner::pageForwards(const QUuid &serverID) const
{
    QList<SavedForward> out;
    for (const SavedForward &forward : m_pages)
        if (forward.serverID == serverID)
            out << forward;
    // A hash has no order of its own; sorting by target port gives the views a steady list.
    std::stable_sort(out.begin(), out.end(),
                     [](const SavedForward &a, const SavedForward &b) { return a.targetPort < b.targetPort; });
    return out;
}
