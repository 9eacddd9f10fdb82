/*
 * Resolves a server ID and a terminal ID to the terminal model that QML shows. Once the component
 * is complete, a change of either ID runs load(), which moves the server use and the signal
 * watches to the new target. If the model is not already held, load() connects the server in a
 * task and looks the model up. The model can also arrive through the connection's terminal list
 * signal, whichever comes first. modelChanged announces both the model and the answer of shows().
 */
#include "terminal/views/TerminalSlot.h"

#include "app/model/AppModel.h"
#include "app/sidebar/ServerUse.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"
#include "terminal/TerminalModel.h"

TerminalSlot::TerminalSlot(QObject *parent) : QObject(parent), m_use(std::make_unique<ServerUse>()) {}

TerminalSlot::~TerminalSlot() = default;

void TerminalSlot::setServerID(const QString &id)
{
    if (m_serverID == id)
        return;
    m_serverID = id;
    targetSet();
}

void TerminalSlot::setTerminalID(const QString &id)
{
    if (m_terminalID == id)
        return;
    m_terminalID = id;
    targetSet();
}

void TerminalSlot::setApp(AppModel *app)
{
    m_app = app;
    m_use->setApp(app);
}

void TerminalSlot::componentComplete()
{
    m_complete = true;
    // load() finds the connection through m_app, so the app has to be in place first. One given
    // earlier through setApp() is kept.
    if (!m_app)
        setApp(EngineApp::of(this));
    load();
}

void TerminalSlot::targetSet()
{
    Q_EMIT targetChanged();
    // Before completion QML may have set one ID and not yet the other, so loading waits for
    // componentComplete().
    if (m_complete)
        load();
}

ServerConnection *TerminalSlot::connection() const
{
    const QUuid id = QUuid::fromString(m_serverID);
    if (!m_app || id.isNull())
        return nullptr;
    return &m_app->connection(id);
}

TerminalModel *TerminalSlot::model() const
{
    // Compared with the wanted ID, so a model held for an earlier terminal reads as null as soon
    // as terminalID changes, even before load() drops it.
    return m_model && m_model->info().id == m_terminalID ? m_model.get() : nullptr;
}

QString TerminalSlot::shows() const
{
    // A model in hand wins over a needed login, so a terminal already found stays on screen when
    // the login is refused later.
    if (model())
        return QStringLiteral("terminal");
    if (ServerConnection *c = connection(); c && c->needsLogin())
        return QStringLiteral("login");
    return QStringLiteral("connecting");
}

QString TerminalSlot::serverName() const
{
    if (!m_app)
        return {};
    const auto server = m_app->store().server(QUuid::fromString(m_serverID));
    return server ? server->name : QString();
}

void TerminalSlot::load()
{
    // Without this, each load would add another set of handlers, and a former server would still
    // be heard.
    for (const auto &watch : std::as_const(m_watches))
        disconnect(watch);
    m_watches.clear();
    const QUuid id = QUuid::fromString(m_serverID);
    // Done before the early return below, so the use follows the server ID even when there is no
    // terminal to load.
    m_use->setServerID(id.isNull() ? std::nullopt : std::optional<QUuid>(id));
    ServerConnection *c = connection();
    if (!c || m_terminalID.isEmpty()) {
        m_loading.cancel();
        m_model.reset();
        Q_EMIT modelChanged();
        return;
    }
    // shows() depends on needsLogin and is notified through modelChanged, so a login change has to
    // raise that signal.
    const auto refresh = [this] { Q_EMIT modelChanged(); };
    m_watches << connect(c, &ServerConnection::needsLoginChanged, this, refresh);
    // A terminal listed after connecting shows as soon as it is listed.
    m_watches << connect(c, &ServerConnection::terminalsListChanged, this, [this] {
        // The list can change many times; once the model is held, later changes are ignored.
        if (model())
            return;
        if (ServerConnection *link = connection())
            if (auto found = link->terminalModel(m_terminalID)) {
                m_model = std::move(found);
                Q_EMIT modelChanged();
            }
    });
    if (model()) {
        Q_EMIT modelChanged();
        return;
    }
    // The former model is let go before the wait, so shows() can say what stands in the way
    // meanwhile.
    m_model.reset();
    Q_EMIT modelChanged();
    QPointer<TerminalSlot> self(this);
    QPointer<ServerConnection> link(c);
    const QString terminalID = m_terminalID;
    m_loading.restart(m_serverID + QLatin1Char('/') + terminalID, "loading a terminal for its view",
                      [self, link, terminalID](TaskHandle handle) -> QCoro::Task<void> {
                          if (!link)
                              co_return;
                          co_await link->connect(false);
                          // The target may have changed during the wait. Comparing the captured ID
                          // keeps a late result from being stored for another terminal.
                          if (handle.isCancelled() || !self || !link || self->m_terminalID != terminalID)
                              co_return;
                          // If the terminal is not found here, the slot stays without a model, and
                          // the list watch above can still supply it later.
                          if (auto found = link->terminalModel(terminalID)) {
                              self->m_model = std::move(found);
                              Q_EMIT self->modelChanged();
                          }
                      });
}
