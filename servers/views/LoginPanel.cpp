/*
 * Answers the login panels' questions from the live connection, the key library and the account's
 * devices, and keeps little state of its own: one changed signal makes QML read the properties
 * again. componentComplete finds the app model and connects the signals that don't depend on the
 * server, while follow moves the connection's signals to the server currently set. The button
 * methods either start a task that connects again or ask the app model for a sheet. Without an app
 * model the getters give empty, false or generic values and the actions do nothing.
 */
#include "servers/views/LoginPanel.h"

#include "account/SyncService.h"
#include "app/model/AppModel.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "connection/ConnectionLogin.h"
#include "connection/ServerConnection.h"
#include "servers/KeyLoginOutcome.h"
#include "servers/ManagedKey.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/views/EngineApp.h"
#include "servers/views/LoginTexts.h"

#include <QPointer>

LoginPanel::LoginPanel(QObject *parent) : QObject(parent) {}

void LoginPanel::componentComplete()
{
    m_app = EngineApp::of(this);
    if (!m_app)
        return;
    connect(&m_app->store(), &ServerStore::serversChanged, this, &LoginPanel::changed);
    connect(&m_app->sshKeys(), &SshKeyLibrary::keysChanged, this, &LoginPanel::changed);
    connect(&m_app->sync(), &SyncService::devicesChanged, this, &LoginPanel::changed);
    try {
        // Read once here; later key changes emit changed but don't refresh this line.
        m_deviceKeyLine = m_app->deviceKeyLine();
    } catch (const std::exception &error) {
        // The copy button is left out; the other actions stay.
        qCInfo(lcKeys, "this device's key is not at hand for the login panel: %s", error.what());
    }
    follow();
}

void LoginPanel::setServerID(const QString &id)
{
    if (id == m_serverID)
        return;
    m_serverID = id;
    Q_EMIT serverIDChanged();
    follow();
}

// Null means that there is no app model yet or that the ID doesn't parse; it doesn't tell whether
// the server is saved, which serverFound answers.
ServerConnection *LoginPanel::connection() const
{
    const auto id = parseUuid(m_serverID);
    if (!m_app || !id)
        return nullptr;
    return &m_app->connection(*id);
}

void LoginPanel::follow()
{
    // The old links go first, or the panel would keep reacting to the previous server's
    // connection. The store, key and device signals are not in m_links and stay connected.
    for (const auto &link : m_links)
        disconnect(link);
    m_links.clear();
    if (ServerConnection *c = connection())
        for (const auto signal :
             {&ServerConnection::stateChanged, &ServerConnection::keyOutcomeChanged, &ServerConnection::tryingKeysChanged,
              &ServerConnection::needsLoginChanged, &ServerConnection::refusingNetworkChanged})
            m_links << connect(c, signal, this, &LoginPanel::changed);
    Q_EMIT changed();
}

bool LoginPanel::serverFound() const
{
    return m_app && m_app->store().server(parseUuid(m_serverID)).has_value();
}

bool LoginPanel::needsLogin() const
{
    const ServerConnection *c = connection();
    return c && c->needsLogin();
}

bool LoginPanel::refusingNetwork() const
{
    const ServerConnection *c = connection();
    return c && c->refusingNetwork();
}

QString LoginPanel::serverName() const
{
    if (m_app)
        if (const auto server = m_app->store().server(parseUuid(m_serverID)))
            return server->name;
    return tr("The server");
}

QString LoginPanel::title() const
{
    return tr("Can't log in to %1").arg(serverName());
}

QString LoginPanel::refusalText() const
{
    const ServerConnection *c = connection();
    return c ? loginRefusalText(*c) : QString();
}

QString LoginPanel::refusingTitle() const
{
    return tr("%1 is refusing this network").arg(serverName());
}

QString LoginPanel::refusingDescription() const
{
    const ServerConnection *c = connection();
    // The state's text is used only for a failure, so in other states the description stays empty.
    if (c && c->state().is(ServerConnection::State::Kind::failed))
        return c->state().text;
    return {};
}

QStringList LoginPanel::outcomeLines() const
{
    const ServerConnection *c = connection();
    if (!c || !c->keyOutcome())
        return {};
    // Stays absent when this device has no key of its own, so the lines are then worded without
    // its fingerprint.
    std::optional<QString> device;
    if (const auto key = m_app->sshKeys().deviceKey())
        device = key->fingerprint;
    return c->keyOutcome()->detailLines(device);
}

