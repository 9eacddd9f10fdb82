/*
 * Turns changes in the device token, the service address and the forwards into registration rounds
 * and hand-overs to the daemons. PushRetry decides when a round runs and calls back into
 * attempt(), which registers the stored token, passes the target to the connections and publishes
 * it to the account; the bool it returns tells PushRetry whether to go on trying. Coroutines hold
 * a QPointer to the app model and test it after a wait, taking a living model to mean that this
 * object lives too.
 */
#include "app/model/PushUpkeep.h"

#include "account/SyncService.h"
#include "app/model/AppModel.h"
#include "app/model/PushRegistrar.h"
#include "app/model/PushRetry.h"
#include "chat/connections/ConnectionRelay.h"
#include "connection/ServerConnection.h"
#include "core/AppEnvironment.h"
#include "core/Defaults.h"
#include "core/TaskHandle.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/ForwardRunner.h"
#include "servers/ServerStore.h"

#include <QPointer>

PushUpkeep::PushUpkeep(AppModel &app)
    : m_app(app),
      m_registrar(std::make_unique<PushRegistrar>(PushTarget::load())),
      m_retry(std::make_unique<PushRetry>([this] { return attempt(); }))
{}

PushUpkeep::~PushUpkeep() = default;

void PushUpkeep::follow()
{
    AppModel *app = &m_app;
    // A new service address, or a way to reach it, is a reason to register again; where each
    // server reaches the gateway follows the forwards.
    QObject::connect(&Defaults::shared(), &Defaults::changed, app, [this, app](const QString &key) {
        // Defaults reports changes of other keys through the same signal.
        if (key != QLatin1String(AppEnvironment::serviceAddressKey))
            return;
        QPointer<AppModel> self(app);
        startTask("registering at a new service", [self, this](TaskHandle) -> QCoro::Task<void> {
            // Before a token has arrived there is nothing to register, yet the servers still get
            // their links below.
            if (self && m_token)
                co_await m_retry->tryNow();
            if (self)
                co_await serviceReachChanged();
        });
    });
    // A forward that starts running may be the way to the service (its counts changing is not).
    ForwardRunner &runner = m_app.forwardRunner();
    QObject::connect(&runner, &ForwardRunner::statesChanged, app, [this, &runner] {
        QSet<QUuid> running;
        for (auto it = runner.states().begin(); it != runner.states().end(); ++it)
            if (it.value().kind == ForwardRunner::State::Kind::running)
                running.insert(it.key());
        // With A running before and A and B now, the difference is B, so a forward started. Going
        // from A and B to A leaves it empty. A stopped forward drops out of the stored set, so its
        // next start counts again.
        const bool started = !(running - m_runningForwards).isEmpty();
        m_runningForwards = std::move(running);
        if (started)
            m_retry->mayReachNow();
    });
    QObject::connect(&m_app.forwards(), &ForwardLibrary::forwardsChanged, app, [this, app] {
        QPointer<AppModel> self(app);
        startTask("handing the service's address on", [self, this](TaskHandle) -> QCoro::Task<void> {
            if (self)
                co_await serviceReachChanged();
        });
    });
}

QCoro::Task<void> PushUpkeep::registerToken(QString token)
{
    // Stored before the try because attempt() reads it from here, as do later retries.
    m_token = std::move(token);
    co_await m_retry->tryNow();
}

QCoro::Task<bool> PushUpkeep::attempt()
{
    QPointer<AppModel> self(&m_app);
    // No token counts as done, so no retry is spent on it; registerToken() brings a try of its
    // own.
    if (!m_token)
        co_return true;
    co_await m_registrar->registerToken(*m_token);
    // A vanished model is reported as success, as there is nothing left to retry for.
    if (!self)
        co_return true;
    // Also after a failed registration: the daemons and the account get the target as it is.
    co_await passOn();
    if (!self)
        co_return true;
    co_await m_app.sync().publishPushTarget();
    if (!self)
        co_return true;
    // Without a named service the round counts as finished, whatever the registrar's standing is.
    co_return m_registrar->standing() == PushRegistrar::Standing::registered || !AppEnvironment::serviceNamed();
}

QCoro::Task<void> PushUpkeep::serviceReachChanged()
{
    QPointer<AppModel> self(&m_app);
    co_await passOn();
    if (!self)
        co_return;
    // The ids are gathered before the first request, so the loop over the store's servers never
    // spans a wait in which that list could change.
    QList<QUuid> ready;
    for (const auto &server : m_app.store().servers())
        if (m_app.relay().readyForLinks(server.id))
            ready << server.id;
    for (const QUuid &id : ready) {
        if (!self)
            co_return;
        co_await m_app.relay().publishServerLinks(id);
    }
}

QCoro::Task<void> PushUpkeep::passOn()
{
    QPointer<AppModel> self(&m_app);
    // Guarded copies, because a connection can go away while an earlier one is being served; its
    // pointer then reads null and is skipped.
    QList<QPointer<ServerConnection>> links;
    for (ServerConnection *connection : m_app.connections())
        links << connection;
    for (const auto &link : links) {
        if (link && link->daemon())
            co_await link->registerPushIfChanged();
        if (!self)
            co_return;
    }
}
