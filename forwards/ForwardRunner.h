#pragma once

// Keeps the user's port forwards running on their servers' SSH sessions and publishes the state
// of each for the views (main thread). It runs saved forwards, which the user switches on and
// off and which may start with the app, and forwards started for web pages, which never enter the
// store. A forward that is on waits while its server is away and starts again when it connects;
// a local port held by one of the runner's own forwards is freed and the start tried once more;
// a port held by another program is diagnosed off the main thread (who holds it, which port is
// free next). A remote forward listens on the server: its port is never counted as taken here.

#include "core/Async.h"
#include "core/Errors.h"
#include "core/TaskHandle.h"
#include "core/platform/PortHolder.h"
#include "core/ssh/PortForward.h"
#include "forwards/PortInUse.h"
#include "forwards/SavedForward.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class ForwardRunnerApp;

// A running forward as the runner keeps it (the SSH layer's PortForward meets it).
using ForwardHandle = PortForward;

class ForwardRunner : public QObject {
    Q_OBJECT
public:
    // The state of one forward as the views show it.
    struct State {
        enum class Kind { starting, running, waiting, failed, inUse, stopped };
        Kind kind = Kind::stopped;
        ForwardStatus status; // running
        QString text;         // waiting, failed: the sentence shown
        PortInUse inUse;      // inUse

        static State starting() { return {Kind::starting, {}, {}, {}}; }
        static State running(ForwardStatus status) { return {Kind::running, std::move(status), {}, {}}; }
        static State waiting(QString text) { return {Kind::waiting, {}, std::move(text), {}}; }
        static State failed(QString text) { return {Kind::failed, {}, std::move(text), {}}; }
        static State portInUse(PortInUse problem) { return {Kind::inUse, {}, {}, std::move(problem)}; }
        static State stopped() { return {}; }
        // The status while running, else none.
        std::optional<ForwardStatus> runningStatus() const
        {
            return kind == Kind::running ? std::optional<ForwardStatus>(status) : std::nullopt;
        }
        bool operator==(const State &) const = default;
    };

    // The forward's server is not connected: "Waiting for <server> to connect."
    class NotConnected : public UserError {
    public:
        explicit NotConnected(QString server);
        QString server() const { return m_server; }

    private:
        QString m_server;
    };

    // Opens one forward on a server (main thread); may fail.
    using Starter = std::function<QCoro::Task<std::shared_ptr<ForwardHandle>>(QUuid serverID, ForwardSetup setup)>;

    // Without a starter the runner opens forwards on the servers' sessions through its app.
    explicit ForwardRunner(Starter starter = {}, QObject *parent = nullptr);
    ~ForwardRunner() override;

    // The app model; `lifetime` tells when it is gone.
    void setApp(ForwardRunnerApp *app, QObject *lifetime);
    // Opens forwards another way from now on (none: on the servers' sessions).
    void setStarter(Starter starter) { m_starter = std::move(starter); }

    // Observed.
    State state(const QUuid &id) const;
    const QHash<QUuid, State> &states() const { return m_states; }
    const QHash<QUuid, SavedForward> &pages() const { return m_pages; }
    const QSet<QUuid> &keptForBrowser() const { return m_keptForBrowser; }
    const QSet<QUuid> &on() const { return m_on; }
    // The server of every forward started in this process.
    const QHash<QUuid, QUuid> &serverOf() const { return m_serverOf; }
    bool hasHandle(const QUuid &id) const { return m_handles.contains(id); }

    // Switches the forward on and opens it; nothing while it is starting or running.
    QCoro::Task<void> start(SavedForward forward);
    // Switches it off and closes it.
    QCoro::Task<void> stop(QUuid id);
    // Reads the running forward's status again (its traffic).
    void refreshStatus(const QUuid &id);
    // Moves the forward to `port` (saved in the store) and starts it.
    QCoro::Task<void> use(qint64 port, SavedForward forward);
    // A server's link came up: its saved forwards that are on and not running start.
    void serverConnected(const QUuid &serverID);
    // A server's link ended: its forwards that are on wait for it.
    void serverDisconnected(const QUuid &serverID, const QString &name);
    // Starts the forwards marked to start with the app, once per process.
    void startAutomatically();
    // Forgets every forward at once (the app is quitting, or this device is reset).
    void stopAll();

    // Forwards started for web pages.
    std::optional<SavedForward> pageForward(const QUuid &serverID, qint64 targetPort) const;
    QCoro::Task<void> startForPage(SavedForward forward);
    QCoro::Task<void> stopPageForward(QUuid id);
    void keepForBrowser(const QUuid &id);
    QList<SavedForward> pageForwards(const QUuid &serverID) const;

    // Replaceable: who holds a local port, and whether a port can be bound (any thread).
    std::shared_ptr<const PortHolderLookup> portHolders;
    std::function<bool(qint64, const QString &)> portIsFree;

Q_SIGNALS:
    void statesChanged();
    void pagesChanged();
    void keptForBrowserChanged();
    void onChanged();

private:
    struct Leftover {
        quint16 port = 0;
        // Kept once the handle has stopped.
        Promise<void> stopped;
    };

    ForwardRunnerApp *liveApp() const;
    QString serverName(const QUuid &serverID) const;
    bool isSavedRemote(const QUuid &id) const;
    void setState(const QUuid &id, State state);
    void setOn(const QUuid &id, bool on);
    QCoro::Task<std::shared_ptr<ForwardHandle>> launch(SavedForward forward);
    QCoro::Task<std::shared_ptr<ForwardHandle>> open(QUuid serverID, ForwardSetup setup);
    QCoro::Task<std::shared_ptr<ForwardHandle>> openOnServer(QUuid serverID, ForwardSetup setup);
    QCoro::Task<PortInUse> diagnose(qint64 port, SavedForward forward);
    QCoro::Task<bool> freePort(qint64 port, SavedForward forward);
    void setAside(const QUuid &id, const std::shared_ptr<ForwardHandle> &handle);
    void startWatcher(const QUuid &id, const std::shared_ptr<ForwardHandle> &handle, qint64 version);
    void forwardEnded(const QUuid &id, const std::shared_ptr<ForwardHandle> &handle, const ForwardStatus &status);
    static QCoro::Task<void> watch(QPointer<ForwardRunner> self, QUuid id, std::weak_ptr<ForwardHandle> handle, qint64 version,
                                   TaskHandle task);

    QHash<QUuid, State> m_states;
    QHash<QUuid, SavedForward> m_pages;
    QSet<QUuid> m_keptForBrowser;
    QSet<QUuid> m_on;
    QHash<QUuid, std::shared_ptr<ForwardHandle>> m_handles;
    QHash<QUuid, TaskHandle> m_watchers;
    QHash<QUuid, QUuid> m_serverOf;
    QHash<QUuid, Leftover> m_leftovers;
    ForwardRunnerApp *m_app = nullptr;
    QPointer<QObject> m_appLifetime;
    Starter m_starter;
    bool m_startedAutomatically = false;
};