bool LoginPanel::canTryRest() const
{
    const ServerConnection *c = connection();
    return c && c->keyOutcome() && !c->keyOutcome()->untried.isEmpty();
}

QList<ManagedKey> LoginPanel::elsewhere() const
{
    const ServerConnection *c = connection();
    return c && c->keyOutcome() ? c->keyOutcome()->elsewhere : QList<ManagedKey>{};
}

// One title for each key of elsewhere(), in the same order, because copyFromElsewhere takes the
// title's index as an index into that list.
QStringList LoginPanel::copyTitles() const
{
    QStringList titles;
    for (const auto &key : elsewhere()) {
        // The model is used without a check because elsewhere() is empty unless connection() found
        // one. Only the first holder is named in the title, even when several devices hold the
        // key.
        const auto holders = keyHolders(key.privateOn, m_app->sshKeys().thisDeviceID(), m_app->sync().devices(),
                                        m_app->sync().devicesSeen(), Clock::current().now())
                                 .first;
        const QString holder = holders.isEmpty() ? tr("Your Other Device") : holders.first().name;
        titles << tr("Copy %1 from %2…").arg(key.name, holder);
    }
    return titles;
}

// Keeps the order of keysHere(), since useKey looks up the chosen index there; leaving out or
// sorting titles would make it log in with a different key.
QStringList LoginPanel::keyTitles() const
{
    QStringList titles;
    if (!m_app)
        return titles;
    const auto device = m_app->sshKeys().deviceKey();
    // This device's own key is recognised by its fingerprint, not by its name, and gets a fixed
    // title.
    for (const auto &key : m_app->sshKeys().keysHere())
        titles << (device && key.fingerprint == device->fingerprint ? tr("This Computer's Key") : key.name);
    return titles;
}

bool LoginPanel::keysMenuEnabled() const
{
    const ServerConnection *c = connection();
    return c && !c->tryingKeys();
}

// The keys come by value because tryRest passes a list held by the key outcome, which may be
// replaced once a new login begins.
void LoginPanel::retryWith(QList<ManagedKey> keys)
{
    QPointer<ServerConnection> c(connection());
    if (!c)
        return;
    startTask("logging in with chosen keys", [c, keys](TaskHandle) -> QCoro::Task<void> {
        // The connection may have gone between the request and this point, so the QPointer is
        // tested again.
        if (!c)
            co_return;
        // The override must be in place before connecting, so that the login started below finds
        // the chosen keys; the reset drops the state of the previous attempt first.
        c->connectionLogin().keysOverride = keys;
        c->reset();
        co_await c->connect(false);
    });
}

void LoginPanel::tryRest()
{
    const ServerConnection *c = connection();
    if (c && c->keyOutcome() && !c->keyOutcome()->untried.isEmpty())
        retryWith(c->keyOutcome()->untried);
}

void LoginPanel::copyFromElsewhere(int index)
{
    const auto keys = elsewhere();
    const auto server = m_app ? m_app->store().server(parseUuid(m_serverID)) : std::nullopt;
    // The keys are read afresh, so an index from titles shown earlier may be out of range by now;
    // such a call does nothing, as does one for a server no longer in the store.
    if (server && index >= 0 && index < keys.size())
        m_app->setRequestedSheet(SidebarSheet::copyKey(*server, keys[index]));
}

void LoginPanel::useKey(int index)
{
    if (!m_app)
        return;
    const auto keys = m_app->sshKeys().keysHere();
    // A list of one key, so the next login is limited to it; an index outside the current list is
    // ignored.
    if (index >= 0 && index < keys.size())
        retryWith({keys[index]});
}

void LoginPanel::getKeyFromOtherDevice()
{
    if (const auto server = m_app ? m_app->store().server(parseUuid(m_serverID)) : std::nullopt)
        m_app->requestLogIn(*server);
}

void LoginPanel::logIn()
{
    if (const auto server = m_app ? m_app->store().server(parseUuid(m_serverID)) : std::nullopt)
        m_app->setRequestedSheet(SidebarSheet::logIn(*server));
}

void LoginPanel::tryNow()
{
    QPointer<ServerConnection> c(connection());
    if (!c)
        return;
    startTask("trying a refused network again", [c](TaskHandle) -> QCoro::Task<void> {
        if (c)
            co_await c->connect(true);
    });
}
